// usermaint: the user maintenance program on the terminal of fds 0 and 1.
#include "console/console.h"
#include "console/os.h"
#include "toolkit/audit.h"
#include "usermaint/usermaint.h"

int main(int argc, char** argv) {
  audit::open("usermaint");
  os::set_args(argc, argv);
  con::open_terminal(0, 1);
  RESET_USERMAINT();
  USERMAINT_MAIN();
}

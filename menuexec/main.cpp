// menuexec: the menu executor. Reads its login-shell settings, takes the terminal, then runs the
// start-up sequence, which never returns (the program ends through END, Esc at the log-in, or a
// fault).
#include "console/console.h"
#include "console/os.h"
#include "menuexec/menuexec.h"
#include "menuexec/settings.h"
#include "toolkit/audit.h"

int main(int argc, char** argv) {
  std::vector<char*> args = READ_SETTINGS(argc, argv);
  audit::open("menuexec");
  con::open_terminal(0, 1);
  os::set_args(static_cast<int>(args.size()) - 1, args.data());
  START_UP();
}

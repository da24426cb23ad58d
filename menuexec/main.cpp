// menuexec: the menu executor. Takes the terminal, then runs the start-up sequence, which never
// returns (the program ends through END, Esc at the log-in, or a fault).
#include "console/console.h"
#include "console/os.h"
#include "menuexec/menuexec.h"

int main(int argc, char** argv) {
  con::open_terminal(0, 1);
  os::set_args(argc, argv);
  START_UP();
}

// menumaint: the menu maintenance program. It takes the terminal on standard input and output
// and runs the menu editor until the end-program question is answered Y.
#include "console/console.h"
#include "menumaint/editor.h"
#include "toolkit/audit.h"

int main() {
  audit::open("menumaint");
  con::open_terminal(0, 1);
  MENUMAINT();
}

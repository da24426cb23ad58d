// menumaint: the menu maintenance program. Reads its arguments, enters the menu directory,
// takes the terminal on standard input and output and runs the menu editor until the
// end-program question is answered Y.
#include <string>

#include "console/cmdline.h"
#include "console/workdir.h"
#include "console/console.h"
#include "os/os.h"
#include "menumaint/editor.h"
#include "toolkit/audit.h"

namespace {

// Handed to cmdline::parse as the help text. The save's temporary name and the exit codes are set
// by other code, such as MenuTempName and os::runtime_error, so a change there has to be repeated
// here by hand.
const char* kHelp =
    "Usage: menumaint [OPTION]... [DIR]\n"
    "Creates and edits the menu definition files (NAME.MDF) of DIR (default: the current\n"
    "directory): the title, the four colours, up to ten items with their security level, what\n"
    "they run and a help message each. F10 ends the program.\n"
    "\n"
    "Options:\n"
    "  -h, --help       this text\n"
    "  -V, --version    the program name and version\n"
    "\n"
    "Files (in DIR):\n"
    "  *.MDF            the menus; a save writes NAME.MDF.$$$ and renames it over the old file\n"
    "\n"
    "Environment:\n"
    "  TERM, COLORTERM, NO_COLOR  colour or monochrome screens\n"
    "  LC_ALL, LC_CTYPE, LANG     a UTF-8 locale draws lines and boxes, others ASCII\n"
    "  MENU_NOCENTER, MENU_ESCDELAY  as for menuexec(1)\n"
    "\n"
    "Exit codes:\n"
    "  0  an orderly end (F10, then Y)\n"
    "  1  DIR cannot be entered\n"
    "  2  bad arguments\n"
    "  4  a run-time error (a menu that cannot be read or saved)\n"
    "  128+N  ended by signal N (a hang-up: 129)\n"
    "\n"
    "See menumaint(8) and menu-files(5).\n";

}  // namespace

int main(int argc, char** argv) {
  const std::vector<char*> dirs = cmdline::parse("menumaint", kHelp, argc, argv);
  // With the arguments A B the list holds two entries and the message names B, the first one too
  // many.
  if (dirs.size() > 1) cmdline::refuse("menumaint", std::string("one directory only, not also ") + dirs[1]);
  const std::string dir = dirs.empty() ? std::string() : dirs[0];
  // Has to come before the editor runs: it opens menus by bare names such as MAIN.MDF, which
  // resolve against the current directory.
  cmdline::enter_directory("menumaint", dir);
  audit::open("menumaint");
  // Descriptors 0 and 1. MENUMAINT reads the console's text attribute as its monochrome colours,
  // so the terminal is opened first.
  con::open_terminal(0, 1);
  // Declared [[noreturn]], so main needs no return value here.
  MENUMAINT();
}

// usermaint: the user maintenance program. Reads its arguments, enters the menu directory and
// runs on the terminal of fds 0 and 1.
#include <string>

#include "console/cmdline.h"
#include "console/workdir.h"
#include "console/console.h"
#include "os/os.h"
#include "toolkit/audit.h"
#include "usermaint/usermaint.h"

namespace {

// The file names are typed out in this text, while the code takes them from constants such as
// kScanDataFile, so renaming a file means editing both.
const char* kHelp =
    "Usage: usermaint [OPTION]... [DIR]\n"
    "Adds, changes and deletes the users (id, name, security level 1 to 255) of the user\n"
    "dictionary in DIR (default: the current directory). F10 ends the program. Where there is\n"
    "no dictionary it asks before it makes an empty one.\n"
    "\n"
    "Options:\n"
    "  --create         make an empty dictionary where there is none without asking\n"
    "  -h, --help       this text\n"
    "  -V, --version    the program name and version\n"
    "\n"
    "Files (in DIR):\n"
    "  USERDTY.DAT, USERDTY.IDX  the user dictionary: records and their index by user id\n"
    "  SCANDTY.DAT, SCANDTY.IDX  the layouts of the pick-list (F2), made when missing\n"
    "  KACCESS.ERR               written after a fatal error of the keyed record files\n"
    "\n"
    "Environment:\n"
    "  TERM, COLORTERM, NO_COLOR  colour or monochrome screens\n"
    "  LC_ALL, LC_CTYPE, LANG     a UTF-8 locale draws lines and boxes, others ASCII\n"
    "  MENU_NOCENTER, MENU_ESCDELAY  as for menuexec(1)\n"
    "\n"
    "Exit codes:\n"
    "  0  an orderly end (F10, then Y)\n"
    "  1  the dictionary is missing (and not to be made), in use by another usermaint, or cannot\n"
    "     be opened or made, or DIR cannot be entered\n"
    "  2  bad arguments\n"
    "  3  a fatal error of the keyed record files (see KACCESS.ERR)\n"
    "  4  a run-time error (a change that cannot be written)\n"
    "  128+N  ended by signal N (a hang-up: 129)\n"
    "\n"
    "See usermaint(8) and menu-files(5).\n";

}  // namespace

// There is no return statement, so coming back from USERMAINT_MAIN gives exit status 0; any other
// status has to come from a call that ends the process itself.
int main(int argc, char** argv) {
  bool create = false;
  const std::vector<char*> dirs =
      cmdline::parse("usermaint", kHelp, argc, argv, {{"create", false}}, [&](int, const std::string&) {
        // The callback ignores its arguments, so a second entry in the option table would also set
        // create until the two are told apart here.
        create = true;  // --create, the one option
        return std::string();
      });
  // With operands a b c the message names b, the first one too many.
  if (dirs.size() > 1) cmdline::refuse("usermaint", std::string("one directory only, not also ") + dirs[1]);
  const std::string dir = dirs.empty() ? std::string() : dirs[0];
  // Must come before the dictionary is locked or opened: the lock is taken on "." and file names
  // such as SCANDTY.DAT are relative.
  cmdline::enter_directory("usermaint", dir);
  audit::open("usermaint");
  os::set_args(1, argv);
  con::open_terminal(0, 1);
  RESET_USERMAINT();
  // Set after RESET_USERMAINT, so the reset cannot overwrite the choice made on the command line.
  usermaint::UM.AskBeforeCreate = !create;
  USERMAINT_MAIN();
}

// menuexec: the menu executor. Reads its arguments, takes the terminal, then runs the start-up
// sequence, which never returns (the program ends through END, Esc at the log-in, or a fault).
#include <string>
#include <vector>

#include "console/cmdline.h"
#include "console/console.h"
#include "console/os.h"
#include "menuexec/menuexec.h"

namespace {

const char* kHelp =
    "Usage: menuexec [OPTION]... [MENU]\n"
    "Logs a user in by a user id from the user dictionary of the current directory and shows\n"
    "the menu MENU.MDF (everything of MENU from its first \".\" is dropped). Items above the\n"
    "user's security level are neither shown nor run. Without MENU it asks for the menu file.\n"
    "\n"
    "Options:\n"
    "  -h, --help       this text\n"
    "  -V, --version    the program name and version\n"
    "\n"
    "Files (in the current directory):\n"
    "  *.MDF                     the menus\n"
    "  USERDTY.DAT, USERDTY.IDX  the user dictionary (read only)\n"
    "  KACCESS.ERR               written after a fatal error of the keyed record files\n"
    "\n"
    "Environment:\n"
    "  TERM, COLORTERM, NO_COLOR  colour or monochrome screens\n"
    "  LC_ALL, LC_CTYPE, LANG     a UTF-8 locale draws lines and boxes, others ASCII\n"
    "\n"
    "Exit codes:\n"
    "  0  an orderly end (END, Esc at the log-in)\n"
    "  1  a file it needs is missing or unreadable (the menu, the user dictionary)\n"
    "  2  bad arguments\n"
    "  3  a fatal error of the keyed record files (see KACCESS.ERR)\n"
    "  4  a run-time error\n"
    "  128+N  ended by signal N (a hang-up: 129)\n"
    "\n"
    "See menuexec(1) and menu-files(5).\n";

}  // namespace

int main(int argc, char** argv) {
  CLI::App app("menu executor", "menuexec");
  std::vector<std::string> menu;
  app.add_option("MENU", menu, "the first menu")->expected(0, 1);
  // Further options of the executor go here, before the menu argument is handed on.
  cmdline::parse(app, kHelp, argc, argv);

  // The start-up reads the menu as the first argument, as typed.
  std::vector<char*> args{argv[0]};
  for (std::string& m : menu) args.push_back(m.data());
  os::set_args(static_cast<int>(args.size()), args.data());
  con::open_terminal(0, 1);
  START_UP();
}

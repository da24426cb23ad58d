// menuexec: the menu executor. Reads its arguments and login-shell settings, takes the terminal,
// then runs the start-up sequence, which never returns (the program ends through END, Esc at
// the log-in, or a fault).
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <vector>

#include "console/console.h"
#include "os/os.h"
#include "menuexec/menuexec.h"
#include "menuexec/session.h"
#include "menuexec/settings.h"
#include "toolkit/audit.h"

namespace {

const char* kHelp =
    "Usage: menuexec [OPTION]... [MENU]\n"
    "Logs a user in by a user id from the user dictionary of the current directory and shows\n"
    "the menu MENU.MDF (everything of MENU from its first \".\" is dropped). Items above the\n"
    "user's security level are neither shown nor run. Without MENU it asks for the menu file.\n"
    "\n"
    "Options:\n"
    "  --account-login          the user id is the name of the account that runs menuexec\n"
    "  --level-groups PREFIX    with --account-login: the level is the highest N of the\n"
    "                           account's groups named PREFIX + N (0..255)\n"
    "  --idle-timeout MINUTES   no key for that long at the log-in, a menu or in a program\n"
    "                           started from it ends the session\n"
    "                           (0: off; default: MENU_TMOUT)\n"
    "  --escape-delay MS        the wait for the rest of an escape sequence, 10..2000\n"
    "                           (default: MENU_ESCDELAY, else 25)\n"
    "  --trust PATH             the program PATH may start shells when an item runs it\n"
    "                           (repeatable); other programs an item starts never may\n"
    "  --uncontained PATH       the item program PATH (only root may change it) runs without\n"
    "                           containment, so that sudo and passwd work from it\n"
    "  --no-containment         programs started from items may start anything, shells too\n"
    "  --no-curtain             start a chosen program at once, without the closing curtain\n"
    "  --record                 record every program started from a menu (the package's\n"
    "                           recorder, into /var/log/menushell/recordings)\n"
    "  --record-dir DIR         the same by the recorder beside menuexec, into DIR\n"
    "  --run-dir DIR            publish the session for menuctl sessions and logout in DIR\n"
    "                           (default /run/menushell; \"\": not at all)\n"
    "  -h, --help               this text\n"
    "  -V, --version            the program name and version\n"
    "\n"
    "Files (in the current directory):\n"
    "  *.MDF                     the menus\n"
    "  USERDTY.DAT, USERDTY.IDX  the user dictionary (read only)\n"
    "  KACCESS.ERR               written after a fatal error of the keyed record files\n"
    "\n"
    "Environment:\n"
    "  TERM, COLORTERM, NO_COLOR  colour or monochrome screens\n"
    "  LC_ALL, LC_CTYPE, LANG     a UTF-8 locale draws lines and boxes, others ASCII\n"
    "  MENU_TMOUT                 the idle timeout in minutes when --idle-timeout is not given\n"
    "  MENU_NOCENTER=1            keep the screen in the top left corner of a larger terminal\n"
    "  MENU_ESCDELAY=MS           the wait for the rest of an escape sequence (default 25)\n"
    "\n"
    "Exit codes:\n"
    "  0  an orderly end (END, Esc at the log-in)\n"
    "  1  a file it needs is missing or unreadable (the menu, the user dictionary)\n"
    "  2  bad arguments\n"
    "  3  a fatal error of the keyed record files (see KACCESS.ERR)\n"
    "  4  a run-time error\n"
    "  5  the session ended by the idle timeout\n"
    "  128+N  ended by signal N (a hang-up: 129)\n"
    "\n"
    "See menuexec(1) and menu-files(5).\n";

// An exception that nothing catches ends the session by abort(3), whose signal handler gives the
// terminal back, after one line with what the exception says.
[[noreturn]] void end_uncaught() {
  try {
    if (const std::exception_ptr e = std::current_exception()) std::rethrow_exception(e);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "menuexec: terminated by an uncaught exception: %s\n", e.what());
  } catch (...) {
    std::fputs("menuexec: terminated by an uncaught exception\n", stderr);
  }
  std::abort();
}

}  // namespace

int main(int argc, char** argv) {
  std::set_terminate(end_uncaught);
  os::set_program_name("menuexec");
  // The start-up reads the menu as the first argument, as typed.
  std::vector<char*> args = READ_SETTINGS(argc, argv, kHelp);
  audit::open("menuexec");
  con::set_escape_delay(Settings.EscapeDelayMs);
  START_CONTAINMENT();
  con::open_terminal(0, 1);
  os::set_args(static_cast<int>(args.size()) - 1, args.data());
  START_UP();
}

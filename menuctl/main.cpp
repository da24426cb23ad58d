// menuctl: the command line of the administration command (see menuctl.h for the commands and
// the exit codes).
#include <CLI/CLI.hpp>
#include <cstdio>

#include "console/cmdline.h"
#include "console/console.h"
#include "menuctl/cli.h"
#include "os/os.h"
#include "keyed/keyed.h"
#include "menuctl/menuctl.h"
#include "toolkit/audit.h"

namespace {

// Turns the command line into one call of a menuctl command, whose result becomes the exit code.
// main declares a tree of CLI11 commands whose options write into its local variables, has
// ReadCommandLine parse argv into them, checks what the parser does not, and then tests the
// commands one by one to find the one given. Before that call it installs ToolFatalHook and
// ToolHalt, which share inFatal, so that a fatal keyed error and a run-time error end with
// different codes. The help text is written by hand, apart from the option declarations, so a
// changed option has to be changed in both.
const char* kHelp =
    "Usage: menuctl [OPTION]... COMMAND [ARGUMENT]...\n"
    "Administration of menus and users from the command line, on the files the full-screen\n"
    "programs use, with their locks and their safe saves.\n"
    "\n"
    "Commands:\n"
    "  menu export MENU.MDF [--json]   print the menu as TOML on standard output\n"
    "  menu import FILE.toml MENU.MDF  write the menu from the text, as menumaint saves it\n"
    "  menu check MENU.MDF [--level N] [--uncontained PATH]... [--json]\n"
    "                                  print the tree of menus a user of level N reaches (every\n"
    "                                  level when N is not given) and every fault found\n"
    "  users export [DIR|--dir DIR] [--delimiter C] [--json]\n"
    "                                  print the user dictionary in DIR as CSV (id,name,level)\n"
    "  users import FILE.csv [DIR|--dir DIR] [--dry-run] [--delete-missing]\n"
    "               [--delimiter C] [--ignore-columns] [--json]\n"
    "                                  add and change users (and delete those the file does not\n"
    "                                  hold) to match the file; --dry-run changes nothing\n"
    "  users add ID [DIR|--dir DIR] --name NAME --level N [--dry-run] [--json]\n"
    "  users set ID [DIR|--dir DIR] [--name NAME] [--level N] [--dry-run] [--json]\n"
    "  users delete ID [DIR|--dir DIR] [--dry-run] [--json]\n"
    "  users show ID [DIR|--dir DIR] [--json]\n"
    "  users list [DIR|--dir DIR] [--json]\n"
    "                                  one user at a time, or every user as a table; a level\n"
    "                                  is a decimal number from 0 to 255; --json prints the\n"
    "                                  results as one JSON document\n"
    "  users lock ID [DIR|--dir DIR] [--until DATE] [--reason TEXT]\n"
    "  users unlock ID [DIR|--dir DIR]\n"
    "                                  keep an id out of the log-in (refused as an unknown id\n"
    "                                  is) until DATE (YYYY-MM-DD or YYYY-MM-DD HH:MM, local\n"
    "                                  time) or until it is unlocked\n"
    "  recordings [--dir DIR] [--since DATE] [--user ID] [--account NAME] [--json]\n"
    "                                  list the recordings of started programs, newest first\n"
    "  recordings play NAME [--speed N] [--dir DIR]\n"
    "                                  replay one with its timing (space pauses, q quits)\n"
    "  recordings cat NAME [--dir DIR] print what the program showed\n"
    "  sessions [--run-dir DIR] [--json]\n"
    "                                  print the running menuexec sessions\n"
    "  logout PID|TERMINAL|ID [--run-dir DIR]\n"
    "                                  end sessions as a hang-up does (root and the group of\n"
    "                                  the runtime directory)\n"
    "\n"
    "Options:\n"
    "  -h, --help       this text\n"
    "  -V, --version    the program name and version\n"
    "\n"
    "Files:\n"
    "  *.MDF                     menu definition files\n"
    "  USERDTY.DAT, USERDTY.IDX  the user dictionary in DIR (default: the current directory)\n"
    "  USERDTY.LCK               the locked ids, beside the dictionary\n"
    "  KACCESS.ERR               written after a fatal error of the keyed record files\n"
    "\n"
    "Exit codes:\n"
    "  0  done (menu check: nothing wrong)\n"
    "  1  a file missing, unreadable or refused, the dictionary in use by usermaint, or faults\n"
    "     found by menu check\n"
    "  2  bad arguments\n"
    "  3  a fatal error of the keyed record files (a damaged user dictionary)\n"
    "  4  a run-time error (a change that cannot be written)\n"
    "\n"
    "See menuctl(1) and menu-files(5).\n";

// Set once the keyed layer has reported a fatal error, and never cleared. It tells ToolHalt that
// the message is already out and which exit code is due.
bool inFatal = false;

// A fatal error of the keyed layer (a damaged or unreadable dictionary) is told on stderr.
void ToolFatalHook() {
  // Has to be set before os::halt: ToolHalt would otherwise take this end for an ordinary run-time
  // error, print a second message and exit with kRunTime.
  inFatal = true;
  std::fprintf(stderr, "menuctl: the user dictionary cannot be used: %s (see KACCESS.ERR)\n",
               menuctl::ErrorName(AccessError).c_str());
  os::halt(menuctl::kKeyedFatal);
}

// Every end through the run-time error path (a failed read or write) gets its own exit code.
void ToolHalt(int code) {
  // What the command has printed so far goes out ahead of the error lines below, and is not left
  // in the buffer when the process ends.
  std::fflush(stdout);
  if (inFatal) os::end_now(menuctl::kKeyedFatal);
  // The halt code appears only in this message; the exit code does not carry it. A halt with 5
  // prints "run-time error 5", with its text if ErrorText has one, and exits with kRunTime.
  if (code != 0) std::fprintf(stderr, "menuctl: run-time %s\n", menuctl::ErrorName(code).c_str());
  // The file and the system's reason are added only when a file name was noted, since not every
  // run-time error comes from a file.
  if (code != 0 && !os::noted_file().empty())
    std::fprintf(stderr, "menuctl: %s: %s\n", os::noted_file().c_str(), os::noted_reason().c_str());
  os::end_now(code == 0 ? 0 : menuctl::kRunTime);
}

}  // namespace

// The options hold references to the locals declared here, so each variable has to outlive the
// parse. Several commands share one variable (mdf, id, dir, json), which works because one command
// runs per call.
int main(int argc, char** argv) {
  os::set_args(argc, argv);
  // Each command's description is its usage line, which a refused argument repeats.
  CLI::App app{"menuctl COMMAND", "menuctl"};
  // Exactly one command has to be given; menu and users ask the same of their own subcommands. The
  // dispatch at the end relies on this.
  app.require_subcommand(1);

  CLI::App* menu = app.add_subcommand("menu", "menu export|import|check ...");
  menu->require_subcommand(1);
  std::string mdf, text;
  // Kept as optional text: no --level stays distinct from level 0, and the number is checked by
  // CheckUserLevel, with its wording, instead of by CLI11's conversion.
  std::optional<std::string> level;
  CLI::App* mexport = menu->add_subcommand("export", "menu export MENU.MDF [--json]");
  mexport->add_option("MENU.MDF", mdf, "menu definition file")->required();
  CLI::App* mimport = menu->add_subcommand("import", "menu import FILE.toml MENU.MDF");
  mimport->add_option("FILE.toml", text, "menu as text")->required();
  mimport->add_option("MENU.MDF", mdf, "menu definition file to write")->required();
  CLI::App* mcheck = menu->add_subcommand("check", "menu check MENU.MDF [--level N] [--uncontained PATH]... [--json]");
  mcheck->add_option("MENU.MDF", mdf, "the first menu")->required();
  mcheck->add_option("--level", level, "the user's security level (default: every level)");
  std::vector<std::string> uncontained;
  // An option bound to a vector would otherwise take every word after it. With this,
  // "--uncontained /bin/a MAIN.MDF" takes one path and leaves MAIN.MDF as the menu; more paths
  // need the option repeated.
  mcheck->add_option("--uncontained", uncontained, "an item program menuexec runs uncontained (repeatable)")
      ->allow_extra_args(false);

  CLI::App* users = app.add_subcommand("users", "users export|import|add|set|delete|show|list|lock|unlock ...");
  users->require_subcommand(1);
  std::string dirWord, dirOption, csv, id, delimiter = ",";
  bool dryRun = false, deleteMissing = false, ignoreColumns = false, json = false;
  // Shared by add and set: add requires both fields, while set declares them optional so that one
  // can be given without the other.
  menuctl::UserFields fields;
  menuctl::LockFields lockFields;
  const char* kDirHelp = "directory of USERDTY.DAT and USERDTY.IDX (default: the current one)";
  CLI::App* uexport = users->add_subcommand("export", "users export [DIR|--dir DIR] [--delimiter C] [--json]");
  CLI::App* uimport = users->add_subcommand(
      "import", "users import FILE.csv [DIR|--dir DIR] [--dry-run] [--delete-missing] [--delimiter C] [--ignore-columns] [--json]");
  uimport->add_option("FILE.csv", csv, "users as CSV: columns id, name and level")->required();
  uimport->add_flag("--delete-missing", deleteMissing, "delete users that the file does not hold");
  uimport->add_flag("--ignore-columns", ignoreColumns, "skip columns other than id, name and level");
  for (CLI::App* c : {uexport, uimport})
    c->add_option("--delimiter", delimiter, "the field delimiter, one character (default: ,)");
  CLI::App* uadd = users->add_subcommand("add", "users add ID [DIR|--dir DIR] --name NAME --level N [--dry-run] [--json]");
  uadd->add_option("ID", id, "the user id")->required();
  uadd->add_option("--name", fields.Name, "the user's name")->required();
  uadd->add_option("--level", fields.Level, "the user's security level")->required();
  CLI::App* uset = users->add_subcommand("set", "users set ID [DIR|--dir DIR] [--name NAME] [--level N] [--dry-run] [--json]");
  uset->add_option("ID", id, "the user id")->required();
  uset->add_option("--name", fields.Name, "the new name");
  uset->add_option("--level", fields.Level, "the new security level");
  CLI::App* udelete = users->add_subcommand("delete", "users delete ID [DIR|--dir DIR] [--dry-run] [--json]");
  CLI::App* ushow = users->add_subcommand("show", "users show ID [DIR|--dir DIR] [--json]");
  CLI::App* ulock = users->add_subcommand("lock", "users lock ID [DIR|--dir DIR] [--until DATE] [--reason TEXT]");
  ulock->add_option("--until", lockFields.Until, "the end of the lock: YYYY-MM-DD or YYYY-MM-DD HH:MM, local time");
  ulock->add_option("--reason", lockFields.Reason, "why, for the administrators");
  CLI::App* uunlock = users->add_subcommand("unlock", "users unlock ID [DIR|--dir DIR]");
  // CLI11 fills positional words in the order they were added, so ID has to be added before DIR
  // below. "users show 42 /srv/menus" then gives id 42 and directory /srv/menus.
  for (CLI::App* c : {udelete, ushow, ulock, uunlock}) c->add_option("ID", id, "the user id")->required();
  CLI::App* ulist = users->add_subcommand("list", "users list [DIR|--dir DIR] [--json]");
  // Every users command takes its directory either way: as its last word or after --dir.
  for (CLI::App* c : {uexport, uimport, uadd, uset, udelete, ushow, ulist, ulock, uunlock}) {
    // The word and the option go to separate variables, so that a call giving both can be compared
    // after the parse.
    c->add_option("DIR", dirWord, kDirHelp);
    c->add_option("--dir", dirOption, kDirHelp);
  }
  // Only the commands that go through ChangeOptions take this flag; lock and unlock refuse it as
  // an unknown option.
  for (CLI::App* c : {uimport, uadd, uset, udelete}) c->add_flag("--dry-run", dryRun, "print the changes, change nothing");
  for (CLI::App* c : {mexport, mcheck, uexport, ushow, ulist, uimport, uadd, uset, udelete})
    c->add_flag("--json", json, "print one JSON document");

  // The initial value is the default: CLI11 leaves a variable alone when its option is not given.
  std::string runDir = "/run/menushell", target;
  CLI::App* sessions = app.add_subcommand("sessions", "sessions [--run-dir DIR] [--json]");
  CLI::App* logout = app.add_subcommand("logout", "logout PID|TERMINAL|ID [--run-dir DIR]");
  logout->add_option("TARGET", target, "a session's pid, its terminal, or a user id")->required();
  for (CLI::App* c : {sessions, logout})
    c->add_option("--run-dir", runDir, "the runtime directory of the sessions (default /run/menushell)");
  sessions->add_flag("--json", json, "print one JSON document");

  menuctl::RecordingQuery rq;
  std::string recording;
  double speed = 1;
  CLI::App* recordings = app.add_subcommand("recordings", "List the recordings of started programs");
  // The subcommand is optional here, unlike under menu and users: recordings alone lists them.
  recordings->require_subcommand(0, 1);
  CLI::App* rplay = recordings->add_subcommand("play", "Replay a recording with its timing");
  CLI::App* rcat = recordings->add_subcommand("cat", "Print what a recorded program showed");
  for (CLI::App* c : {rplay, rcat}) c->add_option("NAME", recording, "the recording's name")->required();
  rplay->add_option("--speed", speed, "play this many times as fast (default 1)");
  // The parent and both subcommands write to the same rq.dir, so --dir is accepted before or after
  // the words play and cat.
  for (CLI::App* c : {recordings, rplay, rcat})
    c->add_option("--dir", rq.dir, "the recording folder (default /var/log/menushell/recordings)");
  recordings->add_option("--since", rq.since, "only those begun on or after DATE (YYYY-MM-DD, UTC)");
  recordings->add_option("--user", rq.user, "only those of this user id");
  recordings->add_option("--account", rq.account, "only those of this account");
  // The list has a flag of its own in rq and does not read the json variable the other commands
  // share.
  recordings->add_flag("--json", rq.json, "print one JSON document");

  menuctl::ReadCommandLine(app, kHelp, argc, argv);
  // The same directory given both ways is accepted. The comparison is of the text alone, so "."
  // and "./" count as different and are refused.
  if (!dirWord.empty() && !dirOption.empty() && dirWord != dirOption)
    cmdline::refuse("menuctl", "the directory is given twice, as " + dirWord + " and as --dir " + dirOption);
  // With neither given, dir is empty, which OpenDictionary takes as the current directory.
  const std::string dir = dirOption.empty() ? dirWord : dirOption;
  std::optional<int> checkLevel;
  // An absent level leaves checkLevel empty, and the check then covers every level; a given 0 is a
  // real level and limits the walk to items of level 0.
  if (level) {
    uint8_t lv = 0;
    std::string why;
    if (!menuctl::CheckUserLevel(*level, lv, why)) cmdline::refuse("menuctl", "menu check --level: " + why);
    checkLevel = lv;
  }
  // Comes after the parse, so --help, --version and arguments refused by the parser end the
  // program before this is reached.
  audit::open("menuctl");

  // The keyed layer's fatal path draws its box on a screen nobody sees and waits for one key,
  // which is there already; the hook then reports on stderr.
  con::open_headless();
  con::headless_feed("\r");
  InitPageBuffer();
  // Both handlers have to be in place before the dispatch, because the commands below are what
  // opens files and can fail.
  FatalHook = ToolFatalHook;
  os::set_halt_handler(ToolHalt);

  // play and cat are tested before recordings, because CLI11 marks the parent as given along with
  // its subcommand: with the order reversed, "recordings play NAME" would print the list.
  if (*rplay) return menuctl::RecordingPlay(rq.dir, recording, speed);
  if (*rcat) return menuctl::RecordingCat(rq.dir, recording);
  if (*recordings) return menuctl::RecordingsList(rq);
  if (*sessions) return menuctl::SessionsList(runDir, json);
  if (*logout) return menuctl::Logout(runDir, target);
  if (*mexport) return menuctl::MenuExport(mdf, json);
  if (*mimport) return menuctl::MenuImport(text, mdf);
  if (*mcheck) return menuctl::MenuCheck(mdf, checkLevel, json, uncontained);
  // Reached only by the users commands. The size counts bytes, so an empty delimiter, a backslash
  // followed by t, or a non-ASCII character in UTF-8 is refused. Quotes and line ends are excluded
  // because CsvReader gives them a meaning of their own. The check also makes delimiter[0] valid
  // below.
  if (delimiter.size() != 1 || delimiter == "\"" || delimiter == "\r" || delimiter == "\n")
    cmdline::refuse("menuctl", "--delimiter takes one character other than a quote or a line end");
  const menuctl::OutputOptions out{json, delimiter[0]};
  // Only users import declares --delete-missing, so deleteMissing stays false for add, set and
  // delete.
  const menuctl::ChangeOptions how{dryRun, deleteMissing, json};
  if (*uexport) return menuctl::UsersExport(dir, out);
  if (*uimport) return menuctl::UsersImport(csv, dir, {delimiter[0], ignoreColumns}, how);
  if (*uadd) return menuctl::UserAdd(dir, id, fields, how);
  if (*uset) return menuctl::UserSet(dir, id, fields, how);
  if (*udelete) return menuctl::UserDelete(dir, id, how);
  if (*ushow) return menuctl::UserShow(dir, id, out);
  if (*ulock) return menuctl::UserLock(dir, id, lockFields);
  if (*uunlock) return menuctl::UserUnlock(dir, id);
  // Needs no test: one users command is required and the others have all returned above, so list
  // is what remains. A new users command has to be tested before this line, or it would print the
  // list.
  return menuctl::UsersList(dir, out);
}

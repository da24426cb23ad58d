// The executor's settings for a login shell, given by the wrapper that starts it:
//   --account-login          the user id is the name of the account that runs the executor
//   --level-groups PREFIX    with --account-login: the level is the highest N of the account's
//                            groups named PREFIX + N (0..255)
//   --idle-timeout MINUTES   no key for that long at the log-in or a menu ends the session
//                            (decimal minutes; 0 is off); the environment's MENU_TMOUT when
//                            the option is not given
//   --escape-delay MS        the wait for the rest of an escape sequence (10..2000); beats
//                            the environment's MENU_ESCDELAY
//   --trust PATH             a program trusted to run shells from a menu item (repeatable)
//   --uncontained PATH       an item program whose tree runs without containment (repeatable)
//   --no-containment         programs started from a menu may start anything (off: see
//                            os/contain.h)
//   --record                 every started program is recorded by the package's recorder
//   --record-dir DIR         the same by the recorder beside menuexec, as this account, into DIR
//   --no-curtain             a chosen program starts at once, without the closing curtain
//   --run-dir DIR            the runtime directory where the session publishes its state for
//                            menuctl sessions and takes log-out requests (default
//                            /run/menushell; empty: none)
#pragma once

#include <string>
#include <vector>

struct ExecSettings {
  bool AccountLogin = false;
  std::string LevelGroups;  // empty: levels come from the user dictionary
  long long IdleMs = 0;     // 0: no idle timeout
  int EscapeDelayMs = 0;    // 0: MENU_ESCDELAY or the console's usual wait
  bool Containment = true;
  bool Curtain = true;      // the screen closes like a curtain before a started program
  std::vector<std::string> Trusted;  // --trust, in the order given
  std::vector<std::string> Uncontained;  // --uncontained, in the order given
  std::string RunDir = "/run/menushell";  // empty: no entry
  bool Record = false;
  std::string RecordDir;  // --record-dir; empty: the package's recorder when Record
};
extern ExecSettings Settings;

// The exit code of a session ended by the idle timeout.
constexpr int kIdleExitCode = 5;

// Reads the command line: -h/--help writes help and -V/--version "menuexec VERSION" to standard
// output and end with exit code 0; otherwise takes the settings out of argv (the options may
// come anywhere; "--" ends them) and returns the menu argument if any, argv[0] first, then a
// null. A bad option or value, or a second menu: one line on standard error and exit code 2.
std::vector<char*> READ_SETTINGS(int argc, char** argv, const char* help);
// The idle time of "MINUTES" in milliseconds; false for a text that is not a number >= 0.
bool PARSE_IDLE_MINUTES(const std::string& text, long long& ms);

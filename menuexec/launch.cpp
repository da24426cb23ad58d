// Starting a program or a batch file from a menu item, the curtain that closes the screen before
// it, and the text of the box that reports a failed start.
//
// A program item names the file to start, with no arguments. A batch item (".BAT" in the stored
// name) runs the interpreter /bin/sh with the script and its arguments, the trimmed name split
// at blanks, each word one argument: nothing is ever handed to a shell as a command line.
#include "console/console.h"
#include "menuexec/menuexec.h"
#include "menuexec/record.h"
#include "menuexec/session.h"
#include "os/relay.h"
#include "toolkit/screen.h"

namespace {

const char kInterpreter[] = "/bin/sh";

std::string right_aligned(int n, int width) {
  std::string s = std::to_string(n);
  if (static_cast<int>(s.size()) < width) s.insert(0, static_cast<size_t>(width) - s.size(), ' ');
  return s;
}

}  // namespace

void CURTAIN() {
  con::set_window(1, 1, con::kColumns, con::kRows);
  for (int r = 1; r <= 13; ++r) {
    con::move_cursor(1, r);
    con::clear_eol();
    con::move_cursor(1, 26 - r);
    con::clear_eol();
    con::pause_ms(25);
  }
}

std::vector<std::string> SPLIT_WORDS(const std::string& s) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && s[i] == ' ') ++i;
    size_t j = i;
    while (j < s.size() && s[j] != ' ') ++j;
    if (j > i) words.push_back(s.substr(i, j - i));
    i = j;
  }
  return words;
}

namespace {

// The program, relayed and recorded when the settings say so. A recording that cannot begin
// keeps the program from starting; one that fails meanwhile has ended it.
int late_error = 0;  // the recording's failure, once the program ran

int run(const std::string& name, const std::vector<std::string>& args) {
  const int rc = BEGIN_RELAY();
  if (rc != 0) return rc;
  const int started = os::exec_program(name, args);
  late_error = END_RELAY();
  return started;
}

std::string joined(const std::vector<std::string>& words) {
  std::string s;
  for (size_t i = 1; i < words.size(); ++i) s += (i > 1 ? " " : "") + words[i];
  return s;
}

int start(const std::string& stored_name) {
  if (stored_name.find(".BAT") == std::string::npos) {
    NOTE_ITEM_START(TRIM(stored_name), "");
    if (!CONTAINMENT_USABLE()) return 5;
    return run(TRIM(stored_name), {});
  }
  std::vector<std::string> words = SPLIT_WORDS(TRIM(stored_name));
  NOTE_ITEM_START(words.empty() ? std::string() : words[0], joined(words));
  if (words.empty() || !os::file_exists(words[0])) return 2;
  if (!CONTAINMENT_USABLE()) return 5;
  // The script goes to the interpreter as a path, so that a name beginning with "-" can never
  // be read as one of its options.
  std::string script = os::resolve_name(words[0]);
  if (script[0] != '/') script = "./" + script;
  words[0] = script;
  return run(kInterpreter, words);
}

}  // namespace

int LAUNCH(const std::string& stored_name) {
  late_error = 0;
  int rc = start(stored_name);
  NOTE_ITEM_END(rc);
  if (rc == 0 && os::relay_end() == os::RelayEnd::Idle) IDLE_END();
  if (rc == 0) rc = late_error;
  // Keys typed while the program ran were meant for it: what it left unread is not a choice
  // in the menu.
  con::drop_waiting_keys();
  return rc;
}

std::string LAUNCH_ERROR_TEXT(int code, const std::string& stored_name) {
  if (code == 2) return "Program " + stored_name + " Does Not Exist! #CR# ";
  return "An error has occured while trying to execute a program.  The error code reported by "
         "DOS is " +
         right_aligned(code, 4);
}

// The audit log: one syslog line per event, as key=value pairs that a log pipeline can split
// without knowing the event ("event=login_accepted id=ABC level=10 how=typed"). Every event goes
// to the authpriv facility. Nothing secret is ever passed in: a refused id is counted, never
// written. Logging never holds the program up for more than a few milliseconds: a line that
// cannot go then is dropped, and the next line that goes ends with "dropped=N".
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace audit {

// The kind of event: a log-in or the session (Auth), or what was done in it (User). Both go to
// authpriv.
enum class Facility { Auth, User };

using Field = std::pair<const char*, std::string>;

// Names the program in every line and adds its pid, and connects to the log socket; called once
// at start-up. Lines logged before it carry the process's own name. From then on, a program that
// dropped lines and sent none after them, on a machine with a receiver, says how many on its standard error at its exit, and
// tries once more, with a longer wait, to log "lines_dropped count=N".
void open(const char* program);
// The line for an event: "event=NAME" and then each field. A value that is empty or holds a
// blank, a quote, "=", a backslash or a byte from 127 up is written in double quotes with '"'
// and '\' escaped; UTF-8 characters stay as they are, control characters (C0, DEL, C1) and
// bytes that are no UTF-8 become \xNN, so one event is always one line of UTF-8.
std::string line(const std::string& event, const std::vector<Field>& fields);
// A value of the code page's text (a user's name, a menu's description, a program name from a
// menu file) as the line wants it: its characters from 128 up in UTF-8, as the screen shows
// them ("Caf\x82" is "Café"); control bytes are left for line() to escape.
std::string text(const std::string& cp437);
// Sends line(event, fields) to the log at severity notice (warning with warn).
void log(Facility f, const std::string& event, const std::vector<Field>& fields,
         bool warn = false);
// fn runs once, just before the next line goes (nullptr: nothing). A program whose first line
// is written late (the executor's session start goes after its first screen, so that the user
// does not wait on the account's look-up) sets it, so that no other line can come before it.
void before_next_line(void (*fn)());

// The fields of user_changed, the same from usermaint and menuctl: the account, the id, the old
// and new level, and the old and new name (as text()) only when the name changed. Names are
// padded records: trailing blanks do not count.
std::vector<Field> user_changed_fields(const std::string& id, int old_level, int level, const std::string& old_name,
                               const std::string& name);

// At an end with exit code 1, 3 or 4 (inside the exit procedures): one "failed" line with the
// account, the exit code and the reason line that goes to standard error (os::note_failure),
// so that the log says why a program could not go on. Nothing when no failure was noted.
void log_failure();

// The account that runs this process, from the user database (the numeric uid when it has no
// entry there). Looked up once per process, at the first call, in a short-lived child
// (os::ask_child), so that a session keeps none of the database's code.
std::string account();

}  // namespace audit

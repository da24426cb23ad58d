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
// at start-up. Lines logged before it carry the process's own name.
void open(const char* program);
// The line for an event: "event=NAME" and then each field. A value that is empty or holds a
// blank, a quote, "=" or a backslash is written in double quotes with '"' and '\' escaped;
// control bytes and bytes from 127 up become \xNN, so one event is always one line.
std::string line(const std::string& event, const std::vector<Field>& fields);
// Sends line(event, fields) to the log at severity notice (warning with warn).
void log(Facility f, const std::string& event, const std::vector<Field>& fields,
         bool warn = false);

// At an end with exit code 1, 3 or 4 (inside the exit procedures): one "failed" line with the
// account, the exit code and the reason line that goes to standard error (os::note_failure),
// so that the log says why a program could not go on. Nothing when no failure was noted.
void log_failure();

// The account that runs this process, from the user database (the numeric uid when it has no
// entry there). Looked up once per process, at the first call, in a short-lived child
// (os::ask_child), so that a session keeps none of the database's code.
std::string account();

}  // namespace audit

// The audit log through syslog(3): the line builder and the account name.
#include "toolkit/audit.h"

#include <pwd.h>
#include <syslog.h>
#include <unistd.h>

#include <cstdio>

#include "console/os.h"

namespace audit {

namespace {

bool needs_quotes(const std::string& v) {
  if (v.empty()) return true;
  for (unsigned char c : v)
    if (c <= ' ' || c >= 127 || c == '"' || c == '=' || c == '\\') return true;
  return false;
}

void append_value(std::string& out, const std::string& v) {
  if (!needs_quotes(v)) {
    out += v;
    return;
  }
  out += '"';
  for (unsigned char c : v) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < ' ' || c >= 127) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  out += '"';
}

void (*before_log)() = nullptr;

// The account's name from the user database, asked in a child (os::ask_child) as the program
// starts, so that a session does not keep the database's code.
os::ChildAnswer& account_lookup() {
  static os::ChildAnswer answer{[] {
    const uid_t uid = ::getuid();
    struct passwd pw, *res = nullptr;
    char buf[4096];
    if (::getpwuid_r(uid, &pw, buf, sizeof buf, &res) == 0 && res && res->pw_name)
      return std::string(res->pw_name);
    return std::to_string(uid);
  }};
  return answer;
}

}  // namespace

void open(const char* program) {
  ::openlog(program, LOG_PID | LOG_NDELAY, LOG_USER);
  static bool asked = false;
  if (!asked) account_lookup() = os::ask_child(account_lookup().work);
  asked = true;
}

std::string line(const std::string& event, std::initializer_list<Field> fields) {
  std::string out = "event=" + event;
  for (const Field& f : fields) {
    out += ' ';
    out += f.first;
    out += '=';
    append_value(out, f.second);
  }
  return out;
}

void set_before_log(void (*hook)()) { before_log = hook; }

void log(Facility f, const std::string& event, std::initializer_list<Field> fields, bool warn) {
  if (before_log) before_log();
  const int facility = f == Facility::Auth ? LOG_AUTHPRIV : LOG_USER;
  ::syslog(facility | (warn ? LOG_WARNING : LOG_NOTICE), "%s", line(event, fields).c_str());
}

std::string account() {
  // Looked up once: a bulk change logs thousands of lines, and each look-up reads the user
  // database (or asks a directory service). No program here changes its uid.
  static const std::string name = os::take_answer(account_lookup());
  return name;
}

}  // namespace audit

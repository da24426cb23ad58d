// The audit log: the line builder, the account name, and the sender. Lines go to the system's
// log socket as syslog(3) sends them ("<PRI>Mmm dd hh:mm:ss PROGRAM[PID]: text"), written here
// rather than through syslog(3), which formats with stdio and printf: a session keeps only the
// code it runs for itself.
#include "toolkit/audit.h"

#include <pwd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "os/os.h"

namespace audit {

namespace {

constexpr char kLogSocket[] = "/dev/log";

// The connection to the log socket. A receiver that is not there yet, or went away (a restart),
// is connected to again at the next line.
struct Sink {
  const char* program = nullptr;  // null before open(): the process's own name
  int fd = -1;
  int type = SOCK_DGRAM;          // SOCK_STREAM where the receiver takes only streams
};
Sink sink;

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
  static const char kHex[] = "0123456789ABCDEF";
  out += '"';
  for (unsigned char c : v) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < ' ' || c >= 127) {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  out += '"';
}

bool connect_sink() {
  for (int type : {SOCK_DGRAM, SOCK_STREAM}) {
    const int fd = ::socket(AF_UNIX, type | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    struct sockaddr_un a {};
    a.sun_family = AF_UNIX;
    std::memcpy(a.sun_path, kLogSocket, sizeof kLogSocket);
    if (::connect(fd, reinterpret_cast<const struct sockaddr*>(&a), sizeof a) == 0) {
      sink.fd = fd;
      sink.type = type;
      return true;
    }
    const int why = errno;
    ::close(fd);
    if (why != EPROTOTYPE) return false;
  }
  return false;
}

void append_number(std::string& out, long v, int width, char pad) {
  std::string digits = std::to_string(v);
  if (static_cast<int>(digits.size()) < width) out.append(width - digits.size(), pad);
  out += digits;
}

// "<PRI>Mmm dd hh:mm:ss PROGRAM[PID]: ", the day blank-padded, in local time, the month in
// English whatever the locale: the header every syslog receiver parses.
std::string header(int pri) {
  static const char kMonths[] = "JanFebMarAprMayJunJulAugSepOctNovDec";
  const time_t now = std::time(nullptr);
  struct tm t {};
  ::localtime_r(&now, &t);
  std::string h = "<" + std::to_string(pri) + ">";
  h.append(kMonths + 3 * (t.tm_mon >= 0 && t.tm_mon < 12 ? t.tm_mon : 0), 3);
  h += ' ';
  append_number(h, t.tm_mday, 2, ' ');
  h += ' ';
  append_number(h, t.tm_hour, 2, '0');
  h += ':';
  append_number(h, t.tm_min, 2, '0');
  h += ':';
  append_number(h, t.tm_sec, 2, '0');
  h += ' ';
  h += sink.program ? sink.program : program_invocation_short_name;
  h += '[';
  h += std::to_string(::getpid());
  h += "]: ";
  return h;
}

void send_line(int pri, const std::string& text) {
  const std::string line = header(pri) + text;
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (sink.fd < 0 && !connect_sink()) return;
    // A stream receiver is told where the line ends by a NUL, as syslog(3) does.
    const size_t size = line.size() + (sink.type == SOCK_STREAM ? 1 : 0);
    ssize_t sent;
    while ((sent = ::send(sink.fd, line.c_str(), size, MSG_NOSIGNAL)) < 0 && errno == EINTR) {
    }
    if (sent >= 0) return;
    ::close(sink.fd);
    sink.fd = -1;
  }
}

// The account's name from the user database, asked in a child (os::ask_child) when it is first
// needed, so that a session does not keep the database's code.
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
  sink.program = program;
  if (sink.fd < 0) connect_sink();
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

void log(Facility f, const std::string& event, std::initializer_list<Field> fields, bool warn) {
  const int facility = f == Facility::Auth ? LOG_AUTHPRIV : LOG_USER;
  send_line(facility | (warn ? LOG_WARNING : LOG_NOTICE), line(event, fields));
}

std::string account() {
  // Looked up once: a bulk change logs thousands of lines, and each look-up reads the user
  // database (or asks a directory service). No program here changes its uid.
  static const std::string name = os::take_answer(account_lookup());
  return name;
}

}  // namespace audit

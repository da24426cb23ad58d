// The audit log: the line builder, the account name, and the sender. Lines go to the system's
// log socket as syslog(3) sends them ("<PRI>Mmm dd hh:mm:ss PROGRAM[PID]: text").
//
// The sender is written here rather than taken from syslog(3) because syslog(3) blocks: its
// socket waits in send() while the receiver's queue is full, so a log daemon that stops reading
// would freeze every session at its next line, and not even a hang-up would end it. This one
// waits a few milliseconds at most, drops what cannot go, and says so in the next line that goes.
#include "toolkit/audit.h"

#include "os/os.h"
#include "os/account.h"
#include "os/log.h"

namespace audit {

namespace {

constexpr char kLogSocket[] = "/dev/log";
// A line waits this long at most for room in the receiver's queue; while lines are being
// dropped they do not wait at all, so a stalled receiver costs a session nothing it notices.
constexpr int kWaitMs = 5;
// After a failed connect (no receiver on this machine, or it is restarting) the next try comes
// once this much time has passed; the lines meanwhile are dropped and counted. A bulk change of
// a million lines on a machine without a receiver thus tries a few times, not a million.
constexpr long long kRetryMs = 1000;

// syslog(3)'s facility and severities: every event goes to authpriv (10), as the commands that
// sudo runs do, whatever it is: who ran what is as private as who logged in.
constexpr int kAuthpriv = 10 << 3;
constexpr int kWarning = 4, kNotice = 5;

struct Sink {
  const char* program = nullptr;  // null before open(): the process's own name
  os::LogSocket socket;
  long long retry_at = 0;  // no connect before this (os::steady_ms)
  long dropped = 0;        // lines lost since the last one that went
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

void append_number(std::string& out, long v, int width, char pad) {
  std::string digits = std::to_string(v);
  if (static_cast<int>(digits.size()) < width) out.append(width - digits.size(), pad);
  out += digits;
}

// "<PRI>Mmm dd hh:mm:ss PROGRAM[PID]: ", the day blank-padded, in local time, the month in
// English whatever the locale: the header every syslog receiver parses.
std::string header(int pri) {
  static const char kMonths[] = "JanFebMarAprMayJunJulAugSepOctNovDec";
  const os::DateTime t = os::now();
  std::string h = "<" + std::to_string(pri) + ">";
  h.append(kMonths + 3 * (t.month >= 1 && t.month <= 12 ? t.month - 1 : 0), 3);
  h += ' ';
  append_number(h, t.day, 2, ' ');
  h += ' ';
  append_number(h, t.hour, 2, '0');
  h += ':';
  append_number(h, t.minute, 2, '0');
  h += ':';
  append_number(h, t.second, 2, '0');
  h += ' ';
  h += sink.program ? std::string(sink.program) : os::own_name();
  h += '[';
  h += std::to_string(os::own_pid());
  h += "]: ";
  return h;
}

// A connection when there is none, unless a connect failed a short while ago.
bool connected() {
  if (sink.socket.fd >= 0) return true;
  const long long now = os::steady_ms();
  if (now < sink.retry_at) return false;
  if (os::log_connect(sink.socket, kLogSocket) == 0) return true;
  sink.retry_at = now + kRetryMs;
  return false;
}

void send_line(int pri, const std::string& text) {
  // A receiver restarted since the last line (the old socket refuses it) is connected to again
  // at once, for one more try.
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (!connected()) break;
    std::string line = header(pri) + text;
    if (sink.dropped > 0) line += " dropped=" + std::to_string(sink.dropped);
    switch (os::log_send(sink.socket, line, sink.dropped > 0 ? 0 : kWaitMs)) {
      case os::LogSent::Sent:
        sink.dropped = 0;
        return;
      case os::LogSent::Full:
        ++sink.dropped;
        return;
      case os::LogSent::Broken:
        os::log_close(sink.socket);
        break;
    }
  }
  ++sink.dropped;
}

// The account's name from the user database, asked in a child (os::ask_child) when it is first
// needed, so that a session does not keep the database's code.
os::ChildAnswer& account_lookup() {
  static os::ChildAnswer answer{[] {
    const unsigned uid = os::own_uid();
    const os::Account a = os::account_of(uid);
    return a.found ? a.name : std::to_string(uid);
  }};
  return answer;
}

}  // namespace

void open(const char* program) {
  sink.program = program;
  connected();
}

std::string line(const std::string& event, const std::vector<Field>& fields) {
  std::string out = "event=" + event;
  for (const Field& f : fields) {
    out += ' ';
    out += f.first;
    out += '=';
    append_value(out, f.second);
  }
  return out;
}

void log(Facility, const std::string& event, const std::vector<Field>& fields, bool warn) {
  send_line(kAuthpriv | (warn ? kWarning : kNotice), line(event, fields));
}

void log_failure() {
  const int code = os::end_code();
  if ((code != os::kExitNoFile && code != os::kExitKeyedFatal && code != os::kExitRuntime) ||
      os::noted_file().empty())
    return;
  log(Facility::User, "failed",
      {{"by", account()}, {"code", std::to_string(code)}, {"file", os::noted_file()},
       {"reason", os::noted_reason()}},
      true);
}

std::string account() {
  // Looked up once: a bulk change logs thousands of lines, and each look-up reads the user
  // database (or asks a directory service). No program here changes its uid.
  static const std::string name = os::take_answer(account_lookup());
  return name;
}

}  // namespace audit

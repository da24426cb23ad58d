// The audit log: the line builder, the account name, and the sender. Lines go to the system's
// log socket as syslog(3) sends them ("<PRI>Mmm dd hh:mm:ss PROGRAM[PID]: text").
//
// The sender is written here rather than taken from syslog(3) because syslog(3) blocks: its
// socket waits in send() while the receiver's queue is full, so a log daemon that stops reading
// would freeze every session at its next line, and not even a hang-up would end it. This one
// waits a few milliseconds at most, drops what cannot go, and says so in the next line that goes.
#include "toolkit/audit.h"

#include <cstdio>
#include <cstdlib>

#include "console/cp437.h"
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
// At the end of a program that dropped lines and sent none after them, the count gets one more
// try with this longer wait: the program has nothing left to hold up.
constexpr int kLastWaitMs = 250;

// syslog(3)'s facility and severities: every event goes to authpriv (10), as the commands that
// sudo runs do, whatever it is: who ran what is as private as who logged in.
constexpr int kAuthpriv = 10 << 3;
constexpr int kWarning = 4, kNotice = 5;

struct Sink {
  const char* program = nullptr;  // null before open(): the process's own name
  os::LogSocket socket;
  long long retry_at = 0;  // no connect before this (os::steady_ms)
  long dropped = 0;        // lines lost since the last one that went
  bool receiver = false;   // a connect succeeded once: this machine has a log receiver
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
  for (size_t i = 0; i < v.size();) {
    const unsigned char c = static_cast<unsigned char>(v[i]);
    const size_t n = con::shown_utf8_length(v, i);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (n == 0) {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out.append(v, i, n);
      i += n;
      continue;
    }
    ++i;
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
  if (os::log_connect(sink.socket, kLogSocket) == 0) return sink.receiver = true;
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

// At exit (std::exit or the return from main, once the terminal is given back): lines dropped
// and never counted on a later line are counted on standard error, and once more to the log.
// Not on a machine without a receiver (a container without /dev/log), where every line is lost
// by the administrator's choice and saying so at each end would be noise.
void count_dropped_at_exit() {
  if (sink.dropped <= 0 || !sink.receiver) return;
  const long n = sink.dropped;
  sink.retry_at = 0;
  bool sent = false;
  if (connected()) {
    const std::string line = header(kAuthpriv | kWarning) + "event=lines_dropped count=" + std::to_string(n);
    sent = os::log_send(sink.socket, line, kLastWaitMs) == os::LogSent::Sent;
  }
  if (sent) sink.dropped = 0;
  const std::string program = sink.program ? std::string(sink.program) : os::own_name();
  std::fprintf(stderr, "%s: %ld audit line%s could not be sent to the system log%s\n", program.c_str(), n,
               n == 1 ? "" : "s", sent ? " (their count was sent at the end)" : "");
}

}  // namespace

void open(const char* program) {
  sink.program = program;
  static bool registered = false;
  if (!registered) registered = std::atexit(&count_dropped_at_exit) == 0;
  connected();
}

std::string text(const std::string& cp437) {
  std::string out;
  for (unsigned char c : cp437) {
    if (c < 128) out += static_cast<char>(c);
    else out += con::cp437_utf8(c);
  }
  return out;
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

namespace {
void (*g_before_next)() = nullptr;
}  // namespace

void before_next_line(void (*fn)()) { g_before_next = fn; }

void log(Facility, const std::string& event, const std::vector<Field>& fields, bool warn) {
  if (void (*fn)() = g_before_next) {
    g_before_next = nullptr;
    fn();
  }
  send_line(kAuthpriv | (warn ? kWarning : kNotice), line(event, fields));
}

std::vector<Field> user_changed_fields(const std::string& id, int old_level, int level, const std::string& old_name,
                               const std::string& name) {
  std::vector<Field> f = {{"by", account()}, {"id", id}, {"old_level", std::to_string(old_level)},
                          {"level", std::to_string(level)}};
  auto trimmed = [](std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  };
  const std::string before = trimmed(old_name), after = trimmed(name);
  if (before != after) {
    f.push_back({"old_name", text(before)});
    f.push_back({"name", text(after)});
  }
  return f;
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

// menuctl sessions and logout: the menuexec sessions that publish their state in the runtime
// directory (menuexec/runstate.cpp has its layout), and their forced end.
//
// An entry counts only while its process lives, is owned by the entry's owner, started when the
// entry says and runs the installed menuexec; any other entry is ignored (a forged one, or a
// stale one whose pid was taken again) and, where this account may, a stale one is removed with
// its log-out request. What an entry says is the session's own account's word: it is shown with
// every control byte escaped, and no entry makes a log-out wait longer than kEndWaitMs.
#include <chrono>
#include <cstdio>
#include <ctime>
#include <algorithm>
#include <cctype>
#include <iostream>
#include <sstream>
#include <thread>

#include <toml++/toml.h>

#include "console/cp437.h"
#include "menuctl/menuctl.h"
#include "os/account.h"
#include "os/entries.h"
#include "os/process.h"
#include "toolkit/audit.h"
#include "toolkit/rundir.h"
#include "toolkit/userrec.h"

namespace menuctl {

namespace {

// The requests directory of the run directory (menuexec/runstate.cpp).
constexpr char kRequestsDir[] = "requests";
// How long a log-out waits for its sessions, all together, and how long root waits for a
// session to take its request before it sends the hang-up itself.
constexpr long kEndWaitMs = 2000;
constexpr long kRequestWaitMs = 1300;

struct Session {
  std::string Entry;  // its name in the directory
  unsigned Uid = 0;
  std::string Account, User, Tty, Remote, Menu, Item, Program, Start;
  long Pid = 0, ItemPid = 0;
  long long Since = 0, Idle = -1;
};

std::string Unescaped(const std::string& v) {
  std::string out;
  for (size_t i = 0; i < v.size(); ++i) {
    if (v[i] == '%' && i + 2 < v.size() && std::isxdigit(static_cast<unsigned char>(v[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(v[i + 2]))) {
      out += static_cast<char>(std::stoi(v.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += v[i];
    }
  }
  return out;
}

// Text of an entry as it may reach the administrator's terminal: valid UTF-8 without control
// characters (C0, DEL, C1); anything else as \xNN, so that no entry moves the cursor, sets the
// terminal's title or clears its screen.
std::string Shown(const std::string& v) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (size_t i = 0; i < v.size();) {
    const size_t n = v[i] == '\\' ? 0 : con::shown_utf8_length(v, i);
    if (n == 0) {
      const unsigned char c = static_cast<unsigned char>(v[i++]);
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
      continue;
    }
    out.append(v, i, n);
    i += n;
  }
  return out;
}

// The menuexec that sessions run: the one installed beside this program, as menushell starts it.
const std::string& Executor() {
  static const std::string path = [] {
    const std::string self = os::own_program_path();
    return self.substr(0, self.rfind('/') + 1) + "menuexec";
  }();
  return path;
}

// Whether process pid is a menu session. Root sees the program file through /proc/PID/exe; an
// administrator who may not look there has only the kernel's name of the program, which any
// program copied under the name menuexec also has.
bool IsMenuSession(long pid) {
  switch (os::process_runs(pid, Executor())) {
    case os::Runs::Yes: return true;
    case os::Runs::No: return false;
    case os::Runs::Unknown: break;
  }
  return os::process_name(pid) == "menuexec";
}

std::string AccountName(unsigned uid) {
  const os::Account pw = os::account_of(uid);
  return pw.found ? pw.name : std::to_string(uid);
}

bool EntryName(const std::string& n) {
  if (n.size() != 14 || n.compare(0, 2, "s.") != 0) return false;
  return n.find_first_not_of("0123456789abcdef", 2) == std::string::npos;
}

std::string GroupName(unsigned gid) {
  const std::string name = os::group_name(gid);
  return !name.empty() ? name : std::to_string(gid);
}

int OpenRunDir(const std::string& path, os::HeldDir& d) {
  std::string why;
  const int rc = os::hold_dir(path, d, &why);
  os::PathInfo there;
  if (rc == 5 && os::path_info(path, there, false)) {
    std::fprintf(stderr, "menuctl: %s: only root and the group %s may see the sessions and log them out\n",
                 path.c_str(), GroupName(there.gid).c_str());
    return kFailed;
  }
  if (rc == 2) {
    std::fprintf(stderr, "menuctl: %s does not exist: no session publishes its state\n", path.c_str());
    return kFailed;
  }
  if (rc != 0) {
    std::fprintf(stderr, "menuctl: %s: %s\n", path.c_str(), why.c_str());
    return kFailed;
  }
  // A directory that root does not own, or without the sticky bit, could hold anyone's entries.
  const std::string fault = rundir::fault(d.info);
  if (!fault.empty()) {
    std::fprintf(stderr, "menuctl: %s %s: not used\n", Shown(path).c_str(), fault.c_str());
    return kFailed;
  }
  return kOk;
}

// The live sessions of the directory, by pid.
int ReadSessions(const std::string& path, os::HeldDir& d, std::vector<Session>& out) {
  int rc = OpenRunDir(path, d);
  if (rc != kOk) return rc;
  std::vector<std::string> names;
  std::string why;
  if (!os::list_entries(d, names, why)) {
    std::fprintf(stderr, "menuctl: %s: %s: only root and the group %s may see the sessions\n", path.c_str(),
                 why.c_str(), GroupName(d.info.gid).c_str());
    return kFailed;
  }
  const long long now = static_cast<long long>(time(nullptr));
  for (const std::string& name : names) {
    os::PathInfo st;
    // A request whose entry is gone is left over from a log-out.
    if (name.size() == 21 && EntryName(name.substr(0, 14)) && name.compare(14, 7, ".logout") == 0) {
      if (!os::entry_info(d, name.substr(0, 14), st)) os::remove_entry(d, name);
      continue;
    }
    if (!EntryName(name)) continue;
    std::string text;
    if (!os::entry_info(d, name, st) || !st.regular || !os::read_entry(d, name, text, 8192)) continue;
    Session s;
    s.Entry = name;
    s.Uid = st.uid;
    std::string& start = s.Start;
    std::istringstream lines(text);
    for (std::string l; std::getline(lines, l);) {
      const size_t eq = l.find('=');
      if (eq == std::string::npos) continue;
      const std::string k = l.substr(0, eq), v = Unescaped(l.substr(eq + 1));
      auto num = [&v]() { return v.find_first_not_of("0123456789") == std::string::npos && !v.empty() && v.size() < 19 ? std::stoll(v) : 0LL; };
      if (k == "pid") s.Pid = static_cast<long>(num());
      else if (k == "start") start = v;
      else if (k == "since") s.Since = num();
      else if (k == "tty") s.Tty = v;
      else if (k == "remote") s.Remote = v;
      else if (k == "user") s.User = v;
      else if (k == "menu") s.Menu = v;
      else if (k == "item") s.Item = v;
      else if (k == "program") s.Program = v;
      else if (k == "item_pid") s.ItemPid = static_cast<long>(num());
    }
    unsigned owner = 0;
    const bool alive = os::process_owner(s.Pid, owner);
    if (!alive || os::process_start(s.Pid) != start) {
      // The process is gone or is another one now: the entry is stale.
      os::remove_entry(d, name);
      os::remove_entry(d, name + ".logout");
      continue;
    }
    // An entry for a process of another account, or for one that is no menu session: forged.
    if (owner != s.Uid || !IsMenuSession(s.Pid)) continue;
    s.Account = AccountName(s.Uid);
    // The terminal's last read is the session's last key, as who(1) takes it.
    os::PathInfo ts;
    if (s.Tty.compare(0, 5, "/dev/") == 0 && os::path_info(s.Tty, ts, true)) s.Idle = now - ts.atime_s;
    if (s.Idle < -1) s.Idle = 0;
    out.push_back(s);
  }
  std::sort(out.begin(), out.end(), [](const Session& a, const Session& b) { return a.Pid < b.Pid; });
  return kOk;
}

std::string When(long long t) {
  const time_t tt = static_cast<time_t>(t);
  struct tm tm {};
  gmtime_r(&tt, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

std::string Duration(long long s) {
  if (s < 0) return "?";
  char buf[32];
  if (s < 3600)
    std::snprintf(buf, sizeof buf, "%lld:%02lld", s / 60, s % 60);
  else
    std::snprintf(buf, sizeof buf, "%lldh%02lld", s / 3600, s / 60 % 60);
  return buf;
}

// A field of the listing, escaped, "-" when empty, padded to width and a blank.
std::string Column(const std::string& v, size_t width) {
  std::string c = v.empty() ? "-" : Shown(v);
  if (c.size() < width) c.append(width - c.size(), ' ');
  return c + " ";
}

std::string Short(const std::string& tty) { return tty.compare(0, 5, "/dev/") == 0 ? tty.substr(5) : tty; }

}  // namespace

// The run directory stays held while its entries are read and changed, and is let go at the end.
struct HeldRunDir {
  os::HeldDir Dir;
  ~HeldRunDir() { os::release_dir(Dir); }
};

int SessionsList(const std::string& runDir, bool json) {
  HeldRunDir held;
  os::HeldDir& d = held.Dir;
  std::vector<Session> sessions;
  int rc = ReadSessions(runDir, d, sessions);
  if (rc != kOk) return rc;
  if (json) {
    toml::array list;
    for (const Session& s : sessions) {
      toml::table t{{"pid", static_cast<int64_t>(s.Pid)}, {"account", s.Account}, {"user", s.User},
                    {"tty", s.Tty}, {"remote", s.Remote}, {"since", When(s.Since)},
                    {"menu", BytesToUtf8(s.Menu)}};
      if (s.Idle >= 0) t.insert("idle_seconds", static_cast<int64_t>(s.Idle));
      if (s.ItemPid > 0)
        t.insert("item", toml::table{{"description", BytesToUtf8(s.Item)}, {"program", BytesToUtf8(s.Program)},
                                     {"pid", static_cast<int64_t>(s.ItemPid)}});
      list.push_back(std::move(t));
    }
    std::cout << toml::json_formatter{toml::table{{"sessions", std::move(list)}}} << "\n";
    std::cout.flush();
    return std::cout ? kOk : kRunTime;
  }
  std::string out = "PID      USER     ACCOUNT      TTY        FROM             SINCE                 IDLE   MENU  ITEM\n";
  for (const Session& s : sessions) {
    char head[96];
    std::snprintf(head, sizeof head, "%-8ld ", s.Pid);
    out += head + Column(s.User, 8) + Column(s.Account, 12) + Column(Short(s.Tty), 10) + Column(s.Remote, 16) +
           Column(When(s.Since), 21) + Column(Duration(s.Idle), 6) + (s.Menu.empty() ? "-" : Shown(BytesToUtf8(s.Menu)));
    if (s.ItemPid > 0)
      out += "  " + Shown(BytesToUtf8(s.Item)) + " (" + Shown(BytesToUtf8(s.Program)) + ", pid " + std::to_string(s.ItemPid) + ")";
    out += "\n";
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  return std::fflush(stdout) == 0 ? kOk : kRunTime;
}

namespace {

// A log-out asked of one session, and how far it got.
struct Asked {
  Session s;
  std::string request;  // the request's name in the directory; empty: none was made
  bool signalled = false;
  bool ended = false;
};

// The requests directory (menuexec/runstate.cpp): used when root owns it and only root and the
// administrator group may write there, so that no menu user has planted anything in it.
bool RequestsSound(const os::HeldDir& d) {
  os::PathInfo st;
  return os::entry_info(d, kRequestsDir, st) && st.directory && st.uid == 0 && st.gid == d.info.gid &&
         !(st.mode & 02);
}

// Makes the request for a; empty, else why it could not be made.
std::string Request(const os::HeldDir& d, Asked& a) {
  std::string why;
  if (RequestsSound(d)) {
    const std::string name = std::string(kRequestsDir) + "/" + a.s.Entry;
    os::remove_entry(d, name);  // one left over from an earlier log-out of this session
    if (os::make_entry(d, name, "", 0640, why) == 0) {
      a.request = name;
      return "";
    }
  }
  const std::string name = a.s.Entry + ".logout";
  int made = os::make_entry(d, name, "", 0640, why);
  os::PathInfo rq;
  // A request of another account in the way (menuexec refused it, or will) is replaced where
  // this account may remove it.
  if (made == 80 && os::entry_info(d, name, rq) && rq.uid != os::effective_uid() && os::remove_entry(d, name))
    made = os::make_entry(d, name, "", 0640, why);
  if (made == 0 || made == 80) {
    if (made == 0 || (os::entry_info(d, name, rq) && rq.regular && rq.uid == os::effective_uid())) {
      a.request = name;
      return "";
    }
    return "the session's own account holds its request's name";
  }
  return why;
}

void LogFailure(const Asked& a, const std::string& reason) {
  std::fprintf(stderr, "menuctl: session %ld (%s on %s): %s\n", a.s.Pid, Shown(a.s.User.empty() ? "-" : a.s.User).c_str(),
               Shown(Short(a.s.Tty)).c_str(), reason.c_str());
  audit::log(audit::Facility::Auth, "logout_failed",
             {{"by", audit::account()}, {"account", a.s.Account}, {"user", a.s.User}, {"tty", a.s.Tty},
              {"pid", std::to_string(a.s.Pid)}, {"reason", reason}},
             true);
}

}  // namespace

int Logout(const std::string& runDir, const std::string& target) {
  HeldRunDir held;
  os::HeldDir& d = held.Dir;
  std::vector<Session> sessions;
  int rc = ReadSessions(runDir, d, sessions);
  if (rc != kOk) return rc;
  // menuexec checks the request's owner again; this is the clear refusal.
  const bool root = os::effective_uid() == 0;
  if (!root && !os::in_own_groups(d.info.gid)) {
    std::fprintf(stderr, "menuctl: only root and the group %s may log sessions out\n", GroupName(d.info.gid).c_str());
    return kFailed;
  }
  // A number is a pid first; a name with a slash or of a terminal is a terminal; else a user id.
  std::vector<Asked> chosen;
  const bool number = !target.empty() && target.find_first_not_of("0123456789") == std::string::npos;
  auto take = [&chosen](const Session& s) { Asked a;
    a.s = s;
    chosen.push_back(a);
  };
  for (const Session& s : sessions)
    if (number && std::to_string(s.Pid) == target) take(s);
  if (chosen.empty())
    for (const Session& s : sessions)
      if (s.Tty == target || Short(s.Tty) == target) take(s);
  if (chosen.empty() && target.size() <= 8)
    for (const Session& s : sessions)
      if (!s.User.empty() && UserKey(s.User) == UserKey(target)) take(s);
  if (chosen.empty()) {
    std::fprintf(stderr, "menuctl: no session of %s (a pid, a terminal or a user id)\n", Shown(target).c_str());
    return kFailed;
  }
  int failed = 0;
  for (Asked& a : chosen) {
    const std::string why = Request(d, a);
    // Root needs no request: the hang-up goes to the process itself.
    if (!why.empty() && root) a.signalled = os::hang_up(a.s.Pid);
    if (!why.empty() && !a.signalled) {
      LogFailure(a, "cannot ask it to end: " + why);
      a.ended = true;  // nothing to wait for
      ++failed;
      continue;
    }
    audit::log(audit::Facility::Auth, "forced_logout",
               {{"by", audit::account()}, {"account", a.s.Account}, {"user", a.s.User}, {"tty", a.s.Tty},
                {"pid", std::to_string(a.s.Pid)}});
  }
  // menuexec looks once a second and takes its entry away when it honours a request; the
  // sessions are waited for together, so that one that never answers (a process of the
  // session's own account that only claims to be one) holds up no other. Root hangs up a
  // session that has not answered by then.
  const auto began = std::chrono::steady_clock::now();
  auto waited = [&began] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began).count();
  };
  for (bool pending = true; pending && waited() < kEndWaitMs;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    pending = false;
    for (Asked& a : chosen) {
      if (a.ended) continue;
      os::PathInfo st;
      a.ended = !os::entry_info(d, a.s.Entry, st) || os::process_start(a.s.Pid) != a.s.Start;
      if (!a.ended && root && !a.signalled && waited() >= kRequestWaitMs) a.signalled = os::hang_up(a.s.Pid);
      pending |= !a.ended;
    }
  }
  for (Asked& a : chosen) {
    if (!a.request.empty()) os::remove_entry(d, a.request);
    if (a.request.empty() && !a.signalled) continue;  // failed above
    if (!a.ended && a.signalled) {
      // Told by its hang-up: it ends once the program it runs has ended, within 5 s.
      std::printf("hung up %ld (%s on %s)\n", a.s.Pid, Shown(a.s.User.empty() ? "-" : a.s.User).c_str(),
                  Shown(Short(a.s.Tty)).c_str());
      continue;
    }
    if (!a.ended) {
      LogFailure(a, "did not end within " + std::to_string(kEndWaitMs / 1000) + " s");
      ++failed;
      continue;
    }
    std::printf("logged out %ld (%s on %s)\n", a.s.Pid, Shown(a.s.User.empty() ? "-" : a.s.User).c_str(),
                Shown(Short(a.s.Tty)).c_str());
  }
  std::fflush(stdout);
  return failed == 0 ? kOk : kFailed;
}

}  // namespace menuctl

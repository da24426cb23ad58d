// menuctl sessions and logout: the menuexec sessions that publish their state in the runtime
// directory (menuexec/runstate.cpp has its layout), and their forced end.
//
// An entry counts only while its process lives, is owned by the entry's owner and started when
// the entry says; any other entry is ignored (a forged one, or a stale one whose pid was taken
// again) and, where this account may, a stale one is removed with its log-out request.
#include <chrono>
#include <cstdio>
#include <ctime>
#include <algorithm>
#include <cctype>
#include <iostream>
#include <sstream>
#include <thread>

#include <toml++/toml.h>

#include "menuctl/menuctl.h"
#include "os/account.h"
#include "os/entries.h"
#include "os/process.h"
#include "toolkit/audit.h"
#include "toolkit/userrec.h"

namespace menuctl {

namespace {

struct Session {
  std::string Entry;  // its name in the directory
  unsigned Uid = 0;
  std::string Account, User, Tty, Remote, Menu, Item, Program;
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
  const int rc = os::hold_dir(path, d, why);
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
  if (d.info.uid != 0 || !(d.info.mode & os::kSticky)) {
    std::fprintf(stderr, "menuctl: %s is not owned by root with the sticky bit: not used\n", path.c_str());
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
    std::string start;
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
    if (owner != s.Uid) continue;  // an entry for a process of another account: forged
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
    char head[160];
    std::snprintf(head, sizeof head, "%-8ld %-8s %-12s %-10s %-16s %-21s %-6s ", s.Pid, s.User.empty() ? "-" : s.User.c_str(),
                  s.Account.c_str(), Short(s.Tty).c_str(), s.Remote.empty() ? "-" : s.Remote.c_str(),
                  When(s.Since).c_str(), Duration(s.Idle).c_str());
    out += head + (s.Menu.empty() ? "-" : BytesToUtf8(s.Menu));
    if (s.ItemPid > 0) out += "  " + BytesToUtf8(s.Item) + " (" + BytesToUtf8(s.Program) + ", pid " + std::to_string(s.ItemPid) + ")";
    out += "\n";
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  return std::fflush(stdout) == 0 ? kOk : kRunTime;
}

int Logout(const std::string& runDir, const std::string& target) {
  HeldRunDir held;
  os::HeldDir& d = held.Dir;
  std::vector<Session> sessions;
  int rc = ReadSessions(runDir, d, sessions);
  if (rc != kOk) return rc;
  // menuexec checks the request's owner again; this is the clear refusal.
  const bool admin = os::effective_uid() == 0 || os::in_own_groups(d.info.gid);
  if (!admin) {
    std::fprintf(stderr, "menuctl: only root and the group %s may log sessions out\n", GroupName(d.info.gid).c_str());
    return kFailed;
  }
  // A number is a pid first; a name with a slash or of a terminal is a terminal; else a user id.
  std::vector<Session> chosen;
  const bool number = !target.empty() && target.find_first_not_of("0123456789") == std::string::npos;
  for (const Session& s : sessions)
    if (number && std::to_string(s.Pid) == target) chosen.push_back(s);
  if (chosen.empty())
    for (const Session& s : sessions)
      if (s.Tty == target || Short(s.Tty) == target) chosen.push_back(s);
  if (chosen.empty() && target.size() <= 8)
    for (const Session& s : sessions)
      if (!s.User.empty() && UserKey(s.User) == UserKey(target)) chosen.push_back(s);
  if (chosen.empty()) {
    std::fprintf(stderr, "menuctl: no session of %s (a pid, a terminal or a user id)\n", target.c_str());
    return kFailed;
  }
  int failed = 0;
  for (const Session& s : chosen) {
    const std::string request = s.Entry + ".logout";
    std::string why;
    int made = os::make_entry(d, request, "", 0640, why);
    os::PathInfo rq;
    // A request of another account in the way (menuexec refused it, or will) is replaced.
    if (made == 80 && os::entry_info(d, request, rq) && rq.uid != os::effective_uid() && os::remove_entry(d, request))
      made = os::make_entry(d, request, "", 0640, why);
    if (made != 0 && made != 80) {
      std::fprintf(stderr, "menuctl: cannot ask session %ld to end: %s\n", s.Pid, why.c_str());
      ++failed;
      continue;
    }
    audit::log(audit::Facility::Auth, "forced_logout",
               {{"by", audit::account()}, {"account", s.Account}, {"user", s.User}, {"tty", s.Tty},
                {"pid", std::to_string(s.Pid)}});
    // menuexec looks once a second; a program it runs then has 5 s to end before it is killed.
    bool ended = false;
    for (int i = 0; i < 100 && !ended; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      os::PathInfo st;
      ended = !os::entry_info(d, s.Entry, st) || os::process_start(s.Pid).empty();
    }
    os::remove_entry(d, request);
    if (!ended) {
      std::fprintf(stderr, "menuctl: session %ld (%s on %s) did not end within 10 s\n", s.Pid, s.User.c_str(),
                   Short(s.Tty).c_str());
      ++failed;
      continue;
    }
    std::printf("logged out %ld (%s on %s)\n", s.Pid, s.User.empty() ? "-" : s.User.c_str(), Short(s.Tty).c_str());
  }
  std::fflush(stdout);
  return failed == 0 ? kOk : kFailed;
}

}  // namespace menuctl

// The session's entry in the runtime directory (--run-dir, by default /run/menushell), and the
// forced log-out asked for there.
//
// The directory is owned by root and its group is the administrator group; mode 3773 (made so at
// boot by tmpfiles.d): every menu user may create an entry in it, only root and the group may
// list it; the sticky bit keeps anyone from removing or replacing an entry of another account;
// set-group-id gives each entry the directory's group, so that entries of mode 0640 are read by
// the administrators and by nobody else. A directory not owned by root or without the sticky bit
// is not used.
//
// Entry "s.XXXXXXXXXXXX" (12 random hex digits: a name nobody who cannot list the directory can
// guess or take first), text, one KEY=VALUE per line:
//   session=1               the format
//   pid=N                   menuexec's process; the account is the entry's owner, which must be
//                           the process's owner too
//   start=N                 the process's start time (field 22 of /proc/PID/stat): a pid taken
//                           again by another process is not this session
//   since=N                 the session's start, Unix seconds
//   tty=PATH  remote=ADDR   the terminal and the SSH client's address
//   user=ID                 the user id, once logged in
//   menu=FILE               the menu shown
//   item=TEXT program=NAME item_pid=N   the item being run, while it runs
// Values hold bytes below 32, 127 and '%' as %XX. A change writes a new file that is renamed over
// the entry; the exit procedure removes it.
//
// Log-out request "s.XXXXXXXXXXXX.logout", made by menuctl logout. Honoured when its owner is
// root or a member of the directory's group: the session then ends as on a hang-up (SIGHUP to
// itself: the running program is told, the end is logged). Any other owner's request is refused,
// logged once.
#include "menuexec/runstate.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <vector>

#include "menuexec/menuexec.h"
#include "menuexec/session.h"
#include "menuexec/settings.h"
#include "os/os.h"
#include "toolkit/audit.h"
#include "toolkit/screen.h"

namespace {

struct RunState {
  int dir = -1;
  gid_t admin = 0;
  bool shared = false;  // set-group-id: entries get the administrator group
  std::string name;     // the entry's name
  std::string fixed;    // the lines that never change
  std::string written;  // what the entry says now
  std::string item;     // the item lines while one runs
  // The request refused last: a file of the same inode, owner and change time is that one (a
  // new request may well get the freed inode again).
  ino_t refused_ino = 0;
  uid_t refused_uid = 0;
  struct timespec refused_ctime {};
};
RunState rs;

std::string escaped(const std::string& v) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : v) {
    if (c < 32 || c == 127 || c == '%') {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::string line(const char* key, const std::string& value) { return std::string(key) + "=" + escaped(value) + "\n"; }

// Field 22 of /proc/self/stat, after the command name in parentheses (which may hold blanks).
std::string start_time() {
  const int fd = ::open("/proc/self/stat", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "0";
  char buf[1024];
  const ssize_t n = ::read(fd, buf, sizeof buf - 1);
  ::close(fd);
  if (n <= 0) return "0";
  const std::string s(buf, static_cast<size_t>(n));
  size_t at = s.rfind(')');
  if (at == std::string::npos) return "0";
  // Fields from 3 on follow the name; 22 is the 20th of them.
  for (int field = 2; field < 22 && at != std::string::npos; ++field) at = s.find(' ', at + 1);
  if (at == std::string::npos) return "0";
  return s.substr(at + 1, s.find(' ', at + 1) - at - 1);
}

std::string random_name() {
  unsigned char b[6] = {};
  if (::getrandom(b, sizeof b, 0) != static_cast<ssize_t>(sizeof b)) return "";
  static const char hex[] = "0123456789abcdef";
  std::string s = "s.";
  for (unsigned char c : b) {
    s += hex[c >> 4];
    s += hex[c & 15];
  }
  return s;
}

// Writes text to a new file of this name in the directory; false when it could not be made.
bool write_new(const std::string& name, const std::string& text) {
  const int fd = ::openat(rs.dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  bool ok = ::fchmod(fd, rs.shared ? 0640 : 0600) == 0;
  ok = ok && ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ok = ::close(fd) == 0 && ok;
  if (!ok) ::unlinkat(rs.dir, name.c_str(), 0);
  return ok;
}

std::string current() {
  std::string t = rs.fixed;
  const std::string user = TRIM(menuexec::Exec.CurrentUser.UserId);
  if (!user.empty()) t += line("user", user);
  if (!menuexec::Exec.ShownMenu.empty()) t += line("menu", menuexec::Exec.ShownMenu);
  return t + rs.item;
}

// Root, or an account whose groups hold the administrator group (asked in a child, as every
// look-up of the user database is).
bool may_log_out(uid_t uid) {
  if (uid == 0) return true;
  const gid_t admin = rs.admin;
  os::ChildAnswer a = os::ask_child([uid, admin]() -> std::string {
    std::vector<char> buf(16384);
    struct passwd pw, *res = nullptr;
    if (::getpwuid_r(uid, &pw, buf.data(), buf.size(), &res) != 0 || !res) return "0";
    if (pw.pw_gid == admin) return "1";
    std::vector<gid_t> groups(64);
    int n = static_cast<int>(groups.size());
    while (::getgrouplist(pw.pw_name, pw.pw_gid, groups.data(), &n) < 0) {
      if (n <= static_cast<int>(groups.size())) n = static_cast<int>(groups.size()) * 2;
      groups.resize(static_cast<size_t>(n));
    }
    for (int i = 0; i < n; ++i)
      if (groups[static_cast<size_t>(i)] == admin) return "1";
    return "0";
  });
  return os::take_answer(a) == "1";
}

std::string account_of(uid_t uid) {
  os::ChildAnswer a = os::ask_child([uid]() -> std::string {
    std::vector<char> buf(16384);
    struct passwd pw, *res = nullptr;
    if (::getpwuid_r(uid, &pw, buf.data(), buf.size(), &res) != 0 || !res) return std::to_string(uid);
    return pw.pw_name;
  });
  return os::take_answer(a);
}

void check_logout() {
  struct stat st;
  if (::fstatat(rs.dir, (rs.name + ".logout").c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return;
  if (!S_ISREG(st.st_mode) ||
      (st.st_ino == rs.refused_ino && st.st_uid == rs.refused_uid && st.st_ctim.tv_sec == rs.refused_ctime.tv_sec &&
       st.st_ctim.tv_nsec == rs.refused_ctime.tv_nsec))
    return;
  if (!may_log_out(st.st_uid)) {
    rs.refused_ino = st.st_ino;
    rs.refused_uid = st.st_uid;
    rs.refused_ctime = st.st_ctim;
    audit::log(audit::Facility::Auth, "logout_refused",
               {{"by", account_of(st.st_uid)}, {"user", TRIM(menuexec::Exec.CurrentUser.UserId)}}, true);
    return;
  }
  SessionEndHow = "logout";
  ::kill(::getpid(), SIGHUP);
}

void tick() {
  RUN_STATE_UPDATE();
  if (rs.dir >= 0) check_logout();
}

}  // namespace

void RUN_STATE_START() {
  if (Settings.RunDir.empty() || rs.dir >= 0) return;
  const int dir = ::open(Settings.RunDir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dir < 0) return;
  struct stat st;
  if (::fstat(dir, &st) != 0 || st.st_uid != 0 || !(st.st_mode & S_ISVTX)) {
    ::close(dir);
    return;
  }
  rs.dir = dir;
  rs.admin = st.st_gid;
  rs.shared = (st.st_mode & S_ISGID) != 0;
  rs.fixed = "session=1\n" + line("pid", std::to_string(::getpid())) + line("start", start_time()) +
             line("since", std::to_string(static_cast<long long>(::time(nullptr)))) + line("tty", SESSION_TTY());
  const std::string remote = SESSION_REMOTE();
  if (!remote.empty()) rs.fixed += line("remote", remote);
  const std::string text = current();
  for (int tries = 0; tries < 3 && rs.name.empty(); ++tries) {
    const std::string name = random_name();
    if (!name.empty() && write_new(name, text)) rs.name = name;
  }
  if (rs.name.empty()) {
    ::close(rs.dir);
    rs.dir = -1;
    return;
  }
  rs.written = text;
  os::set_tick_hook(&tick);
}

void RUN_STATE_UPDATE() {
  if (rs.dir < 0) return;
  const std::string text = current();
  if (text == rs.written) return;
  const std::string temp = random_name() + ".new";
  if (temp.size() < 5 || !write_new(temp, text)) return;
  if (::renameat(rs.dir, temp.c_str(), rs.dir, rs.name.c_str()) != 0) {
    ::unlinkat(rs.dir, temp.c_str(), 0);
    return;
  }
  rs.written = text;
}

void RUN_STATE_END() {
  if (rs.dir < 0) return;
  os::set_tick_hook(nullptr);
  ::unlinkat(rs.dir, rs.name.c_str(), 0);
  ::close(rs.dir);
  rs.dir = -1;
}

void RUN_STATE_ITEM(const std::string& description, const std::string& program, int pid) {
  rs.item = pid == 0 ? "" : line("item", description) + line("program", program) + line("item_pid", std::to_string(pid));
  RUN_STATE_UPDATE();
}

// The session's entry in the runtime directory (--run-dir, by default /run/menushell), and the
// forced log-out asked for there.
//
// The directory is owned by root and its group is the administrator group; mode 3773 (made so at
// boot by tmpfiles.d): every menu user may create an entry in it, only root and the group may
// list it; the sticky bit keeps anyone from removing or replacing an entry of another account;
// set-group-id gives each entry the directory's group, so that entries of mode 0640 are read by
// the administrators and by nobody else. A directory that breaks this (toolkit/rundir.h) is not
// used, and that is logged.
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
// Log-out request "requests/s.XXXXXXXXXXXX", made by menuctl logout where the subdirectory
// "requests" is owned by root with the administrator group and not writable by others (mode
// 0771, made at boot as the directory is): nobody else can put anything under a session's name
// there. Else "s.XXXXXXXXXXXX.logout" beside the entry, which the session's own account could
// take first with a file, a link or a pipe of its own. Either request is honoured when its owner is
// root or a member of the directory's group. The entry is removed at once (menuctl's sign that
// the request was taken, whatever the running program then takes to end) and the session ends
// as on a hang-up (SIGHUP to itself: the running program is told, the end is logged). Any other
// owner's request is refused, logged once. Root also ends a session by SIGHUP directly, which
// no file the session's own account planted in the directory can stop.
#include "menuexec/runstate.h"

#include <vector>

#include "menuexec/menuexec.h"
#include "menuexec/settings.h"
#include "os/account.h"
#include "os/entries.h"
#include "os/log.h"
#include "os/os.h"
#include "os/process.h"
#include "toolkit/audit.h"
#include "toolkit/rundir.h"
#include "toolkit/screen.h"

namespace {

struct RunState {
  os::HeldDir dir;
  unsigned admin = 0;
  bool shared = false;  // set-group-id: entries get the administrator group
  std::string name;     // the entry's name
  std::string fixed;    // the lines that never change
  std::string written;  // what the entry says now
  std::string item;     // the item lines while one runs
  // The request refused last: a file of the same inode, owner and change time is that one (a
  // new request may well get the freed inode again).
  unsigned long long refused_ino = 0;
  unsigned refused_uid = 0;
  int64_t refused_ctime = 0;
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

std::string random_name() {
  unsigned char b[6] = {};
  if (!os::random_bytes(b, sizeof b)) return "";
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
  std::string why;
  return os::make_entry(rs.dir, name, text, rs.shared ? 0640 : 0600, why) == 0;
}

void failed(const std::string& reason) {
  audit::log(audit::Facility::Auth, "run_state_failed",
             {{"account", audit::account()}, {"dir", Settings.RunDir}, {"reason", reason}}, true);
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
bool may_log_out(unsigned uid) {
  if (uid == 0) return true;
  const unsigned admin = rs.admin;
  os::ChildAnswer a = os::ask_child([uid, admin]() -> std::string {
    const os::Account pw = os::account_of(uid);
    if (!pw.found) return "0";
    for (unsigned g : os::groups_of(pw.name, pw.gid))
      if (g == admin) return "1";
    return "0";
  });
  return os::take_answer(a) == "1";
}

std::string account_of(unsigned uid) {
  os::ChildAnswer a = os::ask_child([uid]() -> std::string {
    const os::Account pw = os::account_of(uid);
    return pw.found ? pw.name : std::to_string(uid);
  });
  return os::take_answer(a);
}

// The request directory when it is sound (see the layout above).
bool requests_sound() {
  os::PathInfo st;
  return os::entry_info(rs.dir, "requests", st) && st.directory && st.uid == 0 && st.gid == rs.admin &&
         !(st.mode & 02);
}

void check_logout() {
  os::PathInfo st;
  if (!(requests_sound() && os::entry_info(rs.dir, "requests/" + rs.name, st)) &&
      !os::entry_info(rs.dir, rs.name + ".logout", st))
    return;
  if (!st.regular || (st.ino == rs.refused_ino && st.uid == rs.refused_uid && st.ctime_ns == rs.refused_ctime))
    return;
  if (!may_log_out(st.uid)) {
    rs.refused_ino = st.ino;
    rs.refused_uid = st.uid;
    rs.refused_ctime = st.ctime_ns;
    audit::log(audit::Facility::Auth, "logout_refused",
               {{"by", account_of(st.uid)}, {"user", TRIM(menuexec::Exec.CurrentUser.UserId)}}, true);
    return;
  }
  SessionEndHow = "logout";
  RUN_STATE_END();
  os::hang_up_self();
}

void tick() {
  RUN_STATE_UPDATE();
  if (rs.dir.fd >= 0) check_logout();
}

}  // namespace

void RUN_STATE_START(const std::string& tty, const std::string& remote) {
  if (Settings.RunDir.empty() || rs.dir.fd >= 0) return;
  // Held without listing: a menu user may make its entry there but not see the others. A
  // directory that is not there is a machine without the package's boot-time set-up: not logged.
  std::string why;
  const int held = os::hold_dir(Settings.RunDir, rs.dir, &why, false);
  if (held == 2) return;
  if (held != 0) return failed(why);
  const std::string fault = rundir::fault(rs.dir.info);
  if (!fault.empty()) {
    os::release_dir(rs.dir);
    return failed(fault);
  }
  rs.admin = rs.dir.info.gid;
  rs.shared = (rs.dir.info.mode & os::kSetGroupId) != 0;
  const std::string start = os::process_start(0);
  rs.fixed = "session=1\n" + line("pid", std::to_string(os::own_pid())) + line("start", start.empty() ? "0" : start) +
             line("since", std::to_string(os::unix_seconds())) + line("tty", tty);
  if (!remote.empty()) rs.fixed += line("remote", remote);
  const std::string text = current();
  for (int tries = 0; tries < 3 && rs.name.empty(); ++tries) {
    const std::string name = random_name();
    if (!name.empty() && os::make_entry(rs.dir, name, text, rs.shared ? 0640 : 0600, why) == 0) rs.name = name;
  }
  if (rs.name.empty()) {
    os::release_dir(rs.dir);
    return failed(why.empty() ? "no entry could be made" : why);
  }
  rs.written = text;
  os::set_tick_hook(&tick);
}

void RUN_STATE_UPDATE() {
  if (rs.dir.fd < 0) return;
  const std::string text = current();
  if (text == rs.written) return;
  const std::string temp = random_name() + ".new";
  if (temp.size() < 5 || !write_new(temp, text)) return;
  if (!os::rename_entry(rs.dir, temp, rs.name)) {
    os::remove_entry(rs.dir, temp);
    return;
  }
  rs.written = text;
}

void RUN_STATE_END() {
  if (rs.dir.fd < 0) return;
  os::set_tick_hook(nullptr);
  os::remove_entry(rs.dir, rs.name);
  os::release_dir(rs.dir);
}

void RUN_STATE_ITEM(const std::string& description, const std::string& program, int pid) {
  rs.item = pid == 0 ? "" : line("item", description) + line("program", program) + line("item_pid", std::to_string(pid));
  RUN_STATE_UPDATE();
}

// The supervisor of an item's tree: it answers each program start and each mapping of a file as
// executable that the filter (containfilter.cpp) sends it, with the facts it reads about the
// caller and the file, the trust of the caller that it keeps, and the verdict of the trust rule
// registered from above (toolkit/trust.h). What an administrator gets for it: a program offered
// on a menu (a pager, an editor, a report) cannot become a shell, an interpreter or a program of
// the user's own for that user, whatever escape it has to one.
//
// The trust of the tree's processes, kept here: the item's child is trusted when it starts its
// program; a process that forks without starting a program (a subshell, a pipeline's part) has
// the trust of its nearest known ancestor; a process that came from outside the tree has none.
// What a start does to its caller's trust is the rule's verdict.
//
// Whatever the trust, no file the session could change is mapped executable in the tree (a
// library by LD_PRELOAD or dlopen, a program through ld.so, a memfd): the mapping fails with
// EACCES.
//
// The path is read from the caller's memory (/proc/PID/mem), checked with
// SECCOMP_IOCTL_NOTIF_ID_VALID, and the kernel reads it again when the call goes on. Another
// thread of the caller could change it in between, so an untrusted caller's start is verified
// once it has happened: the process must run the file that was checked (device and inode of
// /proc/PID/exe, or the "#!" line's interpreter), else it is killed and the start is reported
// as "replaced". It is looked at again within microseconds of the answer, and then at every
// wake of the supervisor for a second.
#include "os/contain.h"
#include "os/wholefile.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/seccomp.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <deque>
#include <map>
#include <set>
#include <utility>

#include "os/process.h"

extern char** environ;

namespace os {

namespace {

Containment g_contain;

using FileId = std::pair<dev_t, ino_t>;

FileId id_of(const struct stat& st) { return {st.st_dev, st.st_ino}; }

std::string base_name(const std::string& path) { return path.substr(path.rfind('/') + 1); }

ProgramKind kind_by_name(const std::string& name) {
  return g_contain.rule.kind_of ? g_contain.rule.kind_of(name) : ProgramKind::Other;
}

// ---- The programs known by identity ------------------------------------------------------

// The directories whose files of the rule's kinds are also taken by device and inode, so that
// another name of the same file (a hard link) is the same kind.
const char* const kProgramDirs[] = {"/usr/bin", "/bin", "/usr/sbin", "/sbin", "/usr/local/bin",
                                    "/usr/local/sbin"};

// Found once per process, at the first start an untrusted process asks for: a look through the
// program directories (about 1,500 names, about a millisecond; /bin and /usr/bin once where one
// is a link to the other) and /etc/shells.
std::map<FileId, ProgramKind>* g_kinds = nullptr;

void add_shells_file(std::map<FileId, ProgramKind>& kinds) {
  const int fd = ::open("/etc/shells", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  std::string text;
  char buf[4096];
  ssize_t n;
  while ((n = ::read(fd, buf, sizeof buf)) > 0 && text.size() < 65536)
    text.append(buf, static_cast<size_t>(n));
  ::close(fd);
  size_t at = 0;
  struct stat st;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    at = end + 1;
    if (!line.empty() && line[0] == '/' && ::stat(line.c_str(), &st) == 0 && S_ISREG(st.st_mode))
      kinds.emplace(id_of(st), ProgramKind::Shell);
  }
}

const std::map<FileId, ProgramKind>& known_kinds() {
  if (g_kinds) return *g_kinds;
  g_kinds = new std::map<FileId, ProgramKind>();
  struct stat st;
  std::set<FileId> dirs_seen;
  for (const char* dir : kProgramDirs) {
    if (::stat(dir, &st) != 0 || !dirs_seen.insert(id_of(st)).second) continue;
    DIR* d = ::opendir(dir);
    if (!d) continue;
    while (const dirent* e = ::readdir(d)) {
      const ProgramKind k = kind_by_name(e->d_name);
      if (k == ProgramKind::Other) continue;
      const std::string p = std::string(dir) + "/" + e->d_name;
      if (::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode)) g_kinds->emplace(id_of(st), k);
    }
    ::closedir(d);
  }
  add_shells_file(*g_kinds);
  return *g_kinds;
}

// By identity, then by name. A trusted caller does not wait for the look through the program
// directories (the item's own start would): until then its starts are known by name.
ProgramKind kind_of_file(const std::string& path, const struct stat& st, bool look) {
  const std::map<FileId, ProgramKind>* kinds = look ? &known_kinds() : g_kinds;
  if (kinds) {
    auto it = kinds->find(id_of(st));
    if (it != kinds->end()) return it->second;
  }
  return kind_by_name(base_name(path));
}

// The files of --trust, by identity, found at the first start after set_containment.
std::set<FileId>* g_trusted_files = nullptr;

const std::set<FileId>& trusted_files() {
  if (g_trusted_files) return *g_trusted_files;
  g_trusted_files = new std::set<FileId>();
  struct stat st;
  for (const std::string& p : g_contain.trusted)
    if (::stat(p.c_str(), &st) == 0) g_trusted_files->insert(id_of(st));
  return *g_trusted_files;
}

// ---- What the session can write ---------------------------------------------------------

// True when the session could change the file or directory at path (st its stat): it may
// write it, or it owns it and so may make it writable. For a session of root, which may write
// anything, the files of the system are those root owns and only root may write; everything
// else counts as the session's.
bool session_writable(const std::string& path, const struct stat& st) {
  const uid_t me = ::geteuid();
  if (me == 0) return st.st_uid != 0 || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
  return st.st_uid == me || ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
}

// A file name resolved as the kernel will resolve it for the caller.
struct Resolved {
  bool found = false;
  bool through_writable = false;  // a directory on the way is the session's
  std::string path;               // the file's own path, every link followed
  struct stat st {};
};

std::deque<std::string> split_path(const std::string& p) {
  std::deque<std::string> parts;
  size_t at = 0;
  while (at <= p.size()) {
    size_t end = p.find('/', at);
    if (end == std::string::npos) end = p.size();
    if (end > at) parts.push_back(p.substr(at, end - at));
    at = end + 1;
  }
  return parts;
}

// Whether the session could put another file under the name next in dir: it may write dir,
// unless dir is sticky (/tmp) and the entry is there and not the session's, which only its
// owner may rename or remove.
bool name_changeable(const std::string& dir, const struct stat& dir_st, const std::string& next) {
  if (!session_writable(dir, dir_st)) return false;
  if (!(dir_st.st_mode & S_ISVTX)) return true;
  struct stat st;
  if (::lstat(next.c_str(), &st) != 0) return true;
  return ::geteuid() == 0 ? st.st_uid != 0 : st.st_uid == ::geteuid();
}

// Whether dir/part is one of /proc's links that lead to an open file rather than to a name:
// /proc/PID/exe, /proc/PID/fd/N, /proc/PID/task/TID/fd/N, /proc/PID/map_files/RANGE.
bool magic_link(const std::string& dir, const std::string& part) {
  if (dir.rfind("/proc/", 0) != 0) return false;
  const size_t slash = dir.rfind('/');
  const std::string last = dir.substr(slash + 1);
  return last == "fd" || last == "map_files" || part == "exe";
}

}  // namespace

namespace internal {

// Resolves name from the directory base (an absolute path) part by part, following links,
// and notes whether the session could change a name on the way.
ResolvedName resolve_name_from(const std::string& base, const std::string& name, long caller) {
  ResolvedName r;
  if (name.empty()) return r;
  std::string cur = name[0] == '/' || base == "/" ? "" : base;
  std::deque<std::string> todo = split_path(name);
  int links = 0;
  struct stat st;
  while (!todo.empty()) {
    const std::string part = todo.front();
    todo.pop_front();
    if (part == ".") continue;
    if (part == "..") {
      cur = cur.substr(0, cur.empty() ? 0 : cur.rfind('/'));
      continue;
    }
    const std::string dir = cur.empty() ? "/" : cur;
    // /proc/self is the process that reads it: the caller's, not this one's.
    if (caller > 0 && cur == "/proc" && (part == "self" || part == "thread-self")) {
      cur = "/proc/" + std::to_string(caller);
      continue;
    }
    const std::string next = cur + "/" + part;
    if (::stat(dir.c_str(), &st) == 0 && name_changeable(dir, st, next)) r.through_writable = true;
    if (::lstat(next.c_str(), &st) != 0) return r;
    if (S_ISLNK(st.st_mode) && todo.empty() && magic_link(cur, part)) {
      // A descriptor's or the executable's link of /proc leads to the open file itself, whatever
      // its name now (a memfd, a deleted or renamed file): its text is only a name for reports.
      char target[4096];
      const ssize_t n = ::readlink(next.c_str(), target, sizeof target - 1);
      r.path = n > 0 ? std::string(target, static_cast<size_t>(n)) : next;
      r.stat_path = next;
      r.found = ::stat(next.c_str(), &st) == 0;
      return r;
    }
    if (S_ISLNK(st.st_mode)) {
      char target[4096];
      const ssize_t n = ::readlink(next.c_str(), target, sizeof target - 1);
      if (n <= 0 || ++links > 40) return r;
      const std::string t(target, static_cast<size_t>(n));
      std::deque<std::string> more = split_path(t);
      todo.insert(todo.begin(), more.begin(), more.end());
      if (t[0] == '/') cur.clear();
      continue;
    }
    if (!todo.empty() && !S_ISDIR(st.st_mode)) return r;
    cur = next;
  }
  r.path = cur.empty() ? "/" : cur;
  r.stat_path = r.path;
  struct stat fst;
  r.found = ::stat(r.path.c_str(), &fst) == 0;
  return r;
}

}  // namespace internal

namespace {

Resolved resolve(const std::string& base, const std::string& name, long caller = 0) {
  const internal::ResolvedName n = internal::resolve_name_from(base, name, caller);
  Resolved r;
  r.through_writable = n.through_writable;
  r.path = n.path;
  r.found = n.found && ::stat(n.stat_path.c_str(), &r.st) == 0;
  return r;
}

// The "#!" line's program of the file at path ("" when it is no script), and the first word after
// it (env's program).
bool script_of(const std::string& path, std::string& interpreter, std::string& first_arg) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  char head[256];
  const ssize_t n = ::read(fd, head, sizeof head);
  ::close(fd);
  if (n < 2 || head[0] != '#' || head[1] != '!') return false;
  std::string line(head + 2, static_cast<size_t>(n - 2));
  line = line.substr(0, line.find('\n'));
  const size_t a = line.find_first_not_of(" \t");
  if (a == std::string::npos) return true;
  const size_t b = line.find_first_of(" \t", a);
  interpreter = line.substr(a, b == std::string::npos ? std::string::npos : b - a);
  if (b != std::string::npos) {
    const size_t c = line.find_first_not_of(" \t", b);
    if (c != std::string::npos) first_arg = line.substr(c, line.find_first_of(" \t", c) - c);
  }
  return true;
}

// ---- The processes of the tree ----------------------------------------------------------

// A process the tree knows: the item's child, and each trusted process that started a program.
// A trusted process that starts a program that leaves it untrusted stays trusted until the
// start is seen to have happened (its executable is another file): the start may fail (a name
// tried along PATH), and the shell then goes on as itself. Its children forked before the
// start still run the old executable, and keep the old trust.
struct Proc {
  unsigned long long start = 0;  // start time (/proc/PID/stat), so a reused pid is not taken
  bool leaving = false;          // it started a program that leaves it untrusted
  bool left = false;             // ... and that start has happened
  FileId exe_before{};           // with leaving: its executable before that start
  unsigned long long asked_at = 0;  // with leaving: when it asked, in /proc's start time units
};

// An untrusted start let go on, until the process is seen to run the file that was checked.
struct Pending {
  pid_t pid = 0;
  unsigned long long start = 0;
  FileId before{};
  std::set<FileId> expected;
  std::string program, path;  // for the report
  struct timespec until {};
};

// Now, in the units of the start times of /proc/PID/stat (clock ticks since boot).
unsigned long long ticks_now() {
  struct timespec ts;
  ::clock_gettime(CLOCK_BOOTTIME, &ts);
  static const long hz = ::sysconf(_SC_CLK_TCK);
  return static_cast<unsigned long long>(ts.tv_sec) * static_cast<unsigned long long>(hz) +
         static_cast<unsigned long long>(ts.tv_nsec) / (1000000000ULL / static_cast<unsigned long long>(hz));
}

struct Tree {
  pid_t root = 0;
  bool item_started = false;
  std::map<pid_t, Proc> procs;
  std::vector<Pending> pending;
};
Tree g_tree;

bool read_file(const std::string& path, std::string& out) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buf[1024];
  const ssize_t n = ::read(fd, buf, sizeof buf);
  ::close(fd);
  if (n <= 0) return false;
  out.assign(buf, static_cast<size_t>(n));
  return true;
}

// The parent and start time of pid (os/process.cpp reads them).
bool stat_of(pid_t pid, pid_t& parent, unsigned long long& start) {
  ProcessStat st;
  if (pid <= 0 || !process_stat(pid, st)) return false;
  parent = static_cast<pid_t>(st.parent);
  start = st.start;
  return true;
}

// The process of thread tid (the kernel names the calling thread): the thread of a program that
// starts another takes over the process's id, so the process is what the tree keeps.
pid_t process_of(pid_t tid) {
  // The item's process is never reaped while the tree is supervised: its id is a process's.
  if (tid == g_tree.root) return tid;
  std::string s;
  if (!read_file("/proc/" + std::to_string(tid) + "/status", s)) return tid;
  size_t at = s.find("\nTgid:");
  if (at == std::string::npos) return tid;
  at = s.find_first_not_of(" \t", at + 6);
  long tgid = 0;
  if (at != std::string::npos) std::from_chars(s.data() + at, s.data() + s.size(), tgid);
  return tgid > 0 ? static_cast<pid_t>(tgid) : tid;
}

bool exe_id(pid_t pid, FileId& id) {
  struct stat st;
  if (::stat(("/proc/" + std::to_string(pid) + "/exe").c_str(), &st) != 0) return false;
  id = id_of(st);
  return true;
}

std::string link_of(const std::string& path) {
  char buf[4096];
  const ssize_t n = ::readlink(path.c_str(), buf, sizeof buf);
  return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

std::string exe_path(pid_t pid) {
  const std::string p = link_of("/proc/" + std::to_string(pid) + "/exe");
  return p.empty() ? "?" : p;
}

void report(const std::string& program, const std::string& path, const std::string& reason) {
  if (g_contain.refused) g_contain.refused(program, path, reason);
}

// The trust of caller, whose nearest known process (itself or an ancestor) is p.
bool settle(pid_t pid, Proc& p, pid_t caller) {
  if (p.leaving && !p.left) {
    FileId now;
    if (!exe_id(pid, now) || now != p.exe_before) p.left = true;
  }
  if (!p.left) return true;
  // A child forked before the start: it was forked by then, and runs the old executable still.
  FileId of_caller;
  pid_t parent;
  unsigned long long started = 0;
  return caller != pid && exe_id(caller, of_caller) && of_caller == p.exe_before &&
         stat_of(caller, parent, started) && started <= p.asked_at;
}

// The trust of pid: its own, or that of its nearest ancestor the tree knows.
bool trusted(pid_t pid) {
  const pid_t self = ::getpid();
  pid_t p = pid;
  for (int step = 0; step < 4096; ++step) {
    pid_t parent = 0;
    unsigned long long start = 0;
    if (!stat_of(p, parent, start)) return false;
    auto it = g_tree.procs.find(p);
    if (it != g_tree.procs.end() && (it->second.start == 0 || it->second.start == start)) {
      if (it->second.start == 0) it->second.start = start;
      return settle(p, it->second, pid);
    }
    if (parent <= 1 || parent == self) return false;
    p = parent;
  }
  return false;
}

// ---- Reading the call -------------------------------------------------------------------

// The string at addr in the caller's memory (at most PATH_MAX bytes), read piece by piece.
bool read_string(int mem, unsigned long long addr, std::string& out) {
  out.clear();
  char buf[256];
  while (out.size() < 4096) {
    const size_t room = sizeof buf - (addr % sizeof buf);
    const ssize_t n = ::pread(mem, buf, room, static_cast<off_t>(addr));
    if (n <= 0) return false;
    const void* nul = std::memchr(buf, 0, static_cast<size_t>(n));
    if (nul) {
      out.append(buf, static_cast<size_t>(static_cast<const char*>(nul) - buf));
      return true;
    }
    out.append(buf, static_cast<size_t>(n));
    addr += static_cast<unsigned long long>(n);
  }
  return false;
}

// The strings of the null-ended array of pointers at addr (argv, envp); only the names of
// "NAME=value" with names_only. False when it cannot be read whole.
bool read_strings(int mem, unsigned long long addr, bool names_only, std::vector<std::string>& out) {
  out.clear();
  if (addr == 0) return true;
  unsigned long long ptrs[64];
  for (size_t i = 0; i < 65536;) {
    const ssize_t n = ::pread(mem, ptrs, sizeof ptrs, static_cast<off_t>(addr + 8 * i));
    if (n < 8) return false;
    for (size_t k = 0; k < static_cast<size_t>(n) / 8; ++k, ++i) {
      if (ptrs[k] == 0) return true;
      std::string s;
      if (!read_string(mem, ptrs[k], s)) return false;
      out.push_back(names_only ? s.substr(0, s.find('=')) : s);
    }
  }
  return false;
}

bool is_execveat(const seccomp_notif& n) { return n.data.nr == SYS_execveat; }

// What the call asks to start, resolved from the caller's directory (or the descriptor given
// to execveat), and its caller's directory; false when the call cannot be read.
bool target_of(const seccomp_notif& n, int mem, Resolved& r, std::string& asked, std::string& cwd) {
  const std::string proc = "/proc/" + std::to_string(n.pid);
  const bool at = is_execveat(n);
  const unsigned long long addr = at ? n.data.args[1] : n.data.args[0];
  if (!read_string(mem, addr, asked)) return false;
  cwd = link_of(proc + "/cwd");
  const int dirfd = at ? static_cast<int>(n.data.args[0]) : AT_FDCWD;
  const bool empty_path = at && (n.data.args[4] & AT_EMPTY_PATH) != 0 && asked.empty();
  if (empty_path) {
    // fexecve: the descriptor is the file; no name can change under it.
    const std::string fd = proc + "/fd/" + std::to_string(dirfd);
    r.path = link_of(fd);
    r.found = ::stat(fd.c_str(), &r.st) == 0;
    if (r.found && session_writable(fd, r.st)) r.through_writable = true;
    asked = r.path;
    return true;
  }
  if (asked.empty()) return true;
  std::string base;
  if (asked[0] != '/')
    base = dirfd == AT_FDCWD ? cwd : link_of(proc + "/fd/" + std::to_string(dirfd));
  if (asked[0] != '/' && (base.empty() || base[0] != '/')) return false;
  r = resolve(base, asked, static_cast<long>(n.pid));
  return true;
}

// The caller's directory while the rule asks system_file (which has no other context).
std::string g_caller_cwd;
long g_caller_pid = 0;

bool system_file(const std::string& name) {
  if (name.empty() || (name[0] != '/' && g_caller_cwd.empty())) return false;
  const Resolved r = resolve(g_caller_cwd, name, g_caller_pid);
  return r.found && S_ISREG(r.st.st_mode) && !r.through_writable && !session_writable(r.path, r.st);
}

void answer(int listener, const seccomp_notif& n, int error) {
  seccomp_notif_resp resp;
  std::memset(&resp, 0, sizeof resp);
  resp.id = n.id;
  if (error)
    resp.error = -error;
  else
    resp.flags = SECCOMP_USER_NOTIF_FLAG_CONTINUE;
  ::ioctl(listener, SECCOMP_IOCTL_NOTIF_SEND, &resp);
}

// ---- Verifying what an untrusted start runs ----------------------------------------------

bool before(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

struct timespec after_ms(long ms) {
  struct timespec t;
  ::clock_gettime(CLOCK_MONOTONIC, &t);
  t.tv_nsec += (ms % 1000) * 1000000L;
  t.tv_sec += ms / 1000 + t.tv_nsec / 1000000000L;
  t.tv_nsec %= 1000000000L;
  return t;
}

// True once p is settled: it runs what was checked, it has gone, or it ran something else and
// has been killed.
bool verified(const Pending& p) {
  pid_t parent;
  unsigned long long start = 0;
  FileId now;
  if (!stat_of(p.pid, parent, start) || start != p.start || !exe_id(p.pid, now)) return true;
  if (now == p.before) return false;
  if (p.expected.count(now)) return true;
  const std::string ran = exe_path(p.pid);
  ::kill(p.pid, SIGKILL);
  report(p.program, ran + " for " + p.path, "replaced");
  return true;
}

void verify_pending(bool wait_first) {
  struct timespec now;
  auto& list = g_tree.pending;
  for (size_t i = 0; i < list.size();) {
    // The first look waits a little for the exec to have happened: most take well under 3 ms.
    if (wait_first && i + 1 == list.size()) {
      const struct timespec spin_until = after_ms(3);
      struct timespec nap = {0, 20000};
      while (!verified(list[i])) {
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        if (!before(now, spin_until)) break;
        ::nanosleep(&nap, nullptr);
      }
    }
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    if (verified(list[i]) || !before(now, list[i].until)) {
      list.erase(list.begin() + static_cast<long>(i));
    } else {
      ++i;
    }
  }
}

void expect_start(pid_t pid, const Resolved& r, const std::string& interpreter, const std::string& asked) {
  Pending p;
  p.pid = pid;
  pid_t parent;
  if (!stat_of(pid, parent, p.start) || !exe_id(pid, p.before)) return;
  if (r.found) p.expected.insert(id_of(r.st));
  struct stat st;
  if (!interpreter.empty() && ::stat(interpreter.c_str(), &st) == 0) p.expected.insert(id_of(st));
  p.program = exe_path(pid);
  p.path = r.found ? r.path : asked;
  p.until = after_ms(1000);
  // A process still asking runs its old program: its earlier start failed (a name tried along
  // PATH), or is still under way in another thread, whose file was checked as well.
  for (Pending& q : g_tree.pending) {
    if (q.pid == p.pid && q.start == p.start && q.before == p.before) {
      q.expected.insert(p.expected.begin(), p.expected.end());
      q.path = p.path;
      q.until = p.until;
      std::swap(q, g_tree.pending.back());
      return;
    }
  }
  g_tree.pending.push_back(p);
}

// ---- The answers ------------------------------------------------------------------------

void answer_start(int listener, const seccomp_notif& n) {
  const pid_t pid = process_of(static_cast<pid_t>(n.pid));
  const bool item = pid == g_tree.root && !g_tree.item_started;
  const bool is_trusted = item || trusted(pid);
  StartFacts s;
  g_caller_pid = static_cast<long>(n.pid);
  s.item_start = item;
  s.caller_trusted = is_trusted;
  Resolved r;
  std::string asked;
  const int mem = ::open(("/proc/" + std::to_string(n.pid) + "/mem").c_str(), O_RDONLY | O_CLOEXEC);
  bool readable = mem >= 0 && target_of(n, mem, r, asked, g_caller_cwd);
  std::string interpreter, first_arg;
  if (readable && r.found) {
    s.found = true;
    s.regular = S_ISREG(r.st.st_mode);
    s.writable = session_writable(r.path, r.st);
    s.admin_trusted = trusted_files().count(id_of(r.st)) != 0;
    s.setuid = (r.st.st_mode & (S_ISUID | S_ISGID)) != 0;
    s.name = base_name(r.path);
    s.kind = kind_of_file(r.path, r.st, !is_trusted);
    s.script = s.regular && script_of(r.path, interpreter, first_arg);
    if (s.script) {
      struct stat ist;
      s.interpreter = ::stat(interpreter.c_str(), &ist) == 0
                          ? kind_of_file(interpreter, ist, !is_trusted)
                          : kind_by_name(base_name(interpreter));
      // "#!/usr/bin/env python3": env's program is the interpreter ("-S" would split more).
      if (s.interpreter == ProgramKind::Runner && base_name(interpreter) == "env")
        s.interpreter = first_arg.empty() || first_arg[0] == '-' ? ProgramKind::Interpreter
                                                                 : kind_by_name(first_arg);
    }
    const bool at = is_execveat(n);
    if (is_trusted && (s.kind == ProgramKind::Shell || s.kind == ProgramKind::Interpreter))
      readable = read_strings(mem, at ? n.data.args[2] : n.data.args[1], false, s.argv);
    if (!is_trusted) readable = readable && read_strings(mem, at ? n.data.args[3] : n.data.args[2], true, s.env_names);
  }
  s.through_writable = r.through_writable;
  s.system_file = &system_file;
  if (mem >= 0) ::close(mem);
  // The caller may have gone, and its pid be another process's now: what was read is void.
  if (::ioctl(listener, SECCOMP_IOCTL_NOTIF_ID_VALID, &n.id) != 0) return;
  if (item) g_tree.item_started = true;
  const Verdict v = readable && g_contain.rule.decide ? g_contain.rule.decide(s)
                    : item && readable                ? Verdict{true, false, ""}
                                                      : Verdict{false, false, readable ? "no rule" : "unreadable"};
  const std::string path = r.found ? r.path : asked;
  if (!v.allow) {
    // The program that asked is named before the answer, after which it may be gone.
    const std::string who = exe_path(pid);
    answer(listener, n, EACCES);
    report(who, path, v.reason);
    return;
  }
  if (!r.found) {
    // The kernel fails it, unless another thread changed the name meanwhile: then nothing that
    // runs was checked.
    if (!is_trusted) expect_start(pid, r, "", asked);
    answer(listener, n, 0);
    if (!is_trusted) verify_pending(true);
    return;
  }
  if (is_trusted) {
    // What the caller runs now is taken before the answer: once answered, it may have become
    // the new program before this process looks again.
    Proc p;
    p.leaving = !v.trusted;
    p.asked_at = ticks_now();
    pid_t parent;
    // The item's start time was read when it was forked, while it was still setting itself up.
    const auto held = g_tree.procs.find(pid);
    const bool root_held = pid == g_tree.root && held != g_tree.procs.end() && held->second.start != 0;
    if (root_held) p.start = held->second.start;
    const bool known = (root_held || stat_of(pid, parent, p.start)) && (v.trusted || exe_id(pid, p.exe_before));
    if (known)
      g_tree.procs[pid] = p;
    else
      g_tree.procs.erase(pid);
    // A caller whose state cannot be read is not let go on trusted.
    const std::string who = known ? std::string() : exe_path(pid);
    answer(listener, n, known ? 0 : EACCES);
    if (!known) report(who, path, "unreadable");
    else if (s.setuid) report(exe_path(pid), path, "setuid");
    return;
  }
  const std::string who = s.setuid ? exe_path(pid) : std::string();
  expect_start(pid, r, interpreter, asked);
  answer(listener, n, 0);
  if (s.setuid) report(who, path, "setuid");
  verify_pending(true);
}

// A file mapped executable (mmap of a descriptor, mprotect of a file's mapping): refused when the
// session could change the file.
bool mapped_file_writable(const seccomp_notif& n) {
  const std::string proc = "/proc/" + std::to_string(n.pid);
  struct stat st;
  if (n.data.nr == SYS_mmap) {
    const std::string fd = proc + "/fd/" + std::to_string(static_cast<int>(n.data.args[4]));
    if (::stat(fd.c_str(), &st) != 0) return false;  // no such descriptor: the kernel refuses
    return session_writable(fd, st);
  }
  // mprotect: each mapping of the range, as /proc/PID/maps lists it ("start-end perms offset
  // dev inode path"); an anonymous one (inode 0) is the program's own memory.
  std::string maps;
  const int fd = ::open((proc + "/maps").c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return true;
  char buf[65536];
  ssize_t got;
  while ((got = ::read(fd, buf, sizeof buf)) > 0 && maps.size() < (8u << 20))
    maps.append(buf, static_cast<size_t>(got));
  ::close(fd);
  const unsigned long long lo = n.data.args[0], hi = lo + n.data.args[1];
  size_t at = 0;
  while (at < maps.size()) {
    size_t end = maps.find('\n', at);
    if (end == std::string::npos) end = maps.size();
    const std::string line = maps.substr(at, end - at);
    at = end + 1;
    unsigned long long a = 0, b = 0;
    const char* p = line.data();
    const char* e = p + line.size();
    auto r1 = std::from_chars(p, e, a, 16);
    if (r1.ptr >= e || *r1.ptr != '-') continue;
    auto r2 = std::from_chars(r1.ptr + 1, e, b, 16);
    if (b <= lo || a >= hi) continue;
    // Fields: perms, offset, dev, inode, then the path.
    const char* q = r2.ptr;
    for (int field = 0; field < 3 && q < e; ++field) {
      while (q < e && *q == ' ') ++q;
      while (q < e && *q != ' ') ++q;
    }
    while (q < e && *q == ' ') ++q;
    unsigned long long inode = 0;
    auto r3 = std::from_chars(q, e, inode);
    if (inode == 0) continue;
    q = r3.ptr;
    while (q < e && *q == ' ') ++q;
    const std::string path(q, e);
    if (path.empty() || path[0] != '/' || ::stat(path.c_str(), &st) != 0 ||
        st.st_ino != inode || session_writable(path, st))
      return true;
  }
  return false;
}

void answer_mapping(int listener, const seccomp_notif& n) {
  const bool refuse = mapped_file_writable(n);
  if (::ioctl(listener, SECCOMP_IOCTL_NOTIF_ID_VALID, &n.id) != 0) return;
  if (!refuse) {
    answer(listener, n, 0);
    return;
  }
  const pid_t pid = process_of(static_cast<pid_t>(n.pid));
  const std::string who = exe_path(pid);
  const std::string what =
      n.data.nr == SYS_mmap
          ? link_of("/proc/" + std::to_string(n.pid) + "/fd/" + std::to_string(static_cast<int>(n.data.args[4])))
          : "memory of " + who;
  answer(listener, n, EACCES);
  report(who, what, "mapped");
}

// The files of --uncontained, by identity, found at the first start after set_containment.
std::set<FileId>* g_uncontained_files = nullptr;

// This process's environment without the variables the rule names, with set put in.
std::vector<std::string> environment_with(const std::vector<std::pair<std::string, std::string>>& set) {
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e) {
    const char* eq = std::strchr(*e, '=');
    const std::string name = eq ? std::string(*e, static_cast<size_t>(eq - *e)) : std::string(*e);
    bool replaced = false;
    for (const auto& s : set) replaced = replaced || s.first == name;
    // What would make the item's own shell or a program of it read code of the session's
    // choosing does not reach the tree (the rule names it).
    if (g_contain.rule.unsafe_name && g_contain.rule.unsafe_name(name)) replaced = true;
    if (!replaced) env.push_back(*e);
  }
  for (const auto& s : set) env.push_back(s.first + "=" + s.second);
  return env;
}

}  // namespace

std::string root_only_file(const std::string& path) {
  if (path.empty() || path[0] != '/') return path + " is not an absolute path";
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return path + " is not a file";
  return root_only(path);
}

void set_containment(const Containment& c) {
  g_contain = c;
  delete g_uncontained_files;
  g_uncontained_files = nullptr;
  delete g_trusted_files;
  g_trusted_files = nullptr;
  delete g_kinds;
  g_kinds = nullptr;
}

bool containment_on() { return g_contain.on; }

bool containment_available() {
  static int known = -1;
  if (known < 0) {
    unsigned int action = SECCOMP_RET_USER_NOTIF;
    known = ::syscall(SYS_seccomp, SECCOMP_GET_ACTION_AVAIL, 0, &action) == 0 ? 1 : 0;
  }
  return known == 1;
}

bool is_program_file(const std::string& path) {
  struct stat st;
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string parent_program() { return exe_path(::getppid()); }

namespace internal {

void supervise_begin(pid_t root, int /*listener*/) {
  g_tree = Tree();
  g_tree.root = root;
  Proc p;
  pid_t parent;
  if (!stat_of(root, parent, p.start)) p.start = 0;
  g_tree.procs[root] = p;
}

void supervise_answer(int listener) {
  seccomp_notif n;
  std::memset(&n, 0, sizeof n);
  if (::ioctl(listener, SECCOMP_IOCTL_NOTIF_RECV, &n) != 0) return;
  verify_pending(false);
  if (n.data.nr == SYS_execve || n.data.nr == SYS_execveat)
    answer_start(listener, n);
  else
    answer_mapping(listener, n);
}

int supervise_wait_ms() { return g_tree.pending.empty() ? -1 : 2; }

void supervise_idle() { verify_pending(false); }

void supervise_end() { g_tree = Tree(); }

bool uncontained_start(const std::string& path, const std::vector<std::string>& args) {
  if (g_contain.uncontained.empty()) return false;
  if (!g_uncontained_files) {
    g_uncontained_files = new std::set<FileId>();
    struct stat st;
    for (const std::string& p : g_contain.uncontained)
      if (root_only_file(p).empty() && ::stat(p.c_str(), &st) == 0) g_uncontained_files->insert(id_of(st));
  }
  // One of them, reached through no name the session could point elsewhere before the start.
  const std::string cwd = link_of("/proc/self/cwd");
  auto is_one = [&](const std::string& name) {
    const Resolved r = resolve(cwd, name);
    return r.found && !r.through_writable && g_uncontained_files->count(id_of(r.st)) != 0;
  };
  if (is_one(path)) return true;
  return !args.empty() && kind_by_name(base_name(path)) == ProgramKind::Shell && is_one(args[0]);
}

std::vector<std::string> uncontained_environment() {
  return environment_with({{"PAGER", "cat"}, {"SYSTEMD_PAGER", "cat"}, {"LESSSECURE", "1"}});
}

std::vector<std::string> contained_environment() {
  // The second wall: programs that honour these do not even try a shell.
  auto first_of = [](std::initializer_list<const char*> paths) -> std::string {
    for (const char* p : paths)
      if (::access(p, X_OK) == 0) return p;
    return std::string();
  };
  std::string self = link_of("/proc/self/exe");
  const std::string noshell = self.substr(0, self.rfind('/') + 1) + "menunoshell";
  const std::string pager = first_of({"/usr/bin/less", "/bin/less", "/usr/bin/more", "/bin/more"});
  const std::string editor = first_of({"/usr/bin/rvim", "/usr/bin/rnano", "/usr/bin/red", "/bin/red"});
  // Python reads code from the account's own site directory (~/.local) and, for -c, from the
  // working directory: neither for the administrator's scripts.
  std::vector<std::pair<std::string, std::string>> set = {
      {"SHELL", noshell}, {"LESSSECURE", "1"}, {"PYTHONNOUSERSITE", "1"}, {"PYTHONSAFEPATH", "1"}};
  if (!pager.empty()) {
    set.push_back({"PAGER", pager});
    set.push_back({"MANPAGER", pager});
  }
  if (!editor.empty()) {
    set.push_back({"VISUAL", editor});
    set.push_back({"EDITOR", editor});
  }
  return environment_with(set);
}

}  // namespace internal
}  // namespace os

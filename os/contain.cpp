// Containment of the programs started from a menu: the seccomp filter that the item's child
// installs, and the supervisor that answers each program start of the item's tree. What an
// administrator gets for it: a program offered on a menu (a pager, an editor, a report) cannot
// become a shell for the user, whatever escape it has to one.
//
// The rule. Every process of the tree is trusted or not:
//   - the item's child is trusted when it starts its program;
//   - a process that forks without starting a program (a subshell, a pipeline's part) has the
//     trust of its nearest known ancestor; a process that came from outside the tree has none;
//   - a trusted process may start anything. It stays trusted when what it starts is a shell
//     or interpreter, a "#!" script, or a program the administrator trusts (--trust): that is
//     the administrator's script running its own commands. Any other program (less, man, vim)
//     makes it untrusted for good;
//   - an untrusted process may start a program only when the file is neither a shell, an
//     interpreter or a command runner (kShells and the lists below, compared by device and inode
//     as well as by name) nor writable by the session, and no directory the kernel passes on the
//     way to it is writable by the session (a name there could be pointed elsewhere between the
//     check and the start). A system script ("#!", not writable, nroff) runs as installed. A
//     refused start fails in the program with EACCES and is reported through the refused hook.
// The filter sends execve and execveat to this process (SECCOMP_RET_USER_NOTIF) and lets every
// other call pass, so the kernel holds it for static programs as for dynamic ones; no new
// privileges hold for the whole tree, so a setuid program cannot leave it.
//
// Raw BPF and <linux/seccomp.h> rather than libseccomp: the filter is fifteen instructions for
// two calls, and the library would be one more run-time dependency of every session for it.
//
// The path is read from the caller's memory (/proc/PID/mem), checked with
// SECCOMP_IOCTL_NOTIF_ID_VALID, and the kernel reads it again when the call goes on. Another
// thread of the caller could change it in between; that needs code of the user's own already
// running in the tree, which is what the rule keeps out (it can only be started from a file the
// session cannot write).
#include "os/contain.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstddef>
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

// ---- The filter -------------------------------------------------------------------------

#define LOAD(field) BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, field))
#define IS(value, yes, no) BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, (value), (yes), (no))
#define RETURN(what) BPF_STMT(BPF_RET | BPF_K, (what))

#if defined(__x86_64__)
constexpr unsigned kX32 = 0x40000000u;
// Native calls (x32 ones carry kX32), then the i386 ones; a program of any other architecture
// is killed at its first call, since its numbers mean other calls.
const sock_filter kFilter[] = {
    /* 0 */ LOAD(arch),
    /* 1 */ IS(AUDIT_ARCH_X86_64, 0, 6),
    /* 2 */ LOAD(nr),
    /* 3 */ IS(59, 10, 0),          // execve
    /* 4 */ IS(322, 9, 0),          // execveat
    /* 5 */ IS(kX32 | 520, 8, 0),   // x32 execve
    /* 6 */ IS(kX32 | 545, 7, 0),   // x32 execveat
    /* 7 */ RETURN(SECCOMP_RET_ALLOW),
    /* 8 */ IS(AUDIT_ARCH_I386, 0, 4),
    /* 9 */ LOAD(nr),
    /* 10 */ IS(11, 3, 0),          // i386 execve
    /* 11 */ IS(358, 2, 0),         // i386 execveat
    /* 12 */ RETURN(SECCOMP_RET_ALLOW),
    /* 13 */ RETURN(SECCOMP_RET_KILL_PROCESS),
    /* 14 */ RETURN(SECCOMP_RET_USER_NOTIF),
};
bool is_execveat(const seccomp_notif& n) {
  return n.data.arch == AUDIT_ARCH_I386 ? n.data.nr == 358 : (n.data.nr & ~kX32) != 59 && (n.data.nr & ~kX32) != 520;
}
#elif defined(__aarch64__)
const sock_filter kFilter[] = {
    /* 0 */ LOAD(arch),
    /* 1 */ IS(AUDIT_ARCH_AARCH64, 0, 4),
    /* 2 */ LOAD(nr),
    /* 3 */ IS(221, 3, 0),  // execve
    /* 4 */ IS(281, 2, 0),  // execveat
    /* 5 */ RETURN(SECCOMP_RET_ALLOW),
    /* 6 */ RETURN(SECCOMP_RET_KILL_PROCESS),
    /* 7 */ RETURN(SECCOMP_RET_USER_NOTIF),
};
bool is_execveat(const seccomp_notif& n) { return n.data.nr == 281; }
#else
#error "containment: the execve numbers of this architecture are not known"
#endif

#undef LOAD
#undef IS
#undef RETURN

// ---- What is never started by an untrusted process --------------------------------------

// Shells, and what runs a terminal's shell (/etc/shells is added to these when it is read).
const char* const kShells[] = {
    "sh", "ash", "dash", "bash", "rbash", "zsh", "rzsh", "ksh", "ksh93", "mksh", "lksh",
    "pdksh", "oksh", "csh", "tcsh", "bsd-csh", "fish", "yash", "posh", "elvish", "nu",
    "xonsh", "rc", "es", "sash", "tmux", "screen", "dtach", "abduco"};
// Interpreters: each runs code given on its command line or typed at it, in its own process,
// and debuggers, which can as well.
const char* const kInterpreters[] = {
    "python", "pypy", "perl", "ruby", "irb", "jruby", "lua", "luajit", "tclsh", "jimsh",
    "wish", "expect", "php", "node", "nodejs", "deno", "bun", "guile", "awk", "gawk", "mawk",
    "nawk", "original-awk", "busybox", "toybox", "gdb", "lldb", "R", "Rscript", "julia",
    "ocaml", "sbcl", "clisp", "jshell", "rlwrap"};
// Command runners: each starts the command of its arguments. The shell that such a command
// would need is refused anyway, but from a pager or an editor a runner has no other use, and
// what it starts would be one step further from the caller in the log.
const char* const kRunners[] = {
    "env", "script", "xargs", "nice", "nohup", "timeout", "setsid", "stdbuf", "chroot",
    "flock", "time", "ionice", "taskset", "chrt", "unshare", "nsenter", "runuser", "su",
    "sudo", "doas", "sg", "newgrp", "setpriv", "capsh", "prlimit", "systemd-run", "strace",
    "ltrace", "valgrind", "watch", "parallel", "run-parts", "start-stop-daemon", "sshpass",
    "firejail", "bwrap", "pkexec"};
// The directories whose files by those names (and versioned names: python3.11) are taken by
// device and inode, so that another name of the same file (a hard link) is refused as well.
const char* const kProgramDirs[] = {"/usr/bin", "/bin", "/usr/sbin", "/sbin", "/usr/local/bin",
                                    "/usr/local/sbin"};

// name is base, or base followed by a version ("python3.11", "perl5.36.0", "tclsh8.6").
bool named(const std::string& name, const char* base) {
  const size_t n = std::strlen(base);
  if (name.compare(0, n, base) != 0) return false;
  for (size_t i = n; i < name.size(); ++i)
    if (!(name[i] >= '0' && name[i] <= '9') && name[i] != '.') return false;
  return true;
}

// The dynamic loader runs the program named in its arguments without starting it (no execve).
bool is_loader(const std::string& name) {
  return name.rfind("ld-linux", 0) == 0 || name == "ld.so" || name.rfind("ld64.so", 0) == 0 ||
         (name.rfind("ld-", 0) == 0 && name.find(".so") != std::string::npos);
}

bool refused_name(const std::string& name) {
  if (is_loader(name)) return true;
  for (const char* b : kShells)
    if (named(name, b)) return true;
  for (const char* b : kInterpreters)
    if (named(name, b)) return true;
  for (const char* b : kRunners)
    if (named(name, b)) return true;
  return false;
}

using FileId = std::pair<dev_t, ino_t>;

FileId id_of(const struct stat& st) { return {st.st_dev, st.st_ino}; }

// The files refused by identity, found once per process, at the first start an untrusted
// process asks for: a look through the program directories (about 1,500 names, about a
// millisecond; /bin and /usr/bin once where one is a link to the other) and /etc/shells.
std::set<FileId>* g_refused_files = nullptr;

const std::set<FileId>& refused_files() {
  if (g_refused_files) return *g_refused_files;
  std::set<FileId>* files = g_refused_files = new std::set<FileId>();
  struct stat st;
  std::set<FileId> dirs_seen;
  for (const char* dir : kProgramDirs) {
    if (::stat(dir, &st) != 0 || !dirs_seen.insert(id_of(st)).second) continue;
    DIR* d = ::opendir(dir);
    if (!d) continue;
    while (const dirent* e = ::readdir(d)) {
      if (!refused_name(e->d_name)) continue;
      const std::string p = std::string(dir) + "/" + e->d_name;
      if (::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode)) files->insert(id_of(st));
    }
    ::closedir(d);
  }
  const int fd = ::open("/etc/shells", O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    std::string text;
    char buf[4096];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0 && text.size() < 65536)
      text.append(buf, static_cast<size_t>(n));
    ::close(fd);
    size_t at = 0;
    while (at < text.size()) {
      size_t end = text.find('\n', at);
      if (end == std::string::npos) end = text.size();
      const std::string line = text.substr(at, end - at);
      at = end + 1;
      if (line.empty() || line[0] != '/') continue;
      if (::stat(line.c_str(), &st) == 0 && S_ISREG(st.st_mode)) files->insert(id_of(st));
    }
  }
  return *files;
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

// Resolves name from the directory base (an absolute path) part by part, following links,
// and notes each directory a name is looked up in.
Resolved resolve(const std::string& base, const std::string& name) {
  Resolved r;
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
    if (::stat(dir.c_str(), &st) == 0 && session_writable(dir, st)) r.through_writable = true;
    const std::string next = cur + "/" + part;
    if (::lstat(next.c_str(), &st) != 0) return r;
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
  r.found = ::stat(r.path.c_str(), &r.st) == 0;
  return r;
}

bool is_script(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  char head[2] = {0, 0};
  const bool yes = ::read(fd, head, 2) == 2 && head[0] == '#' && head[1] == '!';
  ::close(fd);
  return yes;
}

bool refused_program(const Resolved& r) {
  if (refused_files().count(id_of(r.st))) return true;
  return refused_name(r.path.substr(r.path.rfind('/') + 1));
}

// For a trusted caller, whether it starts a shell or interpreter: by name, and by identity
// once the files are known, so that the item's own start does not wait for the look through
// the program directories. An interpreter under another name only leaves the script's
// commands held as a user's would be.
bool interpreter_for_trusted(const Resolved& r) {
  if (g_refused_files && g_refused_files->count(id_of(r.st))) return true;
  return refused_name(r.path.substr(r.path.rfind('/') + 1));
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
  std::map<pid_t, Proc> procs;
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

std::string exe_path(pid_t pid) {
  char buf[4096];
  const ssize_t n = ::readlink(("/proc/" + std::to_string(pid) + "/exe").c_str(), buf, sizeof buf);
  return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string("?");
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

// The string at addr in pid's memory (at most PATH_MAX bytes), read page by page.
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

std::string link_of(const std::string& path) {
  char buf[4096];
  const ssize_t n = ::readlink(path.c_str(), buf, sizeof buf);
  return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

// What the call asks to start, resolved from the caller's directory (or the descriptor given
// to execveat); false when the call cannot be read.
bool target_of(const seccomp_notif& n, Resolved& r, std::string& asked) {
  const std::string proc = "/proc/" + std::to_string(n.pid);
  const int mem = ::open((proc + "/mem").c_str(), O_RDONLY | O_CLOEXEC);
  if (mem < 0) return false;
  const bool at = is_execveat(n);
  const unsigned long long addr = at ? n.data.args[1] : n.data.args[0];
  const bool ok = read_string(mem, addr, asked);
  ::close(mem);
  if (!ok) return false;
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
    base = link_of(dirfd == AT_FDCWD ? proc + "/cwd" : proc + "/fd/" + std::to_string(dirfd));
  if (asked[0] != '/' && (base.empty() || base[0] != '/')) return false;
  r = resolve(base, asked);
  return true;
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

}  // namespace

void set_containment(const Containment& c) {
  g_contain = c;
  delete g_trusted_files;
  g_trusted_files = nullptr;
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

int contain_child(int sock) {
  static const sock_fprog prog = {static_cast<unsigned short>(sizeof kFilter / sizeof kFilter[0]),
                                  const_cast<sock_filter*>(kFilter)};
  if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return errno;
  const long fd = ::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_NEW_LISTENER,
                            &prog);
  if (fd < 0) return errno;
  int zero = 0;
  iovec iov = {&zero, sizeof zero};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))];
  std::memset(control, 0, sizeof control);
  msghdr msg;
  std::memset(&msg, 0, sizeof msg);
  msg.msg_iov = &iov;
  msg.msg_iovlen = 1;
  msg.msg_control = control;
  msg.msg_controllen = sizeof control;
  cmsghdr* c = CMSG_FIRSTHDR(&msg);
  c->cmsg_level = SOL_SOCKET;
  c->cmsg_type = SCM_RIGHTS;
  c->cmsg_len = CMSG_LEN(sizeof(int));
  const int listener = static_cast<int>(fd);
  std::memcpy(CMSG_DATA(c), &listener, sizeof listener);
  const ssize_t sent = ::sendmsg(sock, &msg, MSG_NOSIGNAL);
  const int e = errno;
  // The tree must never hold its own listener: whoever held it could answer for itself.
  ::close(listener);
  return sent < 0 ? e : 0;
}

int receive_listener(int sock, int& err) {
  int value = 0;
  iovec iov = {&value, sizeof value};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))];
  msghdr msg;
  std::memset(&msg, 0, sizeof msg);
  msg.msg_iov = &iov;
  msg.msg_iovlen = 1;
  msg.msg_control = control;
  msg.msg_controllen = sizeof control;
  ssize_t n;
  do {
    n = ::recvmsg(sock, &msg, MSG_CMSG_CLOEXEC);
  } while (n < 0 && errno == EINTR);
  err = n < 0 ? errno : (n == sizeof value && value != 0 ? value : EPROTO);
  for (cmsghdr* c = CMSG_FIRSTHDR(&msg); n > 0 && c; c = CMSG_NXTHDR(&msg, c)) {
    if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS) {
      int fd;
      std::memcpy(&fd, CMSG_DATA(c), sizeof fd);
      err = 0;
      return fd;
    }
  }
  return -1;
}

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
  Resolved r;
  std::string asked;
  const bool readable = target_of(n, r, asked);
  // The caller may have gone, and its pid be another process's now: what was read is void.
  if (::ioctl(listener, SECCOMP_IOCTL_NOTIF_ID_VALID, &n.id) != 0) return;
  const pid_t pid = process_of(static_cast<pid_t>(n.pid));
  if (trusted(pid)) {
    // What the caller runs now is taken before the answer: once answered, it may have become
    // the new program before this process looks again.
    const bool stays = readable && r.found &&
                       (interpreter_for_trusted(r) || trusted_files().count(id_of(r.st)) ||
                        (S_ISREG(r.st.st_mode) && is_script(r.path)));
    Proc p;
    p.leaving = !stays;
    p.asked_at = ticks_now();
    pid_t parent;
    const bool known = stat_of(pid, parent, p.start) && (stays || exe_id(pid, p.exe_before));
    if (known)
      g_tree.procs[pid] = p;
    else
      g_tree.procs.erase(pid);
    // A caller whose state cannot be read is not let go on trusted.
    const std::string who = known ? std::string() : exe_path(pid);
    answer(listener, n, known ? 0 : EACCES);
    if (!known && g_contain.refused) g_contain.refused(who, asked);
    return;
  }
  // The program that asked is named before the answer, after which it may be gone.
  if (!readable) {
    const std::string who = exe_path(pid);
    answer(listener, n, EACCES);
    if (g_contain.refused) g_contain.refused(who, asked);
    return;
  }
  // Nothing there, and no directory on the way the session could put it in: the kernel fails
  // the call by itself (a name tried along PATH).
  if (!r.found && !r.through_writable) {
    answer(listener, n, 0);
    return;
  }
  const bool refuse = !r.found || r.through_writable || session_writable(r.path, r.st) ||
                      (S_ISREG(r.st.st_mode) && refused_program(r));
  if (!refuse) {
    answer(listener, n, 0);
    return;
  }
  const std::string who = exe_path(pid);
  answer(listener, n, EACCES);
  if (g_contain.refused) g_contain.refused(who, r.found ? r.path : asked);
}

void supervise_end() { g_tree = Tree(); }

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
  std::vector<std::pair<std::string, std::string>> set = {
      {"SHELL", noshell}, {"LESSSECURE", "1"}};
  if (!pager.empty()) {
    set.push_back({"PAGER", pager});
    set.push_back({"MANPAGER", pager});
  }
  if (!editor.empty()) {
    set.push_back({"VISUAL", editor});
    set.push_back({"EDITOR", editor});
  }
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e) {
    const char* eq = std::strchr(*e, '=');
    const std::string name = eq ? std::string(*e, static_cast<size_t>(eq - *e)) : std::string(*e);
    bool replaced = false;
    for (const auto& s : set) replaced = replaced || s.first == name;
    if (!replaced) env.push_back(*e);
  }
  for (const auto& s : set) env.push_back(s.first + "=" + s.second);
  return env;
}

}  // namespace internal
}  // namespace os

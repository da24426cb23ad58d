// Starting a program: the resolved file is started directly (no shell, no search along PATH)
// with the caller's environment on the same terminal, in a process group of its own that has
// the terminal while it runs, and waited for; under containment (contain.cpp) this process
// answers the program starts of its tree meanwhile. The screen layer's hand-over procedures
// (set_handover) give the terminal away before and take it back after.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "os/contain.h"
#include "os/os.h"
#include "os/internal.h"

extern char** environ;

namespace os {

namespace {

int last_status = 0;  // wait status of the program that ended last
StartedHook started_hook = nullptr;
TickHook tick_hook = nullptr;
Handover handover;

// The signals the menu ignores while a started program runs; the program gets them back in
// their default handling (an ignored signal would otherwise be inherited across exec).
const int kHeldSignals[] = {SIGINT, SIGQUIT, SIGTSTP};
// Also set to default in the program, so that nothing the menu ignores leaks into it.
const int kDefaultInChild[] = {SIGINT, SIGQUIT, SIGTSTP, SIGPIPE, SIGHUP, SIGTERM, SIGTTIN, SIGTTOU};

// 0 when path is something the kernel runs itself (an ELF image or a "#!" script), 11 when it is
// not. A file that may be run but not read cannot be looked at; it is left to the kernel.
int check_format(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return 0;
  unsigned char head[4] = {0, 0, 0, 0};
  ssize_t n;
  do {
    n = ::read(fd, head, sizeof head);
  } while (n < 0 && errno == EINTR);
  ::close(fd);
  if (n < 0) return 0;
  if (n >= 2 && head[0] == '#' && head[1] == '!') return 0;
  if (n == 4 && std::memcmp(head, "\x7f" "ELF", 4) == 0) return 0;
  return 11;
}

// Checks before anything is handed over: 0, or why the start cannot work.
int check_program(const std::string& path) {
  if (!internal::usable_name(path)) return 2;
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    int e = errno;
    // A program in a directory that does not exist does not exist either.
    return (e == ENOENT || e == ENOTDIR) ? 2 : internal::dos_error(e, internal::Doing::Open);
  }
  if (!S_ISREG(st.st_mode)) return 5;
  if (::faccessat(AT_FDCWD, path.c_str(), X_OK, AT_EACCESS) != 0) return 5;
  return check_format(path);
}

int spawn_error(int e) {
  switch (e) {
    case ENOENT: case ENOTDIR: return 2;   // the file, or a script's interpreter, is missing
    case EACCES: case EPERM: case ETXTBSY: return 5;
    case ENOEXEC: case ELIBBAD: return 11;
    case ENOMEM: case EAGAIN: case E2BIG: return 8;
    default: return internal::dos_error(e, internal::Doing::Other);
  }
}

// The listener of the item's tree while it runs (-1: none, containment is off), and how many
// of the tree's questions were answered.
int g_listener = -1;
unsigned g_answered = 0;

// Answers what the tree asks while waiting up to ms (-1: no limit) for fd (-1: none); true once
// fd is readable.
bool serve_until(int fd, int ms) {
  struct pollfd p[2] = {{fd, POLLIN, 0}, {g_listener, POLLIN, 0}};
  // A start let go on is looked at again soon, until it is seen to run what was checked.
  const int look = g_listener >= 0 ? internal::supervise_wait_ms() : -1;
  const int n = internal::relay_poll(p, g_listener >= 0 ? 2 : 1, look >= 0 && (ms < 0 || ms > look) ? look : ms);
  if (look >= 0) internal::supervise_idle();
  if (n <= 0) return false;
  if (g_listener >= 0 && (p[1].revents & POLLIN)) {
    internal::supervise_answer(g_listener);
    ++g_answered;
  }
  // Every process of the tree has gone: nothing more will come.
  if (g_listener >= 0 && (p[1].revents & (POLLHUP | POLLERR)) && !(p[1].revents & POLLIN)) {
    ::close(g_listener);
    g_listener = -1;
  }
  return (p[0].revents & (POLLIN | POLLHUP)) != 0;
}

// Starts path with argv in a process group of its own that has the terminal's foreground, and
// under containment when it is on; 0 and the child's id, or the DOS number. The child reports
// a failed exec over a socket that the exec closes.
int spawn(const std::string& path, const std::vector<std::string>& args, pid_t& pid) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(path.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const bool uncontained = containment_on() && internal::uncontained_start(path, args);
  const bool contained = containment_on() && !uncontained;
  std::vector<std::string> env_text;
  std::vector<char*> envp;
  if (contained || uncontained) {
    env_text = contained ? internal::contained_environment() : internal::uncontained_environment();
    for (std::string& e : env_text) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
  }
  char* const* env = contained || uncontained ? envp.data() : environ;
  const int tty = ::isatty(0) && ::tcgetpgrp(0) == ::getpgrp() ? 0 : -1;
  sigset_t empty;
  sigemptyset(&empty);

  if (contained) internal::prepare_filter();
  const bool relayed = internal::relay_wanted();
  if (relayed && internal::relay_prepare() != 0) return 8;
  int sv[2];
  if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, sv) != 0) {
    if (relayed) internal::relay_abandon();
    return 8;
  }
  pid = ::fork();
  if (pid < 0) {
    const int e = errno;
    ::close(sv[0]);
    ::close(sv[1]);
    if (relayed) internal::relay_abandon();
    return spawn_error(e);
  }
  if (pid == 0) {
    ::close(sv[0]);
    // Relayed, the program leads a session of its own on its own terminal, whose foreground
    // its group then is.
    if (relayed) internal::relay_child();
    else ::setpgid(0, 0);
    struct sigaction dfl;
    std::memset(&dfl, 0, sizeof dfl);
    dfl.sa_handler = SIG_IGN;
    sigemptyset(&dfl.sa_mask);
    if (tty >= 0 && !relayed) {
      ::sigaction(SIGTTOU, &dfl, nullptr);
      ::tcsetpgrp(tty, ::getpid());
    }
    dfl.sa_handler = SIG_DFL;
    for (int s : kDefaultInChild) ::sigaction(s, &dfl, nullptr);
    ::sigprocmask(SIG_SETMASK, &empty, nullptr);
    int e = contained ? internal::contain_child(sv[1]) : 0;
    if (e == 0) {
      ::execve(path.c_str(), argv.data(), env);
      e = errno;
    }
    ssize_t w = ::write(sv[1], &e, sizeof e);
    (void)w;
    ::_exit(127);
  }
  ::close(sv[1]);
  if (relayed) internal::relay_begin();
  else ::setpgid(pid, pid);
  int rc = 0;
  if (contained) {
    int err = 0;
    g_listener = internal::receive_listener(sv[0], err);
    if (g_listener < 0) rc = 5;  // the kernel refused the filter: nothing runs uncontained
    else internal::supervise_begin(pid, g_listener);
  }
  if (rc == 0) {
    while (!serve_until(sv[0], -1)) {
    }
    int e = 0;
    ssize_t n;
    do {
      n = ::read(sv[0], &e, sizeof e);
    } while (n < 0 && errno == EINTR);
    if (n == static_cast<ssize_t>(sizeof e)) rc = spawn_error(e);
  }
  ::close(sv[0]);
  if (rc != 0) {
    int status;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (g_listener >= 0) ::close(g_listener);
    g_listener = -1;
  }
  return rc;
}

// Right after its start a contained program's loader maps its libraries, and each mapping waits
// on an answer from here: the start's bookkeeping (the started hook: the session's entry, the
// log line) waits until the tree has asked nothing for kSettleQuietMs, at most kSettleMaxMs,
// so that what the user sees first does not wait behind it.
constexpr int kSettleQuietMs = 1;
constexpr int kSettleMaxMs = 20;

// True when the program ended meanwhile.
bool settle_tree(pid_t pid) {
  if (g_listener < 0) return false;
  // Its process descriptor wakes the wait when the program has already ended.
  const int pfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kSettleMaxMs);
  bool ended = false;
  while (g_listener >= 0 && pending_end_signal() == 0 && std::chrono::steady_clock::now() < until) {
    const unsigned before = g_answered;
    ended = serve_until(pfd, kSettleQuietMs);
    if (ended || g_answered == before) break;
  }
  if (pfd >= 0) ::close(pfd);
  return ended;
}

// How long a program told to end by a signal passed on to it may take before it is killed.
constexpr int kEndGraceMs = 5000;

// One look at the child: true once it has ended. A child stopped by the suspend key is let go on
// at once: the menu has no job control to bring it back, and waiting on a stopped child would
// hang the terminal.
bool child_ended(pid_t pid, bool block) {
  for (;;) {
    int status = 0;
    const pid_t r = ::waitpid(pid, &status, WUNTRACED | (block ? 0 : WNOHANG));
    if (r < 0) {
      if (errno == EINTR) {
        if (block) return false;  // a signal came: the caller looks at it
        continue;
      }
      return true;  // no such child any more
    }
    if (r == 0) return false;
    if (WIFSTOPPED(status)) {
      ::kill(-pid, SIGCONT);
      ::kill(pid, SIGCONT);
      continue;
    }
    if (WIFEXITED(status) || WIFSIGNALED(status)) {
      last_status = status;
      return true;
    }
  }
}

// Sleeps until a signal pokes the self-pipe or ms pass (-1: no limit), answering the tree
// meanwhile.
void sleep_for_signal(int fd, int ms) {
  if (serve_until(fd, ms)) {
    char buf[64];
    while (::read(fd, buf, sizeof buf) > 0) {
    }
  }
}

// An ending signal (SIGTERM, SIGHUP) for the menu while the program runs is meant for the
// session: it is passed on to the program's process group (and to the group it moved to, if it
// made one), never to the menu's own group, which may hold the menu's parent. The program then
// has kEndGraceMs to end before it is killed. The menu acts on the signal itself once the
// program is gone.
void pass_on(int sig, pid_t pid) {
  ::kill(-pid, sig);
  const pid_t group = ::getpgid(pid);
  if (group > 0 && group != pid && group != ::getpgrp()) ::kill(-group, sig);
}

// A signal the session got, or the relay's wish to end the program (relay.h).
int end_wanted() {
  const int sig = pending_end_signal();
  return sig != 0 ? sig : internal::relay_end_signal();
}

void wait_for(pid_t pid) {
  const int fd = signal_wake_fd();
  if (fd < 0) {
    // No signal wakes this wait. Without containment it blocks in waitpid; with it, the tree's
    // questions are answered, and the child's process descriptor (or, without one, a short
    // sleep) wakes it to look at the child, which may have ended or stopped.
    if (g_listener < 0) {
      while (!child_ended(pid, true)) {
      }
      return;
    }
    const int pfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    while (!child_ended(pid, false)) serve_until(pfd, pfd >= 0 ? 100 : 20);
    if (pfd >= 0) ::close(pfd);
    return;
  }
  internal::watch_child_ends(true);
  // SIGCHLD now pokes the pipe: after a look that finds the child running, the sleep cannot miss
  // its end.
  while (!child_ended(pid, false) && end_wanted() == 0) {
    tick();
    if (end_wanted() != 0) break;
    sleep_for_signal(fd, tick_hook ? 1000 : -1);
  }
  const int sig = end_wanted();
  if (sig != 0 && !child_ended(pid, false)) {
    pass_on(sig, pid);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kEndGraceMs);
    for (;;) {
      if (child_ended(pid, false)) break;
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                            deadline - std::chrono::steady_clock::now())
                            .count();
      if (left <= 0) {
        ::kill(-pid, SIGKILL);
        ::kill(pid, SIGKILL);
        const pid_t group = ::getpgid(pid);
        if (group > 0 && group != pid && group != ::getpgrp()) ::kill(-group, SIGKILL);
        while (!child_ended(pid, true)) {
        }
        break;
      }
      sleep_for_signal(fd, static_cast<int>(left));
    }
  }
  internal::watch_child_ends(false);
}

}  // namespace

int exec_program(const std::string& dos_name, const std::vector<std::string>& args) {
  std::string path = resolve_name(dos_name);
  // The path is what an interpreter named by "#!" gets as its first argument: a bare name that
  // begins with "-" would be read there as one of its options.
  if (!path.empty() && path[0] != '/') path = "./" + path;
  int rc = check_program(path);
  if (rc) return rc;
  if (containment_on() && !containment_available()) return 5;

  if (handover.release) handover.release();

  struct sigaction ignore, saved[3];
  std::memset(&ignore, 0, sizeof ignore);
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  for (int i = 0; i < 3; ++i) sigaction(kHeldSignals[i], &ignore, &saved[i]);

  pid_t pid = 0;
  last_status = 0;
  rc = spawn(path, args, pid);
  // The file was there a moment ago: "not found" now is about what runs it (a script's "#!"
  // interpreter, a program's loader), so the file is not a program this system can run.
  if (rc == 2 && ::access(path.c_str(), F_OK) == 0) rc = 11;
  if (rc == 0) {
    const bool ended = settle_tree(pid);
    if (started_hook) started_hook(pid, ended);
    wait_for(pid);
    if (g_listener >= 0) ::close(g_listener);
    g_listener = -1;
    internal::supervise_end();
  }
  internal::relay_finish();

  for (int i = 0; i < 3; ++i) sigaction(kHeldSignals[i], &saved[i], nullptr);
  if (handover.reclaim) handover.reclaim();
  return rc;
}

int last_program_status() { return last_status; }
bool ended_by_signal(int status) { return WIFSIGNALED(status); }
int end_number(int status) { return WIFSIGNALED(status) ? WTERMSIG(status) : WEXITSTATUS(status); }
void set_started_hook(StartedHook h) { started_hook = h; }

void set_tick_hook(TickHook h) { tick_hook = h; }
bool has_tick_hook() { return tick_hook != nullptr; }
void tick() {
  if (tick_hook) tick_hook();
}
void set_handover(const Handover& h) { handover = h; }

}  // namespace os

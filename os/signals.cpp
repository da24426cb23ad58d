// The one owner of the process's signal handlers. Every handler of the product is installed
// here; the layers above read what came through the flags and the self-pipe below, and do the
// real work (the orderly end, a repaint after a resize) in their next wait or flush. A handler
// only sets a flag and pokes the pipe, apart from the ends that cannot wait: a fatal signal, a
// second ending signal and a stop from outside, which first call the restore procedure that the
// console registered (the terminal's normal mode back, async-signal-safe).
//
// Order: the handlers are installed once per signal, the first time they are asked for (by the
// console when its terminal opens, by the first mapped read), and each keeps the action it
// replaced. SIGBUS first offers the fault to the mapped reads' guard (mapped.cpp), so the guard
// works whichever of the terminal and the first mapping came first; a SIGBUS that is not the
// guard's goes, after the terminal is restored, to the handler it replaced (a sanitizer's
// report). The other fatal signals do not chain: the process ends by the signal itself, so its
// parent sees that signal in the wait status. The ending, stop and resize signals are this
// program's own and do not chain either.
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>

#include "os/internal.h"
#include "os/os.h"

namespace os {

namespace {

constexpr int kEndSignals[] = {SIGTERM, SIGHUP, SIGINT};
constexpr int kFatalSignals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};
// Every other signal whose default action ends the process, where it still has that default
// (a handler or an ignore set up by someone else is left alone): the terminal is restored and
// the signal raised again, so the process ends as it would have, but never in raw mode.
// SIGQUIT is among them: Ctrl-\ is a key here, yet kill -QUIT still comes from outside.
constexpr int kEndingByDefault[] = {SIGQUIT, SIGTRAP, SIGSYS,  SIGXCPU,   SIGXFSZ,
                                    SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF};

volatile sig_atomic_t end_signal = 0;  // SIGTERM / SIGHUP / SIGINT seen
volatile sig_atomic_t resized = 0;     // SIGWINCH seen
volatile sig_atomic_t continued = 0;   // SIGCONT seen: the terminal may have been changed
SignalRestore restore = nullptr;
int wake_rd = -1, wake_wr = -1;
bool interactive = false;  // install_signal_handlers has run

// The action each signal had before this layer took it; taken[sig] once installed.
struct sigaction previous[NSIG];
bool taken[NSIG];

void call_restore() {
  if (restore != nullptr) restore();
}

void poke() {
  if (wake_wr >= 0) {
    const char b = 1;
    ssize_t r = ::write(wake_wr, &b, 1);
    (void)r;
  }
}

void on_end_signal(int sig) {
  const int saved_errno = errno;
  if (end_signal != 0 && sig != SIGINT) {
    // Asked twice: the program did not get to its next wait; end it now.
    call_restore();
    ::_exit(128 + sig);
  }
  end_signal = sig;
  poke();
  errno = saved_errno;
}

void on_resize(int) {
  const int saved_errno = errno;
  resized = 1;
  poke();
  errno = saved_errno;
}

// A stop from outside (kill -TSTP; the keyboard cannot send one in raw mode): the terminal
// goes back to its normal mode for whoever takes it meanwhile, and is taken again on SIGCONT.
void on_stop(int) {
  const int saved_errno = errno;
  call_restore();
  ::raise(SIGSTOP);
  continued = 1;
  poke();
  errno = saved_errno;
}

void on_continue(int) {
  const int saved_errno = errno;
  continued = 1;
  poke();
  errno = saved_errno;
}

void on_child(int) {
  const int saved_errno = errno;
  poke();
  errno = saved_errno;
}

// Hands the signal to the handler that was there before this layer's, if there was one.
void chain(int sig, siginfo_t* info, void* ctx) {
  const struct sigaction& before = previous[sig];
  if (before.sa_flags & SA_SIGINFO) {
    if (before.sa_sigaction == nullptr) return;
    ::sigaction(sig, &before, nullptr);
    before.sa_sigaction(sig, info, ctx);
  } else if (before.sa_handler != SIG_DFL && before.sa_handler != SIG_IGN) {
    ::sigaction(sig, &before, nullptr);
    before.sa_handler(sig);
  }
}

void on_fatal_signal(int sig, siginfo_t* info, void* ctx) {
  if (sig == SIGBUS) internal::catch_mapped_fault(info->si_addr);  // returns when not its own
  call_restore();
  if (sig == SIGBUS) chain(sig, info, ctx);
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

void take(int sig, void (*handler)(int), int flags) {
  if (taken[sig]) return;
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sigemptyset(&sa.sa_mask);
  sa.sa_handler = handler;
  sa.sa_flags = flags;
  if (::sigaction(sig, &sa, &previous[sig]) == 0) taken[sig] = true;
}

// Fatal signals stay caught after one came (SA_NODEFER, no reset): a fault inside a mapped read
// is caught each time; the handler itself puts the default back before it ends the process.
void take_fatal(int sig) {
  if (taken[sig]) return;
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sigemptyset(&sa.sa_mask);
  sa.sa_sigaction = on_fatal_signal;
  sa.sa_flags = SA_SIGINFO | SA_NODEFER;
  if (::sigaction(sig, &sa, &previous[sig]) == 0) taken[sig] = true;
}

void make_wake_pipe() {
  if (wake_rd >= 0) return;
  int fds[2];
  if (::pipe(fds) != 0) return;
  for (int fd : fds) {
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  }
  wake_rd = fds[0];
  wake_wr = fds[1];
}

}  // namespace

void install_signal_handlers() {
  make_wake_pipe();
  if (interactive) return;
  interactive = true;
  // Restarted: a resize must not fail a file read elsewhere; poll() still wakes (self-pipe).
  for (int sig : kEndSignals) take(sig, on_end_signal, SA_RESTART);
  take(SIGWINCH, on_resize, SA_RESTART);
  take(SIGTSTP, on_stop, SA_RESTART);
  take(SIGCONT, on_continue, SA_RESTART);
  for (int sig : kFatalSignals) take_fatal(sig);
  for (int sig : kEndingByDefault) {
    struct sigaction old;
    if (::sigaction(sig, nullptr, &old) == 0 && !(old.sa_flags & SA_SIGINFO) &&
        old.sa_handler == SIG_DFL)
      take_fatal(sig);
  }
}

void set_signal_restore(SignalRestore r) { restore = r; }

int signal_wake_fd() { return wake_rd; }
void wake_from_signal() { poke(); }

void drain_signal_wakes() {
  char buf[64];
  while (wake_rd >= 0 && ::read(wake_rd, buf, sizeof buf) > 0) {
  }
}

int pending_end_signal() { return end_signal; }

bool take_resize() {
  const bool seen = resized != 0;
  resized = 0;
  return seen;
}

bool continue_pending() { return continued != 0; }

bool take_continue() {
  const bool seen = continued != 0;
  continued = 0;
  return seen;
}

void clear_signal_flags() {
  end_signal = 0;
  resized = 0;
  continued = 0;
}

namespace internal {

void guard_mapped_faults() { take_fatal(SIGBUS); }

void watch_child_ends(bool on) {
  static struct sigaction saved;
  if (on) {
    make_wake_pipe();
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = on_child;
    sigemptyset(&sa.sa_mask);
    // A stop wakes the wait as well: the program, in a process group of its own, is stopped by
    // the suspend key and let go on at once (exec.cpp).
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGCHLD, &sa, &saved);
  } else {
    ::sigaction(SIGCHLD, &saved, nullptr);
  }
}

}  // namespace internal

}  // namespace os

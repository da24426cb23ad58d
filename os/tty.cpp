// The terminal device: its name, its modes (saved once, raw for the screen, given back on every
// way out, from a signal handler too), its size and foreground process group, and the writes
// and waits of the screen's own loop.
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "os/os.h"

namespace os {

namespace {

// The modes the terminal had when tty_save looked; what every way out puts back.
struct termios saved_modes {};

}  // namespace

std::string terminal_name(int fd) {
  char buf[PATH_MAX];
  if (::ttyname_r(fd, buf, sizeof buf) != 0) return std::string();
  return buf;
}

bool tty_save(int fd) { return ::tcgetattr(fd, &saved_modes) == 0; }

void tty_raw(int fd) {
  struct termios raw = saved_modes;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
  // INLCR and IGNCR too: either would turn or drop the Enter key's CR.
  raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR);
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  ::tcsetattr(fd, TCSADRAIN, &raw);
}

void tty_normal(int fd) { ::tcsetattr(fd, TCSADRAIN, &saved_modes); }

void tty_restore_from_signal(int in_fd, int out_fd, const char* bytes, size_t n) {
  ssize_t r = ::write(out_fd, bytes, n);
  (void)r;
  if (in_fd >= 0) ::tcsetattr(in_fd, TCSANOW, &saved_modes);
}

bool tty_size(int fd, int& cols, int& rows) {
  struct winsize ws;
  std::memset(&ws, 0, sizeof ws);
  if (::ioctl(fd, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0 || ws.ws_row == 0) return false;
  cols = ws.ws_col;
  rows = ws.ws_row;
  return true;
}

void make_blocking(int fd) {
  const int fl = ::fcntl(fd, F_GETFL);
  if (fl >= 0 && (fl & O_NONBLOCK)) ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
}

void tty_take_foreground(int fd) {
  const pid_t fg = ::tcgetpgrp(fd);
  const pid_t own = ::getpgrp();
  if (fg < 0 || fg == own) return;
  sigset_t ttou, old;
  sigemptyset(&ttou);
  sigaddset(&ttou, SIGTTOU);
  ::sigprocmask(SIG_BLOCK, &ttou, &old);
  ::tcsetpgrp(fd, own);
  ::sigprocmask(SIG_SETMASK, &old, nullptr);
}

bool write_all(int fd, const char* p, size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, p, n);
    if (w > 0) {
      p += w;
      n -= static_cast<size_t>(w);
    } else if (w < 0 && errno == EINTR) {
      continue;
    } else if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      struct pollfd pfd = {fd, POLLOUT, 0};
      if (::poll(&pfd, 1, 1000) <= 0) return false;
    } else {
      return false;
    }
  }
  return true;
}

int wait_input(int fd, int ms) {
  const int wake = signal_wake_fd();
  struct pollfd pfd[2] = {{fd, POLLIN, 0}, {wake, POLLIN, 0}};
  const int n = ::poll(pfd, wake >= 0 ? 2 : 1, ms);
  if (n < 0) return errno == EINTR ? 0 : -1;
  if (n > 0 && (pfd[1].revents & POLLIN)) drain_signal_wakes();
  return n > 0 && (pfd[0].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) ? 1 : 0;
}

long read_input(int fd, char* buf, size_t n) {
  const ssize_t r = ::read(fd, buf, n);
  if (r > 0) return static_cast<long>(r);
  return (r < 0 && (errno == EINTR || errno == EAGAIN)) ? 0 : -1;
}

void sleep_or_signal(int ms) {
  const int wake = signal_wake_fd();
  struct pollfd pfd = {wake, POLLIN, 0};
  if (::poll(&pfd, wake >= 0 ? 1 : 0, ms) > 0) drain_signal_wakes();
}

}  // namespace os

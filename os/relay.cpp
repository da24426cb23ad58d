// The relay of a started program over a pseudo-terminal (relay.h), and the recorder's socket.
// The program's pty is the controlling terminal of a session of its own whose leader is the
// program, so job control keys act on its group inside the pty as they did on the user's
// terminal, which meanwhile stays raw and in this process's hands. Own code where a library
// could relay (script(1), tlog): a user gets the idle timeout and the recording from the one
// process that already waits for the program, with no second program that could be stopped.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "os/internal.h"
#include "os/os.h"
#include "os/relay.h"

namespace os {

namespace {

RelayPlan plan;
RelayEnd ended = RelayEnd::None;
std::string failure;

// The relay under way.
int master = -1, slave = -1;
bool master_open = false;  // the master still gives output (not yet EIO: a slave is open)
bool keys_open = false;   // the user's terminal still gives keys
bool screen_open = false;  // the user's terminal still takes output
bool active = false;
int end_wanted = 0;  // the signal the program is to be ended with (idle, recording failed)
std::chrono::steady_clock::time_point started, last_key;
char keys[4096];  // one read of keys (a terminal's read gives at most 4 KiB)

// The user's terminal, opened a second time and non-blocking, so that the program's output can
// wait for it while its keys still pass: Ctrl-C reaches a program that floods a slow link, and
// the program goes on writing while the terminal takes what came before. A description of its
// own, since the one behind fd 1 is shared with the shell that started the session.
int screen = 1;
bool screen_ours = false;

// Output read from the program and recorded, not yet taken by the user's terminal:
// out[out_head, out_tail). A terminal's read gives a few KiB; the reads that are ready go out in
// one write, which keeps a program that writes much nearly as fast as on the user's terminal.
char out[65536];
size_t out_head = 0, out_tail = 0;

long long usec_since_start() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() -
                                                               started)
      .count();
}

void fail(RelayEnd why, const std::string& reason) {
  if (ended != RelayEnd::None) return;
  ended = why;
  failure = reason;
  end_wanted = SIGHUP;
  // The program's terminal is hung up: from here on it can neither show nor read anything, so
  // nothing of it goes unrecorded while it ends.
  if (master >= 0) ::close(master);
  master = -1;
  master_open = false;
  keys_open = false;
}

// What the recorder said on its own: the reason it stopped.
void recorder_spoke() {
  char why[128];
  ssize_t n;
  do {
    n = ::recv(plan.recorder, why, sizeof why - 1, MSG_DONTWAIT);
  } while (n < 0 && errno == EINTR);
  std::string reason = n > 0 ? std::string(why, static_cast<size_t>(n)) : std::string();
  while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r')) reason.pop_back();
  fail(RelayEnd::RecordingFailed, reason.empty() ? "recorder_ended" : reason);
}

// True once the bytes are with the recorder (or nothing is recorded): only then are they shown
// or passed on.
bool record(char kind, const char* p, size_t n) {
  if (plan.recorder < 0) return true;
  if (ended == RelayEnd::RecordingFailed) return false;
  RecordFrame head;
  head.kind = kind;
  head.length = static_cast<uint32_t>(n);
  head.usec = static_cast<uint64_t>(usec_since_start());
  struct iovec v[2] = {{&head, sizeof head}, {const_cast<char*>(p), n}};
  struct msghdr m;
  std::memset(&m, 0, sizeof m);
  m.msg_iov = v;
  m.msg_iovlen = 2;
  size_t left = sizeof head + n;
  while (left > 0) {
    const ssize_t w = ::sendmsg(plan.recorder, &m, MSG_NOSIGNAL);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      // A recorder that gave up says why first; one that stalls past the socket's time-out
      // has stopped recording as surely.
      if (errno == EAGAIN || errno == EWOULDBLOCK)
        fail(RelayEnd::RecordingFailed, "recorder_stalled");
      else
        recorder_spoke();
      return false;
    }
    left -= static_cast<size_t>(w);
    size_t done = static_cast<size_t>(w);
    while (m.msg_iovlen > 0 && done >= m.msg_iov[0].iov_len) {
      done -= m.msg_iov[0].iov_len;
      ++m.msg_iov;
      --m.msg_iovlen;
    }
    if (m.msg_iovlen > 0) {
      m.msg_iov[0].iov_base = static_cast<char*>(m.msg_iov[0].iov_base) + done;
      m.msg_iov[0].iov_len -= done;
    }
  }
  return true;
}

// Gives the user's terminal what it takes of the pending output without waiting for it.
void show_output() {
  while (out_head < out_tail && screen_open) {
    const ssize_t w = ::write(screen, out + out_head, out_tail - out_head);
    if (w < 0 && errno == EINTR) continue;
    if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    if (w <= 0) {
      // The user's terminal is gone: what the program still writes is recorded and dropped.
      screen_open = keys_open = false;
      break;
    }
    out_head += static_cast<size_t>(w);
  }
  if (out_head == out_tail || !screen_open) out_head = out_tail = 0;
}

bool output_room() { return out_tail < sizeof out || out_head > 0; }

// What the program has written, read while there is room, to the recorder in one frame and
// then to the user's terminal. True when the room ran out before the program's terminal did.
bool copy_output() {
  for (;;) {
    if (!master_open || !output_room()) return master_open;
    if (out_tail == sizeof out) {
      std::memmove(out, out + out_head, out_tail - out_head);
      out_tail -= out_head;
      out_head = 0;
    }
    const size_t start = out_tail;
    bool drained = false;
    while (out_tail < sizeof out) {
      const ssize_t n = ::read(master, out + out_tail, sizeof out - out_tail);
      if (n > 0) {
        out_tail += static_cast<size_t>(n);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      // EIO: no process holds the program's terminal any more.
      if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) master_open = false;
      drained = true;
      break;
    }
    if (out_tail > start && !record('o', out + start, out_tail - start)) {
      out_tail = start;
      return false;
    }
    show_output();
    if (drained) return false;
  }
}

// The pending output, waiting for the user's terminal as long as it takes (after the program).
void show_all_output() {
  for (;;) {
    const bool more = copy_output();
    if (out_head == out_tail && !more) return;
    struct pollfd p = {screen, POLLOUT, 0};
    if (::poll(&p, 1, -1) < 0 && errno != EINTR) return;
    show_output();
  }
}

// Keys typed by the user go to the program once they are recorded. Keys its terminal has no
// room for (a program that reads nothing while 4 KiB wait) are dropped, as keys it leaves
// unread are; the recording has them as typed.
void copy_input() {
  const ssize_t n = ::read(0, keys, sizeof keys);
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
  if (n <= 0) {
    keys_open = false;
    return;
  }
  last_key = std::chrono::steady_clock::now();
  if (master < 0 || !record('i', keys, static_cast<size_t>(n))) return;
  size_t done = 0;
  while (done < static_cast<size_t>(n)) {
    const ssize_t w = ::write(master, keys + done, static_cast<size_t>(n) - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) break;
    done += static_cast<size_t>(w);
  }
}

void pass_on_size() {
  struct winsize ws;
  std::memset(&ws, 0, sizeof ws);
  if (::ioctl(0, TIOCGWINSZ, &ws) != 0 || master < 0) return;
  ::ioctl(master, TIOCSWINSZ, &ws);
  const std::string size = std::to_string(ws.ws_col) + "x" + std::to_string(ws.ws_row);
  record('r', size.data(), size.size());
}

long long idle_left_ms() {
  if (plan.idle_ms <= 0 || end_wanted) return -1;
  const long long gone = std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::steady_clock::now() - last_key)
                             .count();
  return gone >= plan.idle_ms ? 0 : plan.idle_ms - gone;
}

}  // namespace

void set_relay_plan(const RelayPlan& p) { plan = p; }
RelayEnd relay_end() { return ended; }
std::string relay_failure() { return failure; }

namespace internal {

bool relay_wanted() { return plan.on; }

int relay_prepare() {
  ended = RelayEnd::None;
  failure.clear();
  end_wanted = 0;
  master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0) return 8;
  char name[128];
  if (::grantpt(master) != 0 || ::unlockpt(master) != 0 || ::ptsname_r(master, name, sizeof name) != 0 ||
      (slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC)) < 0) {
    ::close(master);
    master = -1;
    return 8;
  }
  // The program's terminal starts as the user's was before the screen took it, at its size.
  struct termios modes;
  if (::tcgetattr(0, &modes) == 0) ::tcsetattr(slave, TCSANOW, &modes);
  struct winsize ws;
  if (::ioctl(0, TIOCGWINSZ, &ws) == 0) ::ioctl(slave, TIOCSWINSZ, &ws);
  return 0;
}

void relay_child() {
  ::setsid();
  ::ioctl(slave, TIOCSCTTY, 0);
  for (int fd = 0; fd < 3; ++fd) ::dup2(slave, fd);
  ::close(slave);
}

void relay_begin() {
  ::close(slave);
  slave = -1;
  ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
  master_open = true;
  keys_open = screen_open = true;
  active = true;
  out_head = out_tail = 0;
  screen = 1;
  screen_ours = false;
  if (::isatty(1)) {
    const int fd = ::open("/proc/self/fd/1", O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
      screen = fd;
      screen_ours = true;
    }
  }
  started = last_key = std::chrono::steady_clock::now();
  // The user's terminal passes every key on as it comes; the program's own terminal does the
  // line editing, the echo and the job control keys.
  tty_raw(0);
  // Nothing opens the user's terminal meanwhile (EBUSY but for CAP_SYS_ADMIN): the program
  // could otherwise write to it and read keys from it by its name (SSH_TTY, /dev/pts/N, which
  // the account owns), past the relay and the recording.
  ::ioctl(0, TIOCEXCL);
  take_resize();
}

void relay_abandon() {
  if (slave >= 0) ::close(slave);
  if (master >= 0) ::close(master);
  slave = master = -1;
}

int relay_poll(struct pollfd* theirs, int n, int ms) {
  if (!active) return ::poll(theirs, static_cast<nfds_t>(n), ms);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms < 0 ? 0 : ms);
  struct pollfd p[7];
  const int wanted_before = end_wanted;
  for (;;) {
    for (int i = 0; i < n; ++i) p[i] = theirs[i];
    int k = n;
    const int in_at = keys_open ? k++ : -1;
    if (in_at >= 0) p[in_at] = {0, POLLIN, 0};
    const int out_at = master_open && output_room() ? k++ : -1;
    if (out_at >= 0) p[out_at] = {master, POLLIN, 0};
    const int show_at = out_head < out_tail && screen_open ? k++ : -1;
    if (show_at >= 0) p[show_at] = {screen, POLLOUT, 0};
    const int rec_at = plan.recorder >= 0 && ended != RelayEnd::RecordingFailed ? k++ : -1;
    if (rec_at >= 0) p[rec_at] = {plan.recorder, POLLIN, 0};
    long long wait = ms;
    if (ms >= 0)
      wait = std::max(0LL, static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                      deadline - std::chrono::steady_clock::now())
                                                      .count()));
    const long long idle = idle_left_ms();
    if (idle >= 0 && (wait < 0 || idle < wait)) wait = idle;
    const int r = ::poll(p, static_cast<nfds_t>(k), static_cast<int>(wait));
    if (r < 0) return r;
    if (rec_at >= 0 && p[rec_at].revents) recorder_spoke();
    if (show_at >= 0 && p[show_at].revents) show_output();
    if (out_at >= 0 && master_open && (p[out_at].revents & (POLLIN | POLLHUP | POLLERR))) copy_output();
    if (in_at >= 0 && keys_open && p[in_at].revents) copy_input();
    if (take_resize()) {
      pass_on_size();
      wake_from_signal();  // the screen repaints at its new size after the program
    }
    if (idle_left_ms() == 0) {
      ended = RelayEnd::Idle;
      end_wanted = SIGHUP;
    }
    int theirs_ready = 0;
    for (int i = 0; i < n; ++i) {
      theirs[i].revents = p[i].revents;
      if (p[i].revents) ++theirs_ready;
    }
    // A new wish to end the program goes to the caller at once; afterwards the caller's own
    // waits (the grace given to the program) are waited out here.
    if (theirs_ready > 0 || end_wanted != wanted_before) return theirs_ready;
    if (ms >= 0 && std::chrono::steady_clock::now() >= deadline) return 0;
  }
}

int relay_end_signal() { return active ? end_wanted : 0; }

void relay_finish() {
  if (!active) return;
  // What the program wrote before it ended is still in its terminal.
  show_all_output();
  if (master >= 0) ::close(master);
  master = -1;
  master_open = keys_open = screen_open = active = false;
  if (screen_ours) ::close(screen);
  screen = 1;
  screen_ours = false;
  ::ioctl(0, TIOCNXCL);
  tty_normal(0);
  plan = RelayPlan();
}

}  // namespace internal

bool send_line(int fd, const std::string& line) {
  const std::string text = line + "\n";
  ssize_t w;
  do {
    w = ::send(fd, text.data(), text.size(), MSG_NOSIGNAL);
  } while (w < 0 && errno == EINTR);
  // Started by hand, the recorder answers on whatever its output is.
  if (w < 0 && errno == ENOTSOCK) return write_all(fd, text.data(), text.size());
  return w == static_cast<ssize_t>(text.size());
}

namespace {

// The first line the recorder sends, within ms.
std::string first_line(int fd, int ms) {
  std::string line;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (line.find('\n') == std::string::npos && line.size() < 256) {
    const long long left = std::chrono::duration_cast<std::chrono::milliseconds>(
                               deadline - std::chrono::steady_clock::now())
                               .count();
    struct pollfd p = {fd, POLLIN, 0};
    if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) <= 0) break;
    char c[64];
    const ssize_t n = ::recv(fd, c, sizeof c, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    line.append(c, static_cast<size_t>(n));
  }
  return line.substr(0, line.find('\n'));
}

std::string reaped(long pid, const std::string& said) {
  int status = 0;
  while (::waitpid(static_cast<pid_t>(pid), &status, 0) < 0 && errno == EINTR) {
  }
  if (!said.empty()) return said;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? std::string() : std::string("recorder_ended");
}

}  // namespace

bool start_recorder(const std::string& path, const std::vector<std::string>& args, int& sock,
                    long& pid, std::string& why) {
  int sv[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) {
    why = "no_socket";
    return false;
  }
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  char path_env[] = "PATH=/usr/bin:/bin";
  char* envp[] = {path_env, nullptr};
  const pid_t child = ::fork();
  if (child < 0) {
    ::close(sv[0]);
    ::close(sv[1]);
    why = "no_process";
    return false;
  }
  if (child == 0) {
    // The recorder stays in the session's process group: the keyboard's signals never reach
    // it (the terminal is raw, the program has a terminal of its own), and it ends with the
    // stream, not with a signal meant for the program.
    struct sigaction dfl;
    std::memset(&dfl, 0, sizeof dfl);
    dfl.sa_handler = SIG_IGN;
    sigemptyset(&dfl.sa_mask);
    for (int s : {SIGINT, SIGQUIT, SIGTSTP, SIGHUP, SIGTERM}) ::sigaction(s, &dfl, nullptr);
    dfl.sa_handler = SIG_DFL;
    ::sigaction(SIGPIPE, &dfl, nullptr);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::dup2(sv[1], 0);
    ::dup2(sv[1], 1);
    const int null = ::open("/dev/null", O_WRONLY);
    if (null >= 0) ::dup2(null, 2);
    ::execve(path.c_str(), argv.data(), envp);
    ::_exit(127);
  }
  ::close(sv[1]);
  const std::string said = first_line(sv[0], 5000);
  if (said == "ok") {
    // A recorder that takes no frame for this long has stopped recording.
    struct timeval tv = {10, 0};
    ::setsockopt(sv[0], SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    sock = sv[0];
    pid = child;
    return true;
  }
  ::close(sv[0]);
  ::kill(child, SIGKILL);  // refused for a recorder of another account: it ends by itself
  why = reaped(child, said);
  if (why.empty()) why = "recorder_ended";
  return false;
}

std::string finish_recorder(int sock, long pid) {
  ::shutdown(sock, SHUT_WR);
  const std::string said = first_line(sock, 10000);
  ::close(sock);
  return reaped(pid, said);
}

int read_frame(int fd, RecordFrame& head, std::string& data) {
  auto read_full = [fd](char* p, size_t n) -> size_t {
    size_t got = 0;
    while (got < n) {
      const ssize_t r = ::read(fd, p + got, n - got);
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) break;
      got += static_cast<size_t>(r);
    }
    return got;
  };
  const size_t got = read_full(reinterpret_cast<char*>(&head), sizeof head);
  if (got == 0) return 0;
  if (got != sizeof head || head.length > kMaxFrame) return -1;
  data.resize(head.length);
  if (head.length > 0 && read_full(&data[0], head.length) != head.length) return -1;
  return 1;
}

}  // namespace os

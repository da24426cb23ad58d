// The log socket: connect, send without blocking, close.
#include "os/log.h"

#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <utility>

namespace os {

namespace {

int connect_as(LogSocket& s, const std::string& path, int type) {
  const int fd = ::socket(AF_UNIX, type | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return -ENFILE;
  struct sockaddr_un a {};
  a.sun_family = AF_UNIX;
  std::memcpy(a.sun_path, path.c_str(), path.size() + 1);
  // A connect of a local socket does not wait for the receiver: EAGAIN is a full backlog.
  if (::connect(fd, reinterpret_cast<const struct sockaddr*>(&a), sizeof a) == 0) {
    s.fd = fd;
    s.stream = type == SOCK_STREAM;
    return 0;
  }
  const int why = errno;
  ::close(fd);
  return -why;
}

}  // namespace

int log_connect(LogSocket& s, const std::string& path) {
  log_close(s);
  if (path.empty() || path.size() >= sizeof(sockaddr_un::sun_path)) return 2;
  int r = connect_as(s, path, SOCK_DGRAM);
  if (r == -EPROTOTYPE) r = connect_as(s, path, SOCK_STREAM);
  if (r == 0) return 0;
  return r == -EACCES || r == -EPERM ? 5 : 2;
}

LogSent log_send(LogSocket& s, const std::string& line, int wait_ms) {
  if (s.fd < 0) return LogSent::Broken;
  const size_t size = line.size() + (s.stream ? 1 : 0);  // c_str() holds the NUL
  const long long until = steady_ms() + (wait_ms > 0 ? wait_ms : 0);
  size_t done = 0;
  for (;;) {
    const ssize_t n = ::send(s.fd, line.c_str() + done, size - done, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n >= 0) {
      done += static_cast<size_t>(n);
      if (done == size || !s.stream) return LogSent::Sent;
      continue;
    }
    if (errno != EAGAIN && errno != EWOULDBLOCK && errno != ENOBUFS && errno != EINTR)
      return LogSent::Broken;
    const long long left = until - steady_ms();
    struct pollfd p {};
    p.fd = s.fd;
    p.events = POLLOUT;
    if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) <= 0)
      return done == 0 ? LogSent::Full : LogSent::Broken;
  }
}

void log_close(LogSocket& s) {
  if (s.fd >= 0) ::close(s.fd);
  s.fd = -1;
  s.stream = false;
}

long long steady_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

namespace {
int pid_known = 0;  // 0: not asked yet in this process
}  // namespace

int own_pid() {
  // Asked once per process (a bulk change logs a line per user, each asking was a system call),
  // and again in a child forked since.
  if (pid_known == 0) {
    static const bool hooked = ::pthread_atfork(nullptr, nullptr, [] { pid_known = 0; }) == 0;
    pid_known = static_cast<int>(::getpid());
    if (!hooked) return std::exchange(pid_known, 0);
  }
  return pid_known;
}

std::string own_name() { return program_invocation_short_name; }

}  // namespace os

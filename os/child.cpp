// Look-ups in a short-lived child process. Asking the system's user and group database goes
// through NSS, which parses its configuration, reads files and may load modules for directory
// services (with their libraries, sockets and caches). Done in a child, none of that stays in
// a session that runs for hours: the menu keeps to the code it needs for itself. The child is
// started early and its answer taken when it is needed, so the wait for it rarely costs time.
// What a user gets for it: the session's memory at the menu stays what the menu needs (under
// 2 MiB, bench/menuexec/measure.sh) however large the directory service's modules are.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "os/os.h"

namespace os {

ChildAnswer ask_child(std::function<std::string()> work) {
  ChildAnswer a;
  a.work = std::move(work);
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return a;
  const pid_t pid = ::fork();
  if (pid < 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    return a;
  }
  if (pid == 0) {
    ::close(fds[0]);
    const std::string out = a.work();
    size_t done = 0;
    while (done < out.size()) {
      const ssize_t n = ::write(fds[1], out.data() + done, out.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) ::_exit(1);
      done += static_cast<size_t>(n);
    }
    // No exit procedures and no stream flushing: they belong to the parent.
    ::_exit(0);
  }
  ::close(fds[1]);
  a.pid = pid;
  a.fd = fds[0];
  return a;
}

std::string take_answer(ChildAnswer& a) {
  if (a.pid < 0) {
    if (!a.work) return std::string();
    ChildAnswer started = ask_child(a.work);
    if (started.pid < 0) return a.work();
    a = std::move(started);
  }
  std::string out;
  char buf[4096];
  for (;;) {
    const ssize_t n = ::read(a.fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  ::close(a.fd);
  int status = 0;
  pid_t r;
  while ((r = ::waitpid(a.pid, &status, 0)) < 0 && errno == EINTR) {
  }
  a.pid = -1;
  a.fd = -1;
  // A child that could not finish gives no answer: the look-up is made here instead.
  if (r < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return a.work();
  return out;
}

}  // namespace os

// Starting a program: the resolved file is spawned directly (no shell, no search along PATH)
// with the caller's environment on the same terminal, and waited for. The console hands the
// terminal over before and takes it back after.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "console/console.h"
#include "console/os.h"
#include "console/os_internal.h"

extern char** environ;

namespace os {

namespace {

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

// Starts path with argv; 0 and the child's id, or the DOS number.
int spawn(const std::string& path, const std::vector<std::string>& args, pid_t& pid) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(path.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  posix_spawnattr_t attr;
  if (posix_spawnattr_init(&attr) != 0) return 8;
  sigset_t defaults, empty;
  sigemptyset(&defaults);
  for (int s : kDefaultInChild) sigaddset(&defaults, s);
  sigemptyset(&empty);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setsigmask(&attr, &empty);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  int rc = posix_spawn(&pid, path.c_str(), nullptr, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  return rc == 0 ? 0 : spawn_error(rc);
}

// Waits for the child's end. A child stopped by the suspend key is let go on at once: the menu
// has no job control to bring it back, and waiting on a stopped child would hang the terminal.
void wait_for(pid_t pid) {
  for (;;) {
    int status = 0;
    pid_t r = ::waitpid(pid, &status, WUNTRACED);
    if (r < 0) {
      if (errno == EINTR) continue;
      return;  // no such child any more
    }
    if (WIFSTOPPED(status)) {
      ::kill(pid, SIGCONT);
      continue;
    }
    if (WIFEXITED(status) || WIFSIGNALED(status)) return;
  }
}

}  // namespace

int exec_program(const std::string& dos_name, const std::vector<std::string>& args) {
  std::string path = resolve_name(dos_name);
  int rc = check_program(path);
  if (rc) return rc;

  con::flush();
  con::release_terminal();

  struct sigaction ignore, saved[3];
  std::memset(&ignore, 0, sizeof ignore);
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  for (int i = 0; i < 3; ++i) sigaction(kHeldSignals[i], &ignore, &saved[i]);

  pid_t pid = 0;
  rc = spawn(path, args, pid);
  // The file was there a moment ago: "not found" now is about what runs it (a script's "#!"
  // interpreter, a program's loader), so the file is not a program this system can run.
  if (rc == 2 && ::access(path.c_str(), F_OK) == 0) rc = 11;
  if (rc == 0) wait_for(pid);

  for (int i = 0; i < 3; ++i) sigaction(kHeldSignals[i], &saved[i], nullptr);
  con::reclaim_terminal();
  return rc;
}

}  // namespace os

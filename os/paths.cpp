// Linux paths as the programs' own command lines and checks give them (no DOS name look-up),
// the working directory, and standard output muted for a while.
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "os/os.h"

namespace os {

PathKind path_kind(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return PathKind::None;
  if (S_ISREG(st.st_mode)) return PathKind::Regular;
  return S_ISDIR(st.st_mode) ? PathKind::Directory : PathKind::Other;
}

bool file_id(const std::string& path, FileId& id) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return false;
  id.dev = st.st_dev;
  id.ino = st.st_ino;
  return true;
}

bool may_execute(const std::string& path) { return ::access(path.c_str(), X_OK) == 0; }

bool make_dir(const std::string& path, unsigned mode) {
  return ::mkdir(path.c_str(), static_cast<mode_t>(mode)) == 0 || errno == EEXIST;
}

bool set_mode(const std::string& path, unsigned mode) {
  return ::chmod(path.c_str(), static_cast<mode_t>(mode)) == 0;
}

std::string change_dir(const std::string& path) {
  if (::chdir(path.c_str()) == 0) return std::string();
  return std::strerror(errno);
}

std::string working_dir() {
  char buf[PATH_MAX];
  return ::getcwd(buf, sizeof buf) ? buf : std::string();
}

int mute_stdout() {
  const int saved = ::dup(1);
  const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  const bool muted = saved >= 0 && null >= 0 && ::dup2(null, 1) >= 0;
  if (null >= 0) ::close(null);
  if (muted) return saved;
  if (saved >= 0) ::close(saved);
  return -1;
}

void unmute_stdout(int saved) {
  if (saved < 0) return;
  ::dup2(saved, 1);
  ::close(saved);
}

}  // namespace os

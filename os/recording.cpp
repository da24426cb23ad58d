// The recorder's system calls (recording.h).
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "os/recording.h"

namespace os {

namespace {

unsigned started_by = static_cast<unsigned>(::getuid());

std::string why_not(int e) { return e == ENOSPC || e == EDQUOT ? "disk_full" : "write_failed"; }

}  // namespace

bool running_set_id() { return ::getuid() != ::geteuid() || ::getgid() != ::getegid(); }

unsigned starting_uid() { return started_by; }

bool become_owner(std::string& why) {
  const uid_t uid = ::geteuid();
  const gid_t gid = ::getegid();
  // Without root's rights the supplementary groups stay (setgroups needs CAP_SETGID); they
  // give no one a way in: signals and tracing go by the user ids, which all change.
  if ((::setgroups(0, nullptr) != 0 && errno != EPERM) || ::setresgid(gid, gid, gid) != 0 ||
      ::setresuid(uid, uid, uid) != 0) {
    why = std::strerror(errno);
    return false;
  }
  uid_t r, e, s;
  if (::getresuid(&r, &e, &s) != 0 || r != uid || e != uid || s != uid) {
    why = "the ids did not change";
    return false;
  }
  return true;
}

int open_recording_dir(const std::string& path, std::string& why) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    why = errno == ENOENT ? "no_folder" : "folder_refused";
    return -1;
  }
  if (::faccessat(fd, ".", W_OK | X_OK, AT_EACCESS) != 0) {
    ::close(fd);
    why = "folder_refused";
    return -1;
  }
  return fd;
}

int create_recording(int dir, const std::string& name, std::string& why) {
  const int fd = ::openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0640);
  if (fd < 0) why = errno == EEXIST ? "exists" : errno == ENOSPC || errno == EDQUOT ? "disk_full" : "create_failed";
  else ::fchmod(fd, 0640);  // whatever the umask took away from the group
  return fd;
}

std::string write_recording(int fd, const std::string& data) {
  const char* p = data.data();
  size_t n = data.size();
  while (n > 0) {
    const ssize_t w = ::write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return why_not(w < 0 ? errno : ENOSPC);
    p += w;
    n -= static_cast<size_t>(w);
  }
  return std::string();
}

std::string close_recording(int fd) {
  std::string why;
  if (::fdatasync(fd) != 0 && errno != EINVAL) why = why_not(errno);
  if (::close(fd) != 0 && why.empty() && errno != EINTR) why = why_not(errno);
  return why;
}

void remove_old_recordings(int dir, int days) {
  if (days <= 0) return;
  const int fd = ::dup(dir);
  if (fd < 0) return;
  DIR* d = ::fdopendir(fd);
  if (!d) {
    ::close(fd);
    return;
  }
  const time_t before = ::time(nullptr) - static_cast<time_t>(days) * 86400;
  while (struct dirent* e = ::readdir(d)) {
    const size_t len = std::strlen(e->d_name);
    if (len < 6 || std::strcmp(e->d_name + len - 5, ".cast") != 0 || e->d_name[0] == '.') continue;
    struct stat st;
    if (::fstatat(dir, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
    if (st.st_mtime < before) ::unlinkat(dir, e->d_name, 0);
  }
  ::closedir(d);
}

std::string read_file_part(const std::string& path, long long offset, size_t max) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return std::string();
  std::string text(max, '\0');
  size_t got = 0;
  while (got < max) {
    const ssize_t r = ::pread(fd, &text[got], max - got, static_cast<off_t>(offset + static_cast<long long>(got)));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    got += static_cast<size_t>(r);
  }
  ::close(fd);
  text.resize(got);
  return text;
}

long long file_size(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return static_cast<long long>(st.st_size);
}

bool key_within(int ms) { return wait_readable(0, ms) == 1; }

int wait_readable(int fd, int ms) {
  struct pollfd p = {fd, POLLIN, 0};
  int r;
  do {
    r = ::poll(&p, 1, ms);
  } while (r < 0 && errno == EINTR);
  return r > 0 ? 1 : 0;
}

}  // namespace os

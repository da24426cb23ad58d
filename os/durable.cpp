// Replacing a file so that the change survives a crash or a power cut at any moment (the old
// file or the new one, never a mix), and the directory lock that keeps two processes from
// changing the same files at once.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "os/os.h"
#include "os/internal.h"

namespace os {

using internal::Doing;
using internal::dos_error;

namespace {

std::string directory_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// fsync of the directory that holds path; 0 where the file system has no such call.
int sync_directory_of(const std::string& path) {
  int fd = ::open(directory_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return dos_error(errno, Doing::Open);
  int r = ::fsync(fd);
  int e = errno;
  ::close(fd);
  if (r != 0 && e != EINVAL && e != EROFS) return dos_error(e, Doing::Write);
  return 0;
}

int write_fd_all(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return dos_error(errno, Doing::Write);
    if (n == 0) return 101;
    done += static_cast<size_t>(n);
  }
  return 0;
}

// A new file beside path under a name nothing holds yet; 0 and its descriptor and name.
int create_fresh_beside(const std::string& path, int& fd, std::string& fresh) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    fresh = path + ".~" + std::to_string(::getpid()) + "-" + std::to_string(attempt);
    fd = ::open(fresh.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd >= 0) return 0;
    if (errno != EEXIST && errno != EINTR) return dos_error(errno, Doing::Open);
  }
  return 5;
}

}  // namespace

int replace_file(const std::string& from, const std::string& to) {
  std::string src = resolve_name(from);
  std::string dst = resolve_name(to);
  if (!internal::usable_name(src) || !internal::usable_name(dst)) return 2;
  if (internal::seam_fails(Op::Replace)) return 5;
  if (::rename(src.c_str(), dst.c_str()) != 0) return dos_error(errno, Doing::Other);
  return sync_directory_of(dst);
}

int write_file_replacing(const std::string& name, const std::string& bytes) {
  const std::string path = resolve_name(name);
  if (!internal::usable_name(path)) return 2;
  if (internal::seam_fails(Op::Create)) return 5;
  int fd = -1;
  std::string fresh;
  int rc = create_fresh_beside(path, fd, fresh);
  if (rc != 0) return rc;
  rc = write_fd_all(fd, bytes);
  if (rc == 0 && ::fdatasync(fd) != 0) rc = dos_error(errno, Doing::Write);
  if (::close(fd) != 0 && rc == 0 && errno != EINTR) rc = dos_error(errno, Doing::Write);
  if (rc == 0 && internal::seam_fails(Op::Replace)) rc = 5;
  if (rc == 0 && ::rename(fresh.c_str(), path.c_str()) != 0) rc = dos_error(errno, Doing::Other);
  if (rc != 0) {
    ::unlink(fresh.c_str());
    return rc;
  }
  return sync_directory_of(path);
}

int sync_dir(const std::string& dos_dir) {
  const std::string path = resolve_name(dos_dir);
  if (!internal::usable_name(path)) return 3;
  return sync_directory_of(path + "/.");
}

int lock_dir(DirLock& l, const std::string& dos_dir) {
  if (l.fd >= 0) return 0;
  const std::string path = resolve_name(dos_dir);
  if (!internal::usable_name(path)) return 3;
  int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT || errno == ENOTDIR ? 3 : dos_error(errno, Doing::Open);
  if (internal::seam_fails(Op::Lock) || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return 33;
  }
  l.fd = fd;
  return 0;
}

int lock_file_wait(DirLock& l, const std::string& dos_name, bool exclusive) {
  if (l.fd >= 0) return 0;
  const std::string path = resolve_name(dos_name);
  if (!internal::usable_name(path)) return 3;
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return dos_error(errno, Doing::Open);
  while (::flock(fd, exclusive ? LOCK_EX : LOCK_SH) != 0) {
    if (errno != EINTR) {
      ::close(fd);
      return 5;
    }
  }
  l.fd = fd;
  return 0;
}

void unlock_dir(DirLock& l) {
  if (l.fd < 0) return;
  ::close(l.fd);
  l.fd = -1;
}

}  // namespace os

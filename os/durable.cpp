// Replacing a file so that the change survives a crash or a power cut at any moment (the old
// file or the new one, never a mix), and the directory lock that keeps two processes from
// changing the same files at once.
//
// A replacement keeps the owner, group and permission bits of the file it replaces: a menu user
// who may read the dictionary or a menu still may after any change, whoever made it (root
// included). A writer that may not give the new file the old owner or group (an administrator
// replacing a file root made) is refused, and the old file stays.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "os/account.h"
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

std::string owner_text(uid_t uid, gid_t gid) {
  const Account a = account_of(uid);
  const std::string group = group_name(gid);
  return (a.found ? a.name : std::to_string(uid)) + ":" + (group.empty() ? std::to_string(gid) : group);
}

void note_owner_kept_from(const std::string& path, const struct stat& old, gid_t writer_group) {
  note_failure(path, "not replaced: it belongs to " + owner_text(old.st_uid, old.st_gid) + ", which this account (" +
                         owner_text(::geteuid(), writer_group) +
                         ") cannot give the file that replaces it; run the program as its owner");
}

// Gives the new file fd the owner, group and permission bits of the file at path (links
// followed); 0 with nothing done when path holds no regular file. 5, the reason noted for
// path, when the writer may not give that owner or group.
int take_owner_and_mode(int fd, const std::string& path) {
  struct stat old, now;
  if (::stat(path.c_str(), &old) != 0 || !S_ISREG(old.st_mode)) return 0;
  if (::fstat(fd, &now) != 0) return dos_error(errno, Doing::Other);
  const bool owner = now.st_uid != old.st_uid, group = now.st_gid != old.st_gid;
  if (owner || group) {
    if (::fchown(fd, owner ? old.st_uid : static_cast<uid_t>(-1), group ? old.st_gid : static_cast<gid_t>(-1)) != 0) {
      const int e = errno;
      if (e != EPERM) return dos_error(e, Doing::Other);
      note_owner_kept_from(path, old, now.st_gid);
      return 5;
    }
  }
  // Also after a change of owner, which clears the set-id bits.
  if (owner || group || (now.st_mode & 07777) != (old.st_mode & 07777)) {
    if (::fchmod(fd, old.st_mode & 07777) != 0) return dos_error(errno, Doing::Other);
  }
  return 0;
}

// The same for the file named from, about to be renamed over path.
int take_owner_and_mode(const std::string& from, const std::string& path) {
  const int fd = ::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return dos_error(errno, Doing::Open);
  const int rc = take_owner_and_mode(fd, path);
  ::close(fd);
  return rc;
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

namespace internal {

void give_directory_group(int fd, const std::string& path) {
  struct stat dir, now;
  if (::stat(directory_of(path).c_str(), &dir) != 0 || ::fstat(fd, &now) != 0) return;
  if (now.st_gid == dir.st_gid) return;
  // Refused (EPERM) where the writer is not in that group: the file keeps the writer's group.
  if (::fchown(fd, static_cast<uid_t>(-1), dir.st_gid) != 0) return;
}

}  // namespace internal

int replace_file(const std::string& from, const std::string& to) {
  std::string src = resolve_name(from);
  std::string dst = resolve_name(to);
  if (!internal::usable_name(src) || !internal::usable_name(dst)) return 2;
  if (internal::seam_fails(Op::Replace)) return 5;
  if (int rc = take_owner_and_mode(src, dst); rc != 0) return rc;
  if (::rename(src.c_str(), dst.c_str()) != 0) return dos_error(errno, Doing::Other);
  return sync_directory_of(dst);
}

int write_file_replacing(const std::string& name, const std::string& bytes, const std::string& like) {
  const std::string path = resolve_name(name);
  if (!internal::usable_name(path)) return 2;
  if (internal::seam_fails(Op::Create)) return 5;
  int fd = -1;
  std::string fresh;
  int rc = create_fresh_beside(path, fd, fresh);
  if (rc != 0) return rc;
  rc = write_fd_all(fd, bytes);
  struct stat st;
  const bool first = ::stat(path.c_str(), &st) != 0;
  struct stat now;
  if (rc == 0 && first && !like.empty() && ::stat(resolve_name(like).c_str(), &st) == 0 && ::fstat(fd, &now) == 0) {
    // Its group too: a file beside like in another group would not be readable by those who
    // read like.
    if (now.st_gid != st.st_gid && ::fchown(fd, static_cast<uid_t>(-1), st.st_gid) != 0) {
      rc = errno == EPERM ? 5 : dos_error(errno, Doing::Other);
      const std::string group = group_name(st.st_gid);
      note_failure(path, "not made: " + like + " belongs to the group " +
                             (group.empty() ? std::to_string(st.st_gid) : group) +
                             ", which this account cannot give a new file beside it");
    }
    if (rc == 0 && ::fchmod(fd, st.st_mode & 0777) != 0) rc = dos_error(errno, Doing::Other);
  }
  if (rc == 0) rc = take_owner_and_mode(fd, path);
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

int check_owner_can_be_kept(const std::string& name) {
  const std::string path = real_name(name);
  struct stat old, dir;
  if (::geteuid() == 0 || ::stat(path.c_str(), &old) != 0 || !S_ISREG(old.st_mode)) return 0;
  if (::stat(directory_of(path).c_str(), &dir) != 0) return 0;  // the replacement itself fails then
  // The group a new file gets there: the directory's when it is set-group-id, else the writer's.
  const gid_t made = (dir.st_mode & S_ISGID) ? dir.st_gid : ::getegid();
  bool group_ok = old.st_gid == made || old.st_gid == ::getegid();
  std::vector<gid_t> groups(static_cast<size_t>(std::max(0, ::getgroups(0, nullptr))));
  const int n = groups.empty() ? 0 : ::getgroups(static_cast<int>(groups.size()), groups.data());
  for (int i = 0; i < n && !group_ok; ++i) group_ok = groups[static_cast<size_t>(i)] == old.st_gid;
  if (old.st_uid == ::geteuid() && group_ok) return 0;
  note_owner_kept_from(name, old, made);
  return 5;
}

std::string other_owner_of_dir_as_root(const std::string& dir) {
  struct stat st;
  if (::geteuid() != 0 || ::stat(resolve_name(dir.empty() ? "." : dir).c_str(), &st) != 0 || st.st_uid == 0)
    return std::string();
  const std::string both = owner_text(st.st_uid, st.st_gid);
  return both.substr(0, both.find(':'));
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

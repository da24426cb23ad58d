// The entries of a held directory, each made, read, renamed or removed relative to the directory's
// descriptor (see entries.h).
#include "os/entries.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "os/internal.h"

namespace os {

namespace {

// Every lookup here fills PathInfo through this one function, so a held directory, an entry and a
// plain path are described alike.
void describe(const struct stat& st, PathInfo& info) {
  info.regular = S_ISREG(st.st_mode);
  info.directory = S_ISDIR(st.st_mode);
  info.uid = st.st_uid;
  info.gid = st.st_gid;
  info.mode = st.st_mode & 07777;
  info.ino = st.st_ino;
  info.atime_s = st.st_atim.tv_sec;
  // Widened to 64 bits before the multiplication: 2 s and 5 ns become 2000000005.
  info.ctime_ns = static_cast<int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
}

// A taken name gets its own number, 80, because dos_error folds EEXIST into 5 along with refused
// access.
int failed(int err, std::string* why) {
  if (why) *why = std::strerror(err);
  return err == EEXIST ? 80 : internal::dos_error(err, internal::Doing::Open);
}

}  // namespace

bool path_info(const std::string& path, PathInfo& info, bool follow) {
  struct stat st;
  if ((follow ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st)) != 0) return false;
  describe(st, info);
  return true;
}

// Whatever d held is closed first, so d must hold either -1 or a descriptor it owns; after a
// failure its fd is -1.
int hold_dir(const std::string& path, HeldDir& d, std::string* why, bool listing) {
  release_dir(d);
  if (internal::seam_fails(Op::Open)) return failed(ENOENT, why);
  const int fd = ::open(path.c_str(), (listing ? O_RDONLY : O_PATH) | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  struct stat st;
  if (fd < 0 || ::fstat(fd, &st) != 0) {
    // Saved before close, which may overwrite errno.
    const int err = errno;
    if (fd >= 0) ::close(fd);
    return failed(err, why);
  }
  d.fd = fd;
  describe(st, d.info);
  return 0;
}

void release_dir(HeldDir& d) {
  // Setting -1 afterwards makes a second release harmless; without it, a number since reused for
  // another file could be closed.
  if (d.fd >= 0) ::close(d.fd);
  d.fd = -1;
}

bool entry_info(const HeldDir& d, const std::string& name, PathInfo& info) {
  struct stat st;
  if (::fstatat(d.fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
  describe(st, info);
  return true;
}

int make_entry(const HeldDir& d, const std::string& name, const std::string& text, unsigned mode,
               std::string& why) {
  if (internal::seam_fails(Op::Create)) return failed(EACCES, &why);
  // Made for its owner alone, then given its mode: the umask could take bits the mode needs.
  const int fd = ::openat(d.fd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return failed(errno, &why);
  int err = ::fchmod(fd, static_cast<mode_t>(mode)) == 0 ? 0 : errno;
  // The text goes out in a single write, and a count short of its full size is a failure, not
  // continued.
  if (err == 0 && !text.empty() && ::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
    err = errno != 0 ? errno : ENOSPC;
  // An earlier error is kept, so the first failure is the one reported.
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err == 0) return 0;
  ::unlinkat(d.fd, name.c_str(), 0);
  return failed(err, &why);
}

bool read_entry(const HeldDir& d, const std::string& name, std::string& text, size_t max) {
  if (internal::seam_fails(Op::Read)) return false;
  const int fd = ::openat(d.fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  // The string serves as the buffer, then is cut to what arrived: with max 64 and 12 bytes read,
  // 12 remain; an error or an empty file leaves it empty.
  text.resize(max);
  const ssize_t n = ::read(fd, &text[0], max);
  ::close(fd);
  text.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return n > 0;
}

bool rename_entry(const HeldDir& d, const std::string& from, const std::string& to) {
  if (internal::seam_fails(Op::Replace)) return false;
  return ::renameat(d.fd, from.c_str(), d.fd, to.c_str()) == 0;
}

bool remove_entry(const HeldDir& d, const std::string& name) {
  // With no flags, unlinkat refuses a directory.
  return ::unlinkat(d.fd, name.c_str(), 0) == 0;
}

bool list_entries(const HeldDir& d, std::vector<std::string>& names, std::string& why) {
  names.clear();
  // The listing reads through a descriptor of its own: closedir closes it, d keeps its own.
  const int listing = internal::seam_fails(Op::Open) ? (errno = EACCES, -1) : ::dup(d.fd);
  DIR* dir = listing >= 0 ? ::fdopendir(listing) : nullptr;
  if (dir == nullptr) {
    why = std::strerror(errno);
    // A failed fdopendir has not taken over the duplicate, so it is closed here.
    if (listing >= 0) ::close(listing);
    return false;
  }
  ::rewinddir(dir);
  // The duplicate shares its read position with d.fd; without the rewind a second listing would
  // begin where the previous one stopped.
  for (struct dirent* e = ::readdir(dir); e != nullptr; e = ::readdir(dir)) {
    const std::string n = e->d_name;
    if (n != "." && n != "..") names.push_back(n);
  }
  ::closedir(dir);
  return true;
}

}  // namespace os

// Record files (fixed-length records read and written in place by record number), text files
// with CR LF line ends, and renaming, removing and testing files, all by DOS name.
//
// Every descriptor is opened close-on-exec (a started program inherits none of them) and only
// regular files are accepted: a name that means a directory, device or pipe gives 5, so that no
// open ever blocks or talks to a device.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "os/os.h"
#include "os/internal.h"

namespace os {

using internal::Doing;
using internal::dos_error;

namespace {

// Notes the system's reason for the failure of name (see os::note_failure).
int noted(const std::string& name, int err, int rc) {
  if (rc != 0) note_failure(name, err != 0 ? std::strerror(err) : "operation failed");
  return rc;
}

// Opens path with flags (plus close-on-exec, and no blocking on a pipe); 0 and fd, or the DOS
// number. Anything but a regular file is refused with 5.
int open_regular(const std::string& path, int flags, int& fd, mode_t mode = 0666) {
  fd = -1;
  if (!internal::usable_name(path)) return 2;
  int f;
  do {
    f = ::open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK, mode);
  } while (f < 0 && errno == EINTR);
  if (f < 0) {
    const int e = errno;
    const int rc = dos_error(e, Doing::Open);
    // A missing file may be what the caller looks for; it is noted all the same, since a missing
    // file the program needs is the commonest failure of all, and the line is written only when
    // the program ends with a failure.
    noted(path, e, rc);
    errno = e;
    return rc;
  }
  struct stat st;
  if (fstat(f, &st) != 0 || !S_ISREG(st.st_mode)) {
    const bool dir = S_ISDIR(st.st_mode);
    ::close(f);
    note_failure(path, dir ? "Is a directory" : "not a regular file");
    errno = 0;  // not a reason to try again read-only
    return 5;
  }
  // The status flags are the ones opened with (F_SETFL takes only those of them it may change).
  fcntl(f, F_SETFL, flags & ~O_NONBLOCK);
  fd = f;
  return 0;
}

// Byte offset of record rec_no; 64-bit, so no record number overflows it.
off_t offset_of(const RecFile& f, uint32_t rec_no) {
  return static_cast<off_t>(rec_no) * static_cast<off_t>(f.rec_len);
}

int start_file(RecFile& f, const std::string& name, int rec_len, int fd, bool read_only) {
  f.fd = fd;
  f.rec_len = rec_len;
  f.pos = 0;
  f.read_only = read_only;
  f.name = name;
  return 0;
}

// Writes all of len bytes at offset (or at the file's position when offset < 0).
int write_all(int fd, const char* p, size_t len, off_t offset) {
  size_t done = 0;
  while (done < len) {
    ++internal::io_calls();
    ssize_t n = offset >= 0 ? ::pwrite(fd, p + done, len - done, offset + static_cast<off_t>(done))
                            : ::write(fd, p + done, len - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return dos_error(errno, Doing::Write);
    }
    if (n == 0) {
      errno = ENOSPC;
      return 101;
    }
    done += static_cast<size_t>(n);
  }
  return 0;
}

}  // namespace

// Record files hold menus and the user dictionary: made readable by their owner and the group
// of their directory only (menu users read them through that group), never by everyone.
constexpr mode_t kRecordFileMode = 0640;

int rec_create(RecFile& f, const std::string& name, int rec_len) {
  f = RecFile();
  if (internal::seam_fails(Op::Create)) return 5;
  const std::string path = resolve_name(name);
  struct stat st;
  const bool fresh = ::lstat(path.c_str(), &st) != 0 && errno == ENOENT;
  int fd;
  int rc = open_regular(path, O_RDWR | O_CREAT | O_TRUNC, fd, kRecordFileMode);
  if (rc) return rc;
  if (fresh) internal::give_directory_group(fd, path);
  return start_file(f, name, rec_len, fd, false);
}

int rec_create_new(RecFile& f, const std::string& name, int rec_len) {
  f = RecFile();
  if (internal::seam_fails(Op::Create)) return 5;
  const std::string path = resolve_name(name);
  int fd;
  // O_EXCL also refuses a dangling link, so the open never follows one.
  int rc = open_regular(path, O_RDWR | O_CREAT | O_EXCL, fd, kRecordFileMode);
  if (rc) return rc;
  internal::give_directory_group(fd, path);
  return start_file(f, name, rec_len, fd, false);
}

int rec_copy_mode(RecFile& f, const std::string& like) {
  if (f.fd < 0) return 6;
  std::string path = resolve_name(like);
  struct stat st;
  if (!internal::usable_name(path) || ::stat(path.c_str(), &st) != 0) return 0;
  if (::fchmod(f.fd, st.st_mode & 0777) != 0) return noted(f.name, errno, dos_error(errno, Doing::Other));
  return 0;
}

int rec_open(RecFile& f, const std::string& name, int rec_len) {
  f = RecFile();
  if (internal::seam_fails(Op::Open)) return 2;
  std::string path = resolve_name(name);
  int fd;
  int rc = open_regular(path, O_RDWR, fd);
  if (rc == 0) return start_file(f, name, rec_len, fd, false);
  // A file that may only be read (its mode, its owner or a read-only file system) is still
  // opened, for reading; only writes to it fail.
  if (errno == EACCES || errno == EROFS || errno == EPERM) {
    rc = open_regular(path, O_RDONLY, fd);
    if (rc == 0) return start_file(f, name, rec_len, fd, true);
  }
  return rc;
}

int rec_open_read(RecFile& f, const std::string& name, int rec_len) {
  f = RecFile();
  if (internal::seam_fails(Op::Open)) return 2;
  int fd;
  int rc = open_regular(resolve_name(name), O_RDONLY, fd);
  if (rc) return rc;
  return start_file(f, name, rec_len, fd, true);
}

int rec_seek(RecFile& f, uint32_t rec_no) {
  if (f.fd < 0) return 6;
  f.pos = rec_no;
  return 0;
}

int rec_read(RecFile& f, void* buf) {
  if (f.fd < 0) return 6;
  if (internal::seam_fails(Op::Read)) return 100;
  if (f.rec_len <= 0) return 100;
  if (f.map_slot >= 0 && internal::mapped_read(f, buf)) {
    ++f.pos;
    return 0;
  }
  char* p = static_cast<char*>(buf);
  size_t len = static_cast<size_t>(f.rec_len);
  off_t at = offset_of(f, f.pos);
  size_t done = 0;
  while (done < len) {
    ++internal::io_calls();
    ssize_t n = ::pread(f.fd, p + done, len - done, at + static_cast<off_t>(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return noted(f.name, errno, dos_error(errno, Doing::Read));
    }
    if (n == 0) return 100;  // the end of the file inside or before the record
    done += static_cast<size_t>(n);
  }
  ++f.pos;
  return 0;
}

int rec_write(RecFile& f, const void* buf) {
  if (f.fd < 0) return 6;
  if (internal::seam_fails(Op::Write)) return 101;
  if (f.read_only) return noted(f.name, EACCES, 5);
  if (f.rec_len <= 0) return 101;
  int rc = write_all(f.fd, static_cast<const char*>(buf), static_cast<size_t>(f.rec_len),
                     offset_of(f, f.pos));
  if (rc) return noted(f.name, errno, rc);
  ++f.pos;
  return 0;
}

int rec_read_at(RecFile& f, uint32_t rec_no, void* buf) {
  int rc = rec_seek(f, rec_no);
  return rc ? rc : rec_read(f, buf);
}

int rec_write_at(RecFile& f, uint32_t rec_no, const void* buf) {
  int rc = rec_seek(f, rec_no);
  return rc ? rc : rec_write(f, buf);
}

int rec_write_later(RecFile& f) {
  if (f.fd < 0) return 6;
  if (internal::seam_fails(Op::Write)) return 101;
  if (f.read_only) return noted(f.name, EACCES, 5);
  if (f.rec_len <= 0) return 101;
  return 0;
}

int rec_write_run(RecFile& f, uint32_t first, uint32_t count, const void* buf, uint32_t& failed, bool counted) {
  failed = first;
  if (f.fd < 0) return 6;
  if (f.rec_len <= 0) return 101;
  // The failure seam sees one write per record, as if they were written one by one.
  uint32_t ok = count;
  for (uint32_t i = 0; i < count && !counted; ++i)
    if (internal::seam_fails(Op::Write)) {
      ok = i;
      break;
    }
  if (f.read_only && ok > 0) {
    failed = first;
    return 5;
  }
  const size_t len = static_cast<size_t>(f.rec_len);
  int rc = ok == 0 ? 0 : write_all(f.fd, static_cast<const char*>(buf), ok * len, offset_of(f, first));
  if (rc) return rc;
  if (ok < count) {
    failed = first + ok;
    return 101;
  }
  f.pos = first + count;
  return 0;
}

int rec_size(RecFile& f, uint32_t& records) {
  records = 0;
  if (f.fd < 0) return 6;
  struct stat st;
  if (fstat(f.fd, &st) != 0) return noted(f.name, errno, dos_error(errno, Doing::Other));
  if (f.rec_len > 0) {
    long long n = static_cast<long long>(st.st_size) / f.rec_len;
    records = n > 0xFFFFFFFFLL ? 0xFFFFFFFFu : static_cast<uint32_t>(n);
  }
  return 0;
}

int rec_commit(RecFile& f) {
  if (f.fd < 0) return 6;
  if (internal::seam_fails(Op::Commit)) return 101;
  if (f.read_only) return 0;  // nothing of ours to make durable
  int r;
  do {
    ++internal::io_calls();
    r = ::fdatasync(f.fd);
  } while (r != 0 && errno == EINTR);
  return r == 0 ? 0 : noted(f.name, errno, dos_error(errno, Doing::Write));
}

// Closes and forgets the descriptor. It is gone whatever close says; EINTR does not mean the
// data was lost.
static int close_descriptor(int& fd) {
  int r = ::close(fd);
  int e = errno;
  fd = -1;
  return r != 0 && e != EINTR ? dos_error(e, Doing::Write) : 0;
}

namespace {
RecCloseHook close_hook = nullptr;
}  // namespace

void set_rec_close_hook(RecCloseHook h) { close_hook = h; }

int rec_close(RecFile& f) {
  if (f.fd < 0) return 6;
  if (close_hook != nullptr) close_hook(f.fd);
  internal::unmap(f.fd);
  int r = close_descriptor(f.fd);
  if (internal::seam_fails(Op::Close)) return 101;
  return noted(f.name, errno, r);
}

std::string real_name(const std::string& dos_name) {
  std::string path = resolve_name(dos_name);
  if (!internal::usable_name(path)) return path;
  char* real = ::realpath(path.c_str(), nullptr);
  if (real == nullptr) return path;
  std::string r(real);
  std::free(real);
  return r;
}

int rename_file(const std::string& from, const std::string& to) {
  std::string src = resolve_name(from);
  std::string dst = resolve_name(to);
  if (!internal::usable_name(src) || !internal::usable_name(dst)) return 2;
  if (::rename(src.c_str(), dst.c_str()) != 0) return noted(dst, errno, dos_error(errno, Doing::Other));
  return 0;
}

int remove_file(const std::string& name) {
  std::string path = resolve_name(name);
  if (!internal::usable_name(path)) return 2;
  if (::unlink(path.c_str()) != 0) return dos_error(errno, Doing::Other);
  return 0;
}

namespace {

FileStamp stamp_of(const struct stat& st) {
  FileStamp s;
  s.dev = static_cast<uint64_t>(st.st_dev);
  s.ino = static_cast<uint64_t>(st.st_ino);
  s.size = static_cast<int64_t>(st.st_size);
  s.mtime_ns = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  s.ctime_ns = static_cast<int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
  return s;
}

}  // namespace

FileStamp rec_stamp(const RecFile& f) {
  struct stat st;
  if (f.fd < 0) return FileStamp();
  ++internal::io_calls();
  return ::fstat(f.fd, &st) == 0 ? stamp_of(st) : FileStamp();
}

FileStamp file_stamp(const std::string& name) {
  const std::string path = resolve_name(name);
  struct stat st;
  if (!internal::usable_name(path)) return FileStamp();
  ++internal::io_calls();
  return ::stat(path.c_str(), &st) == 0 ? stamp_of(st) : FileStamp();
}

bool same_stamp(const FileStamp& a, const FileStamp& b) {
  return a.size >= 0 && a.dev == b.dev && a.ino == b.ino && a.size == b.size && a.mtime_ns == b.mtime_ns &&
         a.ctime_ns == b.ctime_ns;
}

bool file_exists(const std::string& name) {
  std::string path = resolve_name(name);
  struct stat st;
  return internal::usable_name(path) && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

int text_create(TextFile& f, const std::string& name) {
  f = TextFile();
  if (internal::seam_fails(Op::Create)) return 5;
  // The text files are reports of another failure: theirs does not replace its reason.
  const std::string file = noted_file(), reason = noted_reason();
  const int rc = open_regular(resolve_name(name), O_WRONLY | O_CREAT | O_TRUNC, f.fd);
  if (rc != 0 && !file.empty()) note_failure(file, reason);
  return rc;
}

int text_create_new(TextFile& f, const std::string& name) {
  f = TextFile();
  if (internal::seam_fails(Op::Create)) return 5;
  // O_EXCL also refuses a dangling link, so the open never follows one.
  return open_regular(resolve_name(name), O_WRONLY | O_CREAT | O_EXCL, f.fd);
}

bool other_file_exists(const std::string& name) {
  std::string path = resolve_name(name);
  struct stat st;
  if (!internal::usable_name(path) || ::lstat(path.c_str(), &st) != 0) return false;
  return ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode);
}

int text_write_line(TextFile& f, const std::string& line) {
  if (f.fd < 0) return 6;
  std::string out = line + "\r\n";
  return write_all(f.fd, out.data(), out.size(), -1);  // the report file itself: not noted
}

int text_close(TextFile& f) {
  if (f.fd < 0) return 6;
  return close_descriptor(f.fd);
}

}  // namespace os

// Files read as an administrator names them on a command line (a staff list, a menu's text): a
// regular file, or a pipe (`<(...)`, `/dev/stdin` fed by a pipe) read once. Paths are taken as
// given, not as DOS names. Open and read go through the failure seam like the record files, so
// the tests reach every failing read of these files too.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "os/internal.h"
#include "os/os.h"

namespace os {

using internal::Doing;
using internal::dos_error;

int input_open(InputFile& f, const std::string& path) {
  f = InputFile();
  if (!internal::usable_name(path)) return 2;
  if (internal::seam_fails(Op::Open)) {
    note_failure(path, std::strerror(ENOENT));
    return 2;
  }
  // The type is asked first: a FIFO opened without a writer yet waits for one (what a reader of
  // a named pipe expects), while a device is never opened at all.
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    const int e = errno;
    note_failure(path, std::strerror(e));
    return dos_error(e, Doing::Open);
  }
  if (!S_ISREG(st.st_mode) && !S_ISFIFO(st.st_mode)) {
    note_failure(path, S_ISDIR(st.st_mode) ? "Is a directory" : "not a regular file or a pipe");
    return 5;
  }
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | (S_ISREG(st.st_mode) ? O_NONBLOCK : 0));
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    const int e = errno;
    note_failure(path, std::strerror(e));
    return dos_error(e, Doing::Open);
  }
  // What was opened is checked again: the name may have been replaced since the stat.
  if (::fstat(fd, &st) != 0 || (!S_ISREG(st.st_mode) && !S_ISFIFO(st.st_mode))) {
    ::close(fd);
    note_failure(path, "not a regular file or a pipe");
    return 5;
  }
  if (S_ISREG(st.st_mode)) ::fcntl(fd, F_SETFL, 0);
  f.fd = fd;
  f.seekable = S_ISREG(st.st_mode);
  f.path = path;
  return 0;
}

long input_read(InputFile& f, char* buf, size_t n) {
  if (f.fd < 0) return -1;
  if (internal::seam_fails(Op::Read)) {
    note_failure(f.path, std::strerror(EIO));
    return -1;
  }
  size_t got = 0;
  // Filled as far as the file goes: a pipe gives what its writer wrote so far.
  while (got < n) {
    const ssize_t k = ::read(f.fd, buf + got, n - got);
    if (k < 0 && errno == EINTR) continue;
    if (k < 0) {
      note_failure(f.path, std::strerror(errno));
      return -1;
    }
    if (k == 0) break;
    got += static_cast<size_t>(k);
  }
  return static_cast<long>(got);
}

bool input_rewind(InputFile& f) { return f.fd >= 0 && f.seekable && ::lseek(f.fd, 0, SEEK_SET) == 0; }

long long input_size(InputFile& f) {
  struct stat st;
  if (f.fd < 0 || !f.seekable || ::fstat(f.fd, &st) != 0) return -1;
  return st.st_size;
}

void input_close(InputFile& f) {
  if (f.fd >= 0) ::close(f.fd);
  f = InputFile();
}

int read_input_file(const std::string& path, std::string& out) {
  InputFile f;
  int rc = input_open(f, path);
  if (rc != 0) return rc;
  // Straight into out, a regular file in one read of its size.
  out.clear();
  const long long size = input_size(f);
  size_t piece = size >= 0 ? static_cast<size_t>(size) + 1 : 4096;
  // A read short of its piece has met the end (input_read fills what it is given up to it).
  long n;
  bool end = false;
  do {
    const size_t had = out.size();
    out.resize(had + piece);
    n = input_read(f, &out[had], piece);
    out.resize(had + (n > 0 ? static_cast<size_t>(n) : 0));
    end = n < static_cast<long>(piece);
    piece = 65536;
  } while (!end);
  input_close(f);
  return n < 0 ? 100 : 0;
}

}  // namespace os

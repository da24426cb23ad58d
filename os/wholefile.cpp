// Small files read whole, and the root-only rule (see wholefile.h).
#include "os/wholefile.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "os/internal.h"

namespace os {

std::string read_whole_file(const std::string& path, size_t max, std::string& text) {
  text.clear();
  if (internal::seam_fails(Op::Open)) return std::strerror(EACCES);
  // Non-blocking: a pipe under the name must not hold the reader up at the open.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return std::strerror(errno);
  struct stat st;
  std::string why;
  if (::fstat(fd, &st) != 0) {
    why = std::strerror(errno);
  } else if (!S_ISREG(st.st_mode)) {
    why = "is not a regular file";
  } else {
    // Sized by what fstat saw, one byte more to see the end (a session reads its lock list at
    // each id typed: a buffer of the largest size allowed would add its pages to its memory);
    // grown while the file grows, up to one byte past max, which tells a file too large.
    const size_t seen = static_cast<size_t>(st.st_size);
    text.resize((seen < max ? seen : max) + 1);
    size_t got = 0;
    while (got < text.size()) {
      if (internal::seam_fails(Op::Read)) {
        why = std::strerror(EIO);
        break;
      }
      const ssize_t n = ::read(fd, &text[got], text.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        why = std::strerror(errno);
        break;
      }
      if (n == 0) break;
      got += static_cast<size_t>(n);
      if (got == text.size() && got <= max) text.resize(std::min(max + 1, 2 * got));
    }
    text.resize(got);
    if (why.empty() && got > max) why = "is larger than " + std::to_string(max) + " bytes";
  }
  ::close(fd);
  if (!why.empty()) text.clear();
  return why;
}

namespace {

// The one part of a path: owned by root and writable by nobody else (a link's own bits mean
// nothing; its owner and its directory do).
std::string part_fault(const std::string& part, const struct stat& st) {
  if (st.st_uid != 0) return part + " is not owned by root";
  if (!S_ISLNK(st.st_mode) && (st.st_mode & (S_IWGRP | S_IWOTH)))
    return part + " is writable by others than root";
  return "";
}

// Every prefix of the absolute path, the path itself last, each as lstat(2) sees it. A sticky
// directory of root's on the way (/tmp) is no fault: there nobody but the entry's owner may
// rename or remove it, and the entry itself must be root's.
std::string parts_fault(const std::string& path) {
  for (size_t at = 0; at != std::string::npos;) {
    const size_t slash = path.find('/', at + 1);
    const std::string part = slash == std::string::npos ? path : path.substr(0, slash);
    at = slash;
    if (part.empty()) continue;
    struct stat st;
    if (::lstat(part.c_str(), &st) != 0) return part + ": " + std::strerror(errno);
    if (slash != std::string::npos && S_ISDIR(st.st_mode) && st.st_uid == 0 && (st.st_mode & S_ISVTX)) continue;
    const std::string fault = part_fault(part, st);
    if (!fault.empty()) return fault;
  }
  return "";
}

}  // namespace

std::string root_only(const std::string& path) {
  if (path.empty() || path[0] != '/') return path + " is not an absolute path";
  struct stat root;
  if (::lstat("/", &root) != 0) return std::string("/: ") + std::strerror(errno);
  std::string fault = part_fault("/", root);
  if (fault.empty()) fault = parts_fault(path);
  if (!fault.empty()) return fault;
  // Where the links lead: the resolved path, part by part.
  char buf[PATH_MAX];
  if (!::realpath(path.c_str(), buf)) return path + ": " + std::strerror(errno);
  const std::string real = buf;
  return real == path ? std::string() : parts_fault(real);
}

}  // namespace os

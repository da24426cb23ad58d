// The terminal device: its name.
#include <limits.h>
#include <unistd.h>

#include "os/os.h"

namespace os {

std::string terminal_name(int fd) {
  char buf[PATH_MAX];
  if (::ttyname_r(fd, buf, sizeof buf) != 0) return std::string();
  return buf;
}

}  // namespace os

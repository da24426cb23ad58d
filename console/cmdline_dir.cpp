// The working directory a maintenance program is given on its command line.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "console/cmdline.h"
#include "console/os.h"

namespace cmdline {

void enter_directory(const std::string& program, const std::string& dir) {
  if (dir.empty()) return;
  if (::chdir(dir.c_str()) != 0) {
    std::fprintf(stderr, "%s: %s: %s\n", program.c_str(), dir.c_str(), std::strerror(errno));
    std::exit(os::kExitNoFile);
  }
}

}  // namespace cmdline

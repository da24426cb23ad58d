// The working directory of the maintenance programs (see workdir.h).
#include <cstdio>
#include <cstdlib>

#include "console/workdir.h"
#include "os/os.h"

namespace cmdline {

void enter_directory(const std::string& program, const std::string& dir) {
  if (dir.empty()) return;
  const std::string why = os::change_dir(dir);
  if (!why.empty()) {
    std::fprintf(stderr, "%s: %s: %s\n", program.c_str(), dir.c_str(), why.c_str());
    std::exit(os::kExitNoFile);
  }
}

std::string directory_line(int width) {
  std::string dir = os::working_dir();
  if (dir.empty()) dir = "?";
  const std::string label = "Directory: ";
  const int room = width - static_cast<int>(label.size());
  // At width 20 the label leaves room for 9, so a 15-character path becomes "..." and its last 6.
  // With room for 3 or fewer the path stays whole and the substr below cuts the end instead; width
  // 0 or less gives an empty line.
  if (room > 3 && static_cast<int>(dir.size()) > room) dir = "..." + dir.substr(dir.size() - (room - 3));
  return (label + dir).substr(0, static_cast<size_t>(width > 0 ? width : 0));
}

}  // namespace cmdline

// The soundness rule of the sessions' runtime directory.
#include "toolkit/rundir.h"

namespace rundir {

std::string fault(const os::PathInfo& dir) {
  if (!dir.directory) return "is not a directory";
  if (dir.uid != 0) return "is not owned by root";
  if (!(dir.mode & os::kSticky)) return "lacks the sticky bit (mode 3773 is right)";
  if (dir.mode & 04) return "may be listed by every account (mode 3773 is right)";
  return "";
}

}  // namespace rundir

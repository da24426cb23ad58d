// The warning of root at work in another account's directory, the refusal of a bad argument
// and the wording of error codes, for every menuctl command.
#include <cstdio>

#include "keyed/keyed.h"
#include "menuctl/menuctl.h"
#include "os/os.h"

namespace menuctl {

void WarnRootInOthersDir(const std::string& dir) {
  const std::string owner = os::other_owner_of_dir_as_root(dir);
  if (!owner.empty())
    std::fprintf(stderr,
                 "menuctl: warning: run as root in a directory that belongs to %s; the files it makes here "
                 "belong to root: run menuctl as %s\n",
                 owner.c_str(), owner.c_str());
}

int BadArgument(const std::string& why) {
  std::fprintf(stderr, "menuctl: %s (see menuctl --help)\n", why.c_str());
  return kBadArgs;
}

std::string ErrorName(int code) {
  const std::string text = ErrorText(code);
  return "error " + std::to_string(code) + (text.empty() ? "" : ": " + text);
}

}  // namespace menuctl

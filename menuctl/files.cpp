// Whole-file reading and the wording of error codes, for every menuctl command.
#include <fstream>
#include <sstream>

#include "keyed/keyed.h"
#include "menuctl/menuctl.h"

namespace menuctl {

bool ReadWholeFile(const std::string& name, std::string& out) {
  std::ifstream in(name, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  if (in.bad()) return false;
  out = s.str();
  return true;
}

std::string ErrorName(int code) {
  const std::string text = ErrorText(code);
  return "error " + std::to_string(code) + (text.empty() ? "" : ": " + text);
}

}  // namespace menuctl

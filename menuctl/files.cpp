// Whole-file reading and the wording of error codes, for every menuctl command.
#include <cstdio>

#include "keyed/keyed.h"
#include "menuctl/menuctl.h"

namespace menuctl {

bool ReadWholeFile(const std::string& name, std::string& out) {
  // Straight into the string: a stream's buffer would hold a large file twice.
  std::FILE* f = std::fopen(name.c_str(), "rb");
  if (f == nullptr) return false;
  out.clear();
  char buf[65536];
  size_t n = 0;
  if (std::fseek(f, 0, SEEK_END) == 0) {
    const long size = std::ftell(f);
    if (size > 0) out.reserve(static_cast<size_t>(size));
    std::rewind(f);
  }
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  const bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

std::string ErrorName(int code) {
  const std::string text = ErrorText(code);
  return "error " + std::to_string(code) + (text.empty() ? "" : ": " + text);
}

}  // namespace menuctl

// Name resolution: turns a DOS name (backslashes or slashes, any case) into the Linux path it
// means now, part by part against what the directories hold. Only the file system is consulted;
// no part of a name is ever expanded or handed to anything that interprets it.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <vector>

#include "os/os.h"

namespace os {

namespace {

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool same_ignoring_case(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

// The entry of directory dir (a Linux path, "" = the working directory) that part names whatever
// its case, the first in byte order when several do; empty when none does.
std::string match_entry(const std::string& dir, const std::string& part) {
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return std::string();
  std::vector<std::string> found;
  while (dirent* e = readdir(d)) {
    std::string n = e->d_name;
    if (n == "." || n == "..") continue;
    if (same_ignoring_case(n, part)) found.push_back(n);
  }
  closedir(d);
  if (found.empty()) return std::string();
  return *std::min_element(found.begin(), found.end());
}

}  // namespace

std::string resolve_name(const std::string& dos_name) {
  std::string name = dos_name;
  std::replace(name.begin(), name.end(), '\\', '/');

  std::string out;           // the path resolved so far
  if (!name.empty() && name[0] == '/') out = "/";
  bool resolving = true;     // false once a part matched nothing: the rest cannot exist either
  size_t i = 0;
  while (i < name.size()) {
    size_t j = name.find('/', i);
    if (j == std::string::npos) j = name.size();
    std::string part = name.substr(i, j - i);
    i = j + 1;
    if (part.empty()) continue;  // repeated or trailing separators
    std::string dir = out;
    std::string candidate = dir + part;
    if (resolving && part != "." && part != "..") {
      struct stat st;
      if (lstat(candidate.c_str(), &st) != 0) {
        std::string m = match_entry(dir, part);
        if (m.empty())
          resolving = false;
        else
          candidate = dir + m;
      }
    }
    out = candidate;
    if (j < name.size()) out += '/';
  }
  return out;
}

}  // namespace os

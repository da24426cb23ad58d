// Directories: the current directory as a Linux path, and the search for ordinary files by a
// mask whose last part holds * and ?, matched whatever the case.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "os/os.h"
#include "os/internal.h"

namespace os {

namespace {

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// * matches any run of characters, ? exactly one; letters match whatever their case. Every other
// character, [ and \ included, stands for itself.
bool glob_match(const std::string& pat, const std::string& name) {
  size_t p = 0, n = 0;
  size_t star = std::string::npos, resume = 0;
  while (n < name.size()) {
    if (p < pat.size() && (pat[p] == '?' || lower(pat[p]) == lower(name[n]))) {
      ++p;
      ++n;
    } else if (p < pat.size() && pat[p] == '*') {
      star = p++;
      resume = n;
    } else if (star != std::string::npos) {
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pat.size() && pat[p] == '*') ++p;
  return p == pat.size();
}

// As DOS matches: a mask ending in ".*" also takes names without any extension, so "*.*" is
// every name and "MENU.*" takes "MENU" as well as "MENU.MDF".
bool mask_match(const std::string& mask, const std::string& name) {
  if (glob_match(mask, name)) return true;
  if (mask.size() >= 2 && mask.compare(mask.size() - 2, 2, ".*") == 0 &&
      name.find('.') == std::string::npos)
    return glob_match(mask.substr(0, mask.size() - 2), name);
  return false;
}

}  // namespace

std::string current_dir(int /*drive*/) {
  // Every drive is the working directory: there is only one file tree.
  char buf[PATH_MAX];
  if (!getcwd(buf, sizeof buf)) return ".";
  return buf;
}

int find_first(DirSearch& s, const std::string& mask, std::string& name) {
  s = DirSearch();
  name.clear();
  if (mask.find('\0') != std::string::npos) return 3;
  std::string m = mask;
  for (char& c : m)
    if (c == '\\') c = '/';
  size_t slash = m.rfind('/');
  std::string dir = slash == std::string::npos ? std::string() : m.substr(0, slash + 1);
  std::string pattern = slash == std::string::npos ? m : m.substr(slash + 1);

  // The directory part is resolved like every name; "" is the working directory.
  std::string path = dir.empty() ? std::string() : resolve_name(dir);
  DIR* d = opendir(path.empty() ? "." : path.c_str());
  if (!d) {
    int e = errno;
    return (e == ENOENT || e == ENOTDIR) ? 3 : internal::dos_error(e, internal::Doing::Other);
  }
  std::string prefix = path;
  if (!prefix.empty() && prefix.back() != '/') prefix += '/';
  while (dirent* e = readdir(d)) {
    std::string n = e->d_name;
    if (n.empty() || n[0] == '.') continue;
    if (!mask_match(pattern, n)) continue;
    struct stat st;
    // stat, not lstat: a link to a regular file is an ordinary file too.
    if (::stat((prefix + n).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    s.names.push_back(n);
  }
  closedir(d);
  return find_next(s, name);
}

int find_next(DirSearch& s, std::string& name) {
  if (s.next >= s.names.size()) {
    name.clear();
    return 18;
  }
  name = s.names[s.next++];
  return 0;
}

}  // namespace os

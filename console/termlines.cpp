// The line-drawing sets terminals give (see termlines.h).
#include "console/termlines.h"

#include <cstring>

namespace con {

bool LineSet::any() const {
  for (char c : set)
    if (c) return true;
  return false;
}

LineSet line_set_from(const char* acsc, bool shift) {
  LineSet ls;
  ls.shift = shift;
  // acsc: pairs of (the VT100 name, the character the terminal's set shows it by).
  for (size_t i = 0; acsc[i] && acsc[i + 1]; i += 2) {
    const char* name = std::strchr(kLineNames, acsc[i]);
    const char shown = acsc[i + 1];
    if (name && shown >= 0x5f && shown <= 0x7e) ls.set[name - kLineNames] = shown;
  }
  return ls;
}

bool known_line_set(const char* term, LineSet& ls) {
  static constexpr struct {
    const char* prefix;
    const char* acsc;  // nullptr: none used
    bool shift;
  } kKnown[] = {
      {"xterm", "``aaffggiijjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~", false},
      {"tmux", "++,,--..00``aaffgghhiijjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~", true},
      {"screen", "++,,--..00``aaffgghhiijjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~", true},
      {"linux", nullptr, false},
  };
  for (const auto& k : kKnown) {
    if (std::strncmp(term, k.prefix, std::strlen(k.prefix)) != 0) continue;
    ls = k.acsc ? line_set_from(k.acsc, k.shift) : LineSet{};
    return true;
  }
  return false;
}

}  // namespace con

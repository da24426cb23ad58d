// menushell's configuration, /etc/menushell.conf: what a menu account's log-in starts.
//
//   directory = "/srv/menus"   the menu directory (absolute)
//   menu = "MAIN"              the first menu, a name in that directory
//   login = "typed"            "typed" (an id from the user dictionary), "account" (the account's
//                              name is the id) or "groups" (the account's name, the level from
//                              its groups named level_groups + N)
//   level_groups = "menu-level-"   with login = "groups" only
//   idle_timeout = 15          minutes without a key that end the session (0: off)
//   escape_delay = 25          milliseconds to wait for the rest of an escape sequence (10..2000)
//   locale = "C.UTF-8"         LANG of the session (else the terminal's own locale variables)
//   containment = true         false: started programs may start shells
//   trust = ["/usr/bin/make"]  programs that may start shells all the same
//   curtain = true             false: a chosen program starts at once, without the curtain
//   [[section]]                one per group, in order; the first whose group holds the account
//   group = "clerks"           wins; a section without a group (the default) comes last
//
// The top-level keys apply to every section, which may set any of them again. A file without
// sections is one default section. Every key is optional but directory and menu.
#pragma once

#include <string>
#include <vector>

namespace shellconf {

enum class Login { Typed, Account, Groups };

// The settings of one section, the top-level ones filled in.
struct Section {
  std::string group;  // empty: everyone (the default section)
  int line = 0;       // where it starts in the file
  std::string directory, menu;
  Login login = Login::Typed;
  std::string level_groups;
  std::string idle_timeout;  // decimal minutes as menuexec takes them; empty: not given
  int escape_delay = 0;      // 0: not given
  std::string locale;        // empty: the terminal's locale variables
  bool containment = true;
  std::vector<std::string> trust;
  bool curtain = true;
};

struct Config {
  std::vector<Section> sections;  // in file order
};

// Parses the text of the file named source. False with one "SOURCE:LINE: reason" in errors for
// each fault found (a syntax error stops at the first); config is then of no use.
bool parse(const std::string& text, const std::string& source, Config& config,
           std::vector<std::string>& errors);

// Reads and parses the file; an unreadable file is one error "FILE: reason".
bool load(const std::string& path, Config& config, std::vector<std::string>& errors);

// The first section for an account in these groups (by name); null when none fits.
const Section* pick(const Config& config, const std::vector<std::string>& groups);

// menuexec's options for the section, then "--" and the menu.
std::vector<std::string> executor_args(const Section& s);

}  // namespace shellconf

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
//   uncontained = ["/srv/menus/PRINT.BAT"]  item programs run without containment
//   record = true              every program started from a menu is recorded
//   record_keep_days = 90      at the top only: recordings older than that are removed
//   [[section]]                one per group or account, in order; the first that fits the
//   group = "clerks"           account wins: the group holds it, user names it (both, when both
//   user = "jdoe"              are given); a section without either (the default) comes last
//
// The top-level keys apply to every section, which may set any of them again. A file without
// sections is one default section. Every key is optional but directory and menu. Drop-in files
// (/etc/menushell.d/*.conf, in name order) follow the main file: their sections come after its
// sections, with the main file's top-level keys under their own.
#pragma once

#include <string>
#include <vector>

namespace shellconf {

enum class Login { Typed, Account, Groups };

// The settings of one section, the top-level ones filled in.
struct Section {
  std::string group;  // empty: any group
  std::string user;   // empty: any account; both empty: everyone (the default section)
  std::string source; // the file it is in
  int line = 0;       // where it starts in the file
  std::string directory, menu;
  Login login = Login::Typed;
  std::string level_groups;
  std::string idle_timeout;  // decimal minutes as menuexec takes them; empty: not given
  int escape_delay = 0;      // 0: not given
  std::string locale;        // empty: the terminal's locale variables
  bool containment = true;
  std::vector<std::string> trust;
  std::vector<std::string> uncontained;  // item programs run without containment
  bool record = false;
  bool curtain = true;
};

struct Config {
  std::vector<Section> sections;  // in file order
  int record_keep_days = 0;       // 0: recordings are kept
};

// The largest file read: anything bigger (or a pipe, a device) is refused, never waited on.
constexpr size_t kMaxFileBytes = 1 << 20;

// Parses the text of the file named source. False with one "SOURCE:LINE: reason" in errors for
// each fault found (a syntax error stops at the first); config is then of no use.
bool parse(const std::string& text, const std::string& source, Config& config,
           std::vector<std::string>& errors);

// Reads and parses the file; an unreadable file is one error "FILE: reason".
bool load(const std::string& path, Config& config, std::vector<std::string>& errors);

// The configuration a log-in uses: the file at path and the drop-in files *.conf of dropins
// (which may be missing), each read only when root alone can change it (os/wholefile.h) and
// faulted "FILE: reason" otherwise.
bool load_installed(const std::string& path, const std::string& dropins, Config& config,
                    std::vector<std::string>& errors);

// The first section for the account name in these groups (by name); null when none fits.
const Section* pick(const Config& config, const std::string& account, const std::vector<std::string>& groups);
const Section* pick(const Config& config, const std::vector<std::string>& groups);

// Every setting of the section as "key value" lines, in the order of the keys.
std::vector<std::string> settings(const Section& s);

// menuexec's options for the section, then "--" and the menu.
std::vector<std::string> executor_args(const Section& s);

}  // namespace shellconf

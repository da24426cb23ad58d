// Reading /etc/menushell.conf and its drop-in files (the keys are listed in config.h). A fault
// anywhere makes the whole configuration of no use: a log-in never starts with half of the
// administrator's settings.
#include "menushell/config.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>
#include <utility>

#include <toml++/toml.h>

#include "os/entries.h"
#include "os/wholefile.h"

namespace shellconf {

namespace {

const char* const kKeys[] = {"directory",    "menu",   "login",       "level_groups", "idle_timeout",
                             "escape_delay", "locale", "containment", "trust",
                             "uncontained",  "record",       "curtain"};

// Letters, digits and a few marks: what a locale name or a group prefix holds, and nothing a
// path or a shell could make more of.
bool plain_name(const std::string& s, const char* marks) {
  // Empty never passes, so an empty string in a Section keeps its one meaning, "not given": a
  // section cannot write level_groups = "" to clear the prefix it got from the top-level keys.
  if (s.empty() || s.size() > 64) return false;
  // The bytes are taken as unsigned because std::isalnum is undefined for negative values, which a
  // plain char can give for bytes above 127.
  for (unsigned char c : s)
    if (!std::isalnum(c) && !std::strchr(marks, c)) return false;
  return true;
}

// A name of the system's group or user database as a section names it: anything those hold
// ("domain users", "menu@corp.example", "host$") but the separators of their files and control
// bytes.
bool database_name(const std::string& s) {
  if (s.empty() || s.size() > 256) return false;
  // With unsigned bytes, the parts of a UTF-8 character (128 and up) pass; as signed chars they
  // would be below ' ' and count as control bytes.
  for (unsigned char c : s)
    if (c < ' ' || c == 127 || c == ':' || c == ',') return false;
  return true;
}

// Turns TOML nodes into Section fields. Faults are collected in errors, not thrown, and reading
// goes on, so one run can report several; callers learn of them only by comparing the length of
// errors before and after. Both members are references and must outlive the reader.
struct Reader {
  const std::string& source;
  std::vector<std::string>& errors;

  void fail(const toml::source_region& where, const std::string& why) {
    errors.push_back(source + ":" + std::to_string(where.begin.line) + ": " + why);
  }

  // On a wrong type the fault is recorded here and out is left as it was, so callers just return.
  bool string(const toml::node& n, const char* key, std::string& out) {
    const auto* s = n.as_string();
    if (!s) {
      fail(n.source(), std::string("\"") + key + "\" must be a string");
      return false;
    }
    out = s->get();
    return true;
  }

  // A list of absolute paths, into out.
  void paths(const toml::node& n, const char* key, const char* example, const char* what,
             std::vector<std::string>& out) {
    const auto* a = n.as_array();
    if (!a) return fail(n.source(), std::string("\"") + key + "\" must be a list of " + example);
    // The list replaces what the section inherited, it does not add to it: with a top-level trust
    // of two programs, a section's trust = ["/bin/x"] leaves one, and trust = [] leaves none. A
    // fault further on leaves the list part filled, which does no harm as the recorded fault voids
    // the configuration.
    out.clear();
    for (const toml::node& p : *a) {
      const auto* path = p.as_string();
      if (!path || path->get().empty() || path->get()[0] != '/')
        return fail(p.source(), std::string("\"") + key + "\" holds the absolute paths of " + what);
      out.push_back(path->get());
    }
  }

  // One key of a table, into s; unknown keys and wrong values are faults.
  void key(const std::string& k, const toml::node& n, Section& s) {
    std::string v;
    if (k == "directory") {
      if (!string(n, "directory", v)) return;
      if (v.empty() || v[0] != '/' || v.find('\0') != std::string::npos)
        return fail(n.source(), "\"directory\" must be an absolute path");
      s.directory = v;
    } else if (k == "menu") {
      if (!string(n, "menu", v)) return;
      if (v.empty() || v.size() > 40 || v.find_first_of("/\\") != std::string::npos ||
          !plain_name(v, "._-$#@!%&()"))
        return fail(n.source(), "\"menu\" must be the name of a menu in the directory, such as \"MAIN\"");
      s.menu = v;
    } else if (k == "login") {
      if (!string(n, "login", v)) return;
      if (v == "typed") s.login = Login::Typed;
      else if (v == "account") s.login = Login::Account;
      else if (v == "groups") s.login = Login::Groups;
      else return fail(n.source(), "\"login\" must be \"typed\", \"account\" or \"groups\"");
    } else if (k == "level_groups") {
      if (!string(n, "level_groups", v)) return;
      if (!plain_name(v, "._-")) return fail(n.source(), "\"level_groups\" must be a group name prefix");
      s.level_groups = v;
    } else if (k == "idle_timeout") {
      // Stays -1 for a node that is neither integer nor float, so a wrong type falls to the same
      // range fault as a negative number.
      double m = -1;
      if (const auto* i = n.as_integer()) m = static_cast<double>(i->get());
      if (const auto* f = n.as_floating_point()) m = f->get();
      // TOML has inf and nan. The isfinite test is needed for nan, as both comparisons with it are
      // false and would let it through.
      if (!std::isfinite(m) || m < 0 || m > 35000)
        return fail(n.source(), "\"idle_timeout\" must be minutes from 0 (off) to 35000");
      char buf[32];
      std::snprintf(buf, sizeof buf, "%.3f", m);
      v = buf;
      // Trailing zeros go first, then a bare point: 15 is "15.000", then "15.", then "15"; 2.5
      // ends as "2.5". The point stops the erasing, so 10 keeps its own zero. 0 becomes "0", which
      // is not empty and so still reaches menuexec as an option.
      v.erase(v.find_last_not_of('0') + 1);
      if (v.back() == '.') v.pop_back();
      s.idle_timeout = v;
    } else if (k == "escape_delay") {
      const auto* i = n.as_integer();
      // The range is checked on TOML's 64-bit value, before the cast to int could cut it. As 10 is
      // the least allowed, 0 stays free to mean "not given".
      if (!i || i->get() < 10 || i->get() > 2000)
        return fail(n.source(), "\"escape_delay\" must be milliseconds from 10 to 2000");
      s.escape_delay = static_cast<int>(i->get());
    } else if (k == "locale") {
      if (!string(n, "locale", v)) return;
      if (!plain_name(v, "._-@")) return fail(n.source(), "\"locale\" must be a locale name such as \"C.UTF-8\"");
      s.locale = v;
    } else if (k == "containment") {
      const auto* b = n.as_boolean();
      if (!b) return fail(n.source(), "\"containment\" must be true or false");
      s.containment = b->get();
    } else if (k == "curtain") {
      const auto* b = n.as_boolean();
      if (!b) return fail(n.source(), "\"curtain\" must be true or false");
      s.curtain = b->get();
    } else if (k == "record") {
      const auto* b = n.as_boolean();
      if (!b) return fail(n.source(), "\"record\" must be true or false");
      s.record = b->get();
    } else if (k == "trust") {
      paths(n, "trust", "programs: [\"/usr/bin/make\"]", "programs", s.trust);
    } else if (k == "uncontained") {
      paths(n, "uncontained", "item programs: [\"/srv/menus/PRINT.BAT\"]", "item programs", s.uncontained);
    } else {
      fail(n.source(), "unknown key \"" + k + "\"");
    }
  }

  // Checks that hold only once a section is whole.
  void finish(const toml::source_region& where, const Section& s) {
    if (s.directory.empty()) fail(where, "\"directory\" is missing");
    if (s.menu.empty()) fail(where, "\"menu\" is missing");
    if (s.login == Login::Groups && s.level_groups.empty())
      fail(where, "login = \"groups\" needs \"level_groups\", the prefix of the level groups");
    if (s.login != Login::Groups && !s.level_groups.empty())
      fail(where, "\"level_groups\" is only for login = \"groups\"");
  }
};

}  // namespace

namespace {

// The sections of one file, after those already in config, with base's settings under the
// file's top-level keys; its top-level settings into top, and whether it has [[section]]
// tables into sectioned. False on a syntax error (nothing more is read of it).
bool parse_into(const std::string& text, const std::string& source, const Section& base, Config& config,
                std::vector<std::string>& errors, Section& top, bool& sectioned) {
  // Returning true means only that the file was read to its end: wrong values and unknown keys are
  // in errors all the same, so callers must look at its length too.
  toml::table doc;
  try {
    doc = toml::parse(text, source);
  } catch (const toml::parse_error& e) {
    errors.push_back(source + ":" + std::to_string(e.source().begin.line) + ": " +
                     std::string(e.description()));
    return false;
  }
  Reader rd{source, errors};
  top = base;
  // base carries the main file's source and line; they are set anew so that faults and --check
  // name this file.
  top.source = source;
  top.line = 1;
  const toml::array* list = nullptr;
  for (const auto& [k, v] : doc) {
    const std::string key(k.str());
    if (key == "section") {
      // The tables are only remembered here and read after the loop. Sections copy top, and the
      // loop need not meet the keys in file order, so top is complete only once the loop has
      // ended.
      list = v.as_array();
      if (!list || !list->is_array_of_tables()) {
        rd.fail(v.source(), "\"section\" must be tables: [[section]]");
        return false;
      }
    } else if (key == "group" || key == "user") {
      rd.fail(v.source(), "\"" + key + "\" belongs in a [[section]]");
    } else if (key == "record_keep_days") {
      // The recorder reads it there itself (menuexec/recorder.cpp), never from its caller.
      const auto* i = v.as_integer();
      // config is shared by all files of a load, so a later drop-in's value replaces an earlier
      // one. The lower bound of 1 keeps 0 for "recordings are kept".
      if (!i || i->get() < 1 || i->get() > 36500)
        rd.fail(v.source(), "\"record_keep_days\" must be days from 1 to 36500");
      else config.record_keep_days = static_cast<int>(i->get());
    } else {
      rd.key(key, v, top);
    }
  }
  sectioned = list && !list->empty();
  // Without [[section]] tables the top-level settings are themselves a section, for everyone,
  // since group and user are refused at the top. This holds for a drop-in too, which may then get
  // its directory and menu from base.
  if (!sectioned) {
    rd.finish(doc.source(), top);
    config.sections.push_back(top);
    return true;
  }
  for (const toml::node& n : *list) {
    // as_table() cannot be null here: the loop above returned unless every element was a table.
    const toml::table& t = *n.as_table();
    Section s = top;
    s.line = static_cast<int>(t.source().begin.line);
    for (const auto& [k, v] : t) {
      const std::string key(k.str());
      if (key == "record_keep_days") {
        rd.fail(v.source(), "\"record_keep_days\" belongs at the top of the file, before the sections");
      } else if (key == "group" || key == "user") {
        std::string name;
        if (!rd.string(v, key.c_str(), name)) continue;
        // An empty name is a fault as well; if it were let through, group = "" would turn the
        // section into the one for everyone.
        if (!database_name(name)) rd.fail(v.source(), "\"" + key + "\" must be the name of a " + key);
        (key == "group" ? s.group : s.user) = name;
      } else {
        rd.key(key, v, s);
      }
    }
    rd.finish(t.source(), s);
    config.sections.push_back(s);
  }
  return true;
}

// The checks over every section of every file: each group and account has one section, and the
// one for everyone comes last. One pass with a set: 20,000 sections take no noticeable time.
void check_order(const Config& config, std::vector<std::string>& errors) {
  // Keyed by the pair, so user "jdoe" alone and user "jdoe" with group "clerks" are two different
  // sections and both may stand.
  std::set<std::pair<std::string, std::string>> seen;
  for (size_t i = 0; i < config.sections.size(); ++i) {
    const Section& s = config.sections[i];
    const std::string where = s.source + ":" + std::to_string(s.line) + ": ";
    // pick() takes the first section that fits, so one for everyone would hide all that follow it.
    // Of two such sections the earlier is faulted here, which is why they need no entry in seen.
    if (s.group.empty() && s.user.empty()) {
      if (i + 1 != config.sections.size())
        errors.push_back(where + "the section for everyone (without \"group\" or \"user\") must be the last one");
      continue;
    }
    if (!seen.insert({s.group, s.user}).second)
      errors.push_back(where + (s.user.empty() ? "group \"" + s.group + "\"" : "user \"" + s.user + "\"") +
                       " has a section above already");
  }
}

}  // namespace

bool parse(const std::string& text, const std::string& source, Config& config,
           std::vector<std::string>& errors) {
  config = Config();
  // errors may come in with the caller's older entries; only those added from here on decide the
  // result.
  const size_t before = errors.size();
  Section top;
  bool sectioned = false;
  // The order is checked even when single values were faulty, so those faults are reported
  // together; only when parse_into gave up is the list of sections too incomplete to judge.
  if (parse_into(text, source, Section(), config, errors, top, sectioned)) check_order(config, errors);
  return errors.size() == before;
}

bool load(const std::string& path, Config& config, std::vector<std::string>& errors) {
  std::string text;
  // An empty result means the text was read. Unlike load_installed(), this asks nothing about who
  // can change the file, and on a read fault config keeps what it held before.
  const std::string why = os::read_whole_file(path, kMaxFileBytes, text);
  if (!why.empty()) {
    errors.push_back(path + ": " + why);
    return false;
  }
  return parse(text, path, config, errors);
}

bool load_installed(const std::string& path, const std::string& dropins, Config& config,
                    std::vector<std::string>& errors) {
  config = Config();
  const size_t before = errors.size();
  std::vector<std::string> files = {path};
  os::HeldDir d;
  std::string why;
  const int held = os::hold_dir(dropins, d, &why);
  std::vector<std::string> names;
  if (held == 0 && !os::list_entries(d, names, why)) errors.push_back(dropins + ": " + why);
  os::release_dir(d);
  // 2 is let pass without a fault: the drop-in directory may be missing, and names is then empty.
  if (held != 0 && held != 2) errors.push_back(dropins + ": " + why);
  // Sections are tried in file order, so the names need a fixed one. It goes by bytes: "10-a.conf"
  // comes before "9-b.conf".
  std::sort(names.begin(), names.end());
  // Takes "50-clerks.conf" but not "50-clerks.conf.bak", a hidden file or a bare ".conf".
  for (const std::string& n : names)
    if (n.size() > 5 && n[0] != '.' && n.compare(n.size() - 5, 5, ".conf") == 0) files.push_back(dropins + "/" + n);
  // The main file's top-level keys stand under every drop-in file's.
  Section base;
  // True when the main file has no sections and so gave exactly one, at index 0. The rotation
  // below relies on that: main, clerks, jdoe becomes clerks, jdoe, main.
  bool implicit = false;
  // Index 0 is the main file. The condition also ends the loop after a file that parsed but held
  // faults, and keeps it from starting when the drop-in directory could not be read.
  for (size_t i = 0; i < files.size() && errors.size() == before; ++i) {
    const std::string fault = os::root_only(files[i]);
    if (!fault.empty()) {
      errors.push_back(files[i] + ": not used: " + fault);
      break;
    }
    std::string text;
    why = os::read_whole_file(files[i], kMaxFileBytes, text);
    if (!why.empty()) {
      errors.push_back(files[i] + ": " + why);
      break;
    }
    Section top;
    bool sectioned = false;
    if (!parse_into(text, files[i], base, config, errors, top, sectioned)) break;
    // Only the main file's settings become the base; a drop-in's top-level keys hold for its own
    // sections and do not leak into the next file.
    if (i == 0) {
      base = top;
      implicit = !sectioned;
    }
  }
  // A main file without sections is the section for everyone: it comes after the drop-ins'.
  if (implicit && config.sections.size() > 1)
    std::rotate(config.sections.begin(), config.sections.begin() + 1, config.sections.end());
  // Must follow the rotation, or the main file's section for everyone would be faulted for not
  // being last. After an earlier fault it is left out, since sections of files not read would be
  // missing from the order.
  if (errors.size() == before) check_order(config, errors);
  return errors.size() == before;
}

// A section with both user and group needs both to fit; an empty field fits anything. The pointer
// leads into config.sections, so config must outlive it and its sections must not change
// meanwhile.
const Section* pick(const Config& config, const std::string& account, const std::vector<std::string>& groups) {
  for (const Section& s : config.sections) {
    if (!s.user.empty() && s.user != account) continue;
    if (s.group.empty() || std::find(groups.begin(), groups.end(), s.group) != groups.end()) return &s;
  }
  return nullptr;
}

// With an empty account name, a section that names a user never fits, so only group sections and
// the one for everyone can be picked.
const Section* pick(const Config& config, const std::vector<std::string>& groups) { return pick(config, "", groups); }

std::vector<std::string> settings(const Section& s) {
  // Indexed by the value of Login, so the names must stay in the order of that enum.
  static const char* const kLogins[] = {"typed", "account", "groups"};
  std::string trust = "[";
  // A length above 1 means a path already follows the "[", so a comma is due: two paths give
  // ["/a", "/b"], none gives [].
  for (const std::string& p : s.trust) trust += (trust.size() > 1 ? ", \"" : "\"") + p + "\"";
  trust += "]";
  return {"directory " + s.directory,
          "menu " + s.menu,
          std::string("login ") + kLogins[static_cast<int>(s.login)],
          "level_groups " + (s.level_groups.empty() ? "-" : s.level_groups),
          "idle_timeout " + (s.idle_timeout.empty() ? "-" : s.idle_timeout),
          "escape_delay " + (s.escape_delay ? std::to_string(s.escape_delay) : "-"),
          "locale " + (s.locale.empty() ? "-" : s.locale),
          std::string("containment ") + (s.containment ? "true" : "false"),
          "trust " + trust};
}

// Only what differs from the defaults in Section becomes an option, so a change of a default there
// changes what an absent option stands for here. Directory and locale are not passed: main()
// enters the one and puts the other into the environment as LANG. main() also puts the program
// name in front.
std::vector<std::string> executor_args(const Section& s) {
  std::vector<std::string> a;
  if (s.login != Login::Typed) a.push_back("--account-login");
  if (s.login == Login::Groups) a.insert(a.end(), {"--level-groups", s.level_groups});
  if (!s.idle_timeout.empty()) a.insert(a.end(), {"--idle-timeout", s.idle_timeout});
  if (s.escape_delay) a.insert(a.end(), {"--escape-delay", std::to_string(s.escape_delay)});
  if (!s.containment) a.push_back("--no-containment");
  if (!s.curtain) a.push_back("--no-curtain");
  if (s.record) a.push_back("--record");
  for (const std::string& p : s.trust) a.insert(a.end(), {"--trust", p});
  for (const std::string& p : s.uncontained) a.insert(a.end(), {"--uncontained", p});
  // The "--" must come last before the menu: a menu name may begin with "-", as key() allows that
  // mark, and would otherwise read as an option.
  a.insert(a.end(), {"--", s.menu});
  return a;
}

}  // namespace shellconf

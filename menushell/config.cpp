// Reading /etc/menushell.conf (the keys are listed in config.h). A fault anywhere makes the
// whole file of no use: a log-in never starts with half of the administrator's settings.
#include "menushell/config.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include <toml++/toml.h>

namespace shellconf {

namespace {

const char* const kKeys[] = {"directory",    "menu",   "login",       "level_groups", "idle_timeout",
                             "escape_delay", "locale", "containment", "trust",
                             "curtain"};

// Letters, digits and a few marks: what a locale name or a group prefix holds, and nothing a
// path or a shell could make more of.
bool plain_name(const std::string& s, const char* marks) {
  if (s.empty() || s.size() > 64) return false;
  for (unsigned char c : s)
    if (!std::isalnum(c) && !std::strchr(marks, c)) return false;
  return true;
}

struct Reader {
  const std::string& source;
  std::vector<std::string>& errors;

  void fail(const toml::source_region& where, const std::string& why) {
    errors.push_back(source + ":" + std::to_string(where.begin.line) + ": " + why);
  }

  bool string(const toml::node& n, const char* key, std::string& out) {
    const auto* s = n.as_string();
    if (!s) {
      fail(n.source(), std::string("\"") + key + "\" must be a string");
      return false;
    }
    out = s->get();
    return true;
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
      double m = -1;
      if (const auto* i = n.as_integer()) m = static_cast<double>(i->get());
      if (const auto* f = n.as_floating_point()) m = f->get();
      if (!std::isfinite(m) || m < 0 || m > 35000)
        return fail(n.source(), "\"idle_timeout\" must be minutes from 0 (off) to 35000");
      char buf[32];
      std::snprintf(buf, sizeof buf, "%.3f", m);
      v = buf;
      v.erase(v.find_last_not_of('0') + 1);
      if (v.back() == '.') v.pop_back();
      s.idle_timeout = v;
    } else if (k == "escape_delay") {
      const auto* i = n.as_integer();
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
    } else if (k == "trust") {
      const auto* a = n.as_array();
      if (!a) return fail(n.source(), "\"trust\" must be a list of programs: [\"/usr/bin/make\"]");
      s.trust.clear();
      for (const toml::node& p : *a) {
        const auto* path = p.as_string();
        if (!path || path->get().empty() || path->get()[0] != '/')
          return fail(p.source(), "\"trust\" holds the absolute paths of programs");
        s.trust.push_back(path->get());
      }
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

bool parse(const std::string& text, const std::string& source, Config& config,
           std::vector<std::string>& errors) {
  config = Config();
  const size_t before = errors.size();
  toml::table doc;
  try {
    doc = toml::parse(text, source);
  } catch (const toml::parse_error& e) {
    errors.push_back(source + ":" + std::to_string(e.source().begin.line) + ": " +
                     std::string(e.description()));
    return false;
  }
  Reader rd{source, errors};
  Section top;
  top.line = 1;
  const toml::array* list = nullptr;
  for (const auto& [k, v] : doc) {
    const std::string key(k.str());
    if (key == "section") {
      list = v.as_array();
      if (!list || !list->is_array_of_tables()) {
        rd.fail(v.source(), "\"section\" must be tables: [[section]]");
        return false;
      }
    } else if (key == "group") {
      rd.fail(v.source(), "\"group\" belongs in a [[section]]");
    } else {
      rd.key(key, v, top);
    }
  }
  if (!list || list->empty()) {
    rd.finish(doc.source(), top);
    config.sections.push_back(top);
    return errors.size() == before;
  }
  for (size_t i = 0; i < list->size(); ++i) {
    const toml::table& t = *(*list)[i].as_table();
    Section s = top;
    s.line = static_cast<int>(t.source().begin.line);
    bool has_group = false;
    for (const auto& [k, v] : t) {
      const std::string key(k.str());
      if (key == "group") {
        std::string g;
        if (!rd.string(v, "group", g)) continue;
        if (!plain_name(g, "._-")) rd.fail(v.source(), "\"group\" must be the name of a group");
        for (const Section& earlier : config.sections)
          if (earlier.group == g) rd.fail(v.source(), "group \"" + g + "\" has a section above already");
        s.group = g;
        has_group = true;
      } else {
        rd.key(key, v, s);
      }
    }
    if (!has_group && i + 1 != list->size())
      rd.fail(t.source(), "the section for everyone (without \"group\") must be the last one");
    rd.finish(t.source(), s);
    config.sections.push_back(s);
  }
  return errors.size() == before;
}

bool load(const std::string& path, Config& config, std::vector<std::string>& errors) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    errors.push_back(path + ": " + std::strerror(errno));
    return false;
  }
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) {
    errors.push_back(path + ": " + std::strerror(errno));
    return false;
  }
  return parse(text.str(), path, config, errors);
}

const Section* pick(const Config& config, const std::vector<std::string>& groups) {
  for (const Section& s : config.sections) {
    if (s.group.empty()) return &s;
    for (const std::string& g : groups)
      if (g == s.group) return &s;
  }
  return nullptr;
}

std::vector<std::string> executor_args(const Section& s) {
  std::vector<std::string> a;
  if (s.login != Login::Typed) a.push_back("--account-login");
  if (s.login == Login::Groups) a.insert(a.end(), {"--level-groups", s.level_groups});
  if (!s.idle_timeout.empty()) a.insert(a.end(), {"--idle-timeout", s.idle_timeout});
  if (s.escape_delay) a.insert(a.end(), {"--escape-delay", std::to_string(s.escape_delay)});
  if (!s.containment) a.push_back("--no-containment");
  if (!s.curtain) a.push_back("--no-curtain");
  for (const std::string& p : s.trust) a.insert(a.end(), {"--trust", p});
  a.insert(a.end(), {"--", s.menu});
  return a;
}

}  // namespace shellconf

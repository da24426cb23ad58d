// The executor's login-shell settings, read from the command line and the environment.
#include "menuexec/settings.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

ExecSettings Settings;

namespace {

[[noreturn]] void bad_usage(const std::string& what) {
  std::fprintf(stderr, "menuexec: %s\n", what.c_str());
  std::exit(2);
}

}  // namespace

bool PARSE_IDLE_MINUTES(const std::string& text, long long& ms) {
  if (text.empty() || text.find_first_not_of("0123456789.") != std::string::npos) return false;
  char* end = nullptr;
  const double minutes = std::strtod(text.c_str(), &end);
  if (!end || *end != '\0' || !std::isfinite(minutes) || minutes < 0) return false;
  // A limit beyond about 24 days is no limit a session would notice: it is kept at that.
  const double v = minutes * 60000.0;
  ms = v > 2e9 ? 2000000000LL : static_cast<long long>(v);
  return true;
}

std::vector<char*> READ_SETTINGS(int argc, char** argv) {
  std::vector<char*> rest;
  if (argc > 0) rest.push_back(argv[0]);
  bool idle_given = false;
  bool options = true;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i] ? argv[i] : "";
    if (!options || a.size() < 2 || a.compare(0, 2, "--") != 0) {
      rest.push_back(argv[i]);
      continue;
    }
    if (a == "--") {
      options = false;
      continue;
    }
    std::string name = a, value;
    const size_t eq = a.find('=');
    const bool inline_value = eq != std::string::npos;
    if (inline_value) {
      name = a.substr(0, eq);
      value = a.substr(eq + 1);
    }
    auto take_value = [&]() {
      if (inline_value) return;
      if (i + 1 >= argc) bad_usage(name + " needs a value");
      value = argv[++i];
    };
    if (name == "--account-login") {
      if (inline_value) bad_usage("--account-login takes no value");
      Settings.AccountLogin = true;
    } else if (name == "--level-groups") {
      take_value();
      if (value.empty()) bad_usage("--level-groups needs a group name prefix");
      Settings.LevelGroups = value;
    } else if (name == "--idle-timeout") {
      take_value();
      if (!PARSE_IDLE_MINUTES(value, Settings.IdleMs))
        bad_usage("--idle-timeout needs a number of minutes, not \"" + value + "\"");
      idle_given = true;
    } else {
      bad_usage("unknown option " + name);
    }
  }
  if (!Settings.LevelGroups.empty() && !Settings.AccountLogin)
    bad_usage("--level-groups needs --account-login");
  // Like the shell's TMOUT: a value that is not a number is not a limit.
  const char* env = std::getenv("MENU_TMOUT");
  long long ms = 0;
  if (!idle_given && env && PARSE_IDLE_MINUTES(env, ms)) Settings.IdleMs = ms;
  rest.push_back(nullptr);
  return rest;
}

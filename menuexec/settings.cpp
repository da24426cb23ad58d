// The executor's command line and login-shell settings, read from the arguments and the
// environment. The executor parses its few options itself: an option library would bring the
// C++ streams and their locale set-up into every session, a cost paid in memory by each user.
#include "menuexec/settings.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "console/version.h"
#include "os/contain.h"

ExecSettings Settings;

namespace {

// A refused argument: one line, as every program of the system gives it, and exit code 2.
[[noreturn]] void bad_usage(const std::string& what) {
  std::fprintf(stderr, "menuexec: %s (see menuexec --help)\n", what.c_str());
  std::exit(2);
}

// -h/--help and -V/--version before "--" are answered wherever they stand, even among
// arguments that would be refused; help before version.
void answer_help_or_version(int argc, char** argv, const char* help) {
  bool help_wanted = false, version_wanted = false;
  for (int i = 1; i < argc && argv[i]; ++i) {
    const std::string a = argv[i];
    if (a == "--") break;
    if (a == "-h" || a == "--help") help_wanted = true;
    if (a == "-V" || a == "--version") version_wanted = true;
  }
  if (help_wanted) {
    std::fputs(help, stdout);
    std::exit(0);
  }
  if (version_wanted) {
    std::printf("menuexec %s\n", cmdline::version());
    std::exit(0);
  }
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

std::vector<char*> READ_SETTINGS(int argc, char** argv, const char* help) {
  answer_help_or_version(argc, argv, help);
  std::vector<char*> rest;
  if (argc > 0) rest.push_back(argv[0]);
  bool idle_given = false;
  bool options = true;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i] ? argv[i] : "";
    if (options && a == "--") {
      options = false;
      continue;
    }
    if (!options || a.size() < 2 || a[0] != '-') {
      if (rest.size() > 1) bad_usage("one menu only, not also " + a);
      rest.push_back(argv[i]);
      continue;
    }
    if (a[1] != '-') bad_usage("unknown option " + a.substr(0, 2));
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
    } else if (name == "--run-dir") {
      take_value();
      Settings.RunDir = value;
    } else if (name == "--idle-timeout") {
      take_value();
      if (!PARSE_IDLE_MINUTES(value, Settings.IdleMs))
        bad_usage("--idle-timeout needs a number of minutes, not \"" + value + "\"");
      idle_given = true;
    } else if (name == "--escape-delay") {
      take_value();
      char* end = nullptr;
      const long ms = std::strtol(value.c_str(), &end, 10);
      if (value.empty() || !std::isdigit(static_cast<unsigned char>(value[0])) || *end != '\0' || ms < 10 ||
          ms > 2000)
        bad_usage("--escape-delay needs milliseconds from 10 to 2000, not \"" + value + "\"");
      Settings.EscapeDelayMs = static_cast<int>(ms);
    } else if (name == "--trust") {
      take_value();
      if (!os::is_program_file(value))
        bad_usage("--trust needs a program file, not \"" + value + "\"");
      Settings.Trusted.push_back(value);
    } else if (name == "--no-containment") {
      if (inline_value) bad_usage("--no-containment takes no value");
      Settings.Containment = false;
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

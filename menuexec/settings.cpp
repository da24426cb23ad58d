// The executor's command line and login-shell settings, read from the arguments and the
// environment.
#include "menuexec/settings.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "console/cmdline.h"
#include "os/contain.h"

ExecSettings Settings;

namespace {

// The options, in the order of kOptions.
enum Option {
  kAccountLogin,
  kLevelGroups,
  kRunDir,
  kIdleTimeout,
  kEscapeDelay,
  kTrust,
  kNoContainment,
  kUncontained,
  kRecord,
  kRecordDir,
  kNoCurtain
};
const std::vector<os::LongOption> kOptions = {
    {"account-login", false}, {"level-groups", true}, {"run-dir", true},         {"idle-timeout", true},
    {"escape-delay", true},   {"trust", true},        {"no-containment", false},
    {"uncontained", true},    {"record", false},      {"record-dir", true},
    {"no-curtain", false},
};

// Takes one option into Settings; why it is refused, or empty.
std::string take_option(int which, const std::string& value, bool& idle_given) {
  switch (which) {
    case kAccountLogin:
      Settings.AccountLogin = true;
      break;
    case kLevelGroups:
      if (value.empty()) return "--level-groups needs a group name prefix";
      Settings.LevelGroups = value;
      break;
    case kRunDir:
      Settings.RunDir = value;
      break;
    case kIdleTimeout:
      if (!PARSE_IDLE_MINUTES(value, Settings.IdleMs))
        return "--idle-timeout needs a number of minutes, not \"" + value + "\"";
      idle_given = true;
      break;
    case kEscapeDelay: {
      char* end = nullptr;
      const long ms = std::strtol(value.c_str(), &end, 10);
      if (value.empty() || !std::isdigit(static_cast<unsigned char>(value[0])) || *end != '\0' || ms < 10 ||
          ms > 2000)
        return "--escape-delay needs milliseconds from 10 to 2000, not \"" + value + "\"";
      Settings.EscapeDelayMs = static_cast<int>(ms);
      break;
    }
    case kTrust:
      if (!os::is_program_file(value)) return "--trust needs a program file, not \"" + value + "\"";
      Settings.Trusted.push_back(value);
      break;
    case kNoContainment:
      Settings.Containment = false;
      break;
    case kUncontained: {
      // Its tree may start anything: a file that anyone but root could change would hand that
      // to them.
      const std::string why = os::root_only_file(value);
      if (!why.empty()) return "--uncontained needs a program only root may change: " + why;
      Settings.Uncontained.push_back(value);
      break;
    }
    case kRecord:
      Settings.Record = true;
      break;
    case kRecordDir:
      if (value.empty()) return "--record-dir needs a folder";
      Settings.RecordDir = value;
      break;
    case kNoCurtain:
      Settings.Curtain = false;
      break;
  }
  return std::string();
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
  bool idle_given = false;
  const std::vector<char*> menus =
      cmdline::parse("menuexec", help, argc, argv, kOptions, [&](int which, const std::string& value) {
        return take_option(which, value, idle_given);
      });
  if (menus.size() > 1) cmdline::refuse("menuexec", std::string("one menu only, not also ") + menus[1]);
  std::vector<char*> rest;
  if (argc > 0) rest.push_back(argv[0]);
  rest.insert(rest.end(), menus.begin(), menus.end());
  if (!Settings.LevelGroups.empty() && !Settings.AccountLogin)
    cmdline::refuse("menuexec", "--level-groups needs --account-login");
  // Like the shell's TMOUT: a value that is not a number is not a limit.
  const char* env = std::getenv("MENU_TMOUT");
  long long ms = 0;
  if (!idle_given && env && PARSE_IDLE_MINUTES(env, ms)) Settings.IdleMs = ms;
  rest.push_back(nullptr);
  return rest;
}

// menushell: the login shell of menu accounts. It starts the menu executor that is installed
// beside it, in the menu directory and with the settings /etc/menushell.conf gives the account's
// groups, with an environment of its own making (nothing a client sends reaches the session but
// the terminal's type and locale); it refuses commands (ssh host command, scp, sftp) and log-ins
// without a terminal. `menushell --check [FILE]` checks a configuration and prints what each
// group gets.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "console/version.h"
#include "menushell/config.h"
#include "os/account.h"
#include "os/contain.h"
#include "os/os.h"
#include "os/process.h"
#include "toolkit/audit.h"

#ifndef MENUSHELL_CONF
#define MENUSHELL_CONF "/etc/menushell.conf"
#endif

namespace {

const char* kHelp =
    "Usage: menushell\n"
    "       menushell --check [FILE]\n"
    "The login shell of menu accounts: starts menuexec in the menu directory with the settings\n"
    "of " MENUSHELL_CONF " for the account's groups, with a clean environment. A command\n"
    "(-c, other than this program itself, or SSH_ORIGINAL_COMMAND) and a log-in without a\n"
    "terminal are refused.\n"
    "\n"
    "Options:\n"
    "  --check [FILE]  check the configuration (default " MENUSHELL_CONF ") and print what\n"
    "                  each group gets\n"
    "  -h, --help      this text\n"
    "  -V, --version   the program name and version\n"
    "\n"
    "Exit codes:\n"
    "  0  the configuration is sound (--check)\n"
    "  1  a refused log-in, or a faulty configuration\n"
    "  2  bad arguments\n"
    "\n"
    "See menushell(1) and menushell.conf(5).\n";

// What every refusal says first; the reason follows in brackets.
constexpr char kRefusal[] = "This account offers a menu only";

[[noreturn]] void refuse(const std::string& reason, const std::string& detail = "",
                         const std::string& why = "") {
  std::fprintf(stderr, "%s%s.\n", kRefusal, why.empty() ? "" : (" (" + why + ")").c_str());
  audit::log(audit::Facility::Auth, "shell_login_refused",
             {{"reason", reason}, {"account", audit::account()}, {"detail", detail}}, true);
  std::exit(1);
}

// Of a refused command only its program is logged: the rest may hold a password.
std::string first_word(const std::string& command) {
  const size_t start = command.find_first_not_of(" \t");
  if (start == std::string::npos) return "";
  return command.substr(start, std::min<size_t>(command.find_first_of(" \t", start) - start, 64));
}

// The names of the account's groups, its primary group included.
std::vector<std::string> groups_of(const os::Account& pw) {
  std::vector<std::string> names;
  for (unsigned g : os::groups_of(pw.name, pw.gid)) {
    const std::string name = os::group_name(g);
    if (!name.empty()) names.push_back(name);
  }
  return names;
}

// A value from the client that the session may keep: printable, short, no path tricks.
bool plain(const char* v, const char* marks) {
  if (!v || !*v || std::strlen(v) > 64) return false;
  for (const char* p = v; *p; ++p)
    if (!std::isalnum(static_cast<unsigned char>(*p)) && !std::strchr(marks, *p)) return false;
  return true;
}

bool printable(const char* v) {
  if (!v || std::strlen(v) > 256) return false;
  for (const char* p = v; *p; ++p)
    if (*p < ' ' || *p > '~') return false;
  return true;
}

// The session's whole environment. The terminal's own description and the locale come from the
// client (as sshd passes them), checked; the account's names from the user database; PATH is
// fixed; the administrator's settings come as options, never as variables.
std::vector<std::string> clean_environment(const shellconf::Section& s, const os::Account& pw,
                                           const std::string& self) {
  std::vector<std::string> env;
  auto keep = [&](const char* name, bool ok) {
    const char* v = std::getenv(name);
    if (v && ok) env.push_back(std::string(name) + "=" + v);
  };
  keep("TERM", plain(std::getenv("TERM"), "._+-"));
  keep("COLORTERM", plain(std::getenv("COLORTERM"), "._+-"));
  keep("NO_COLOR", printable(std::getenv("NO_COLOR")));
  if (!s.locale.empty()) {
    env.push_back("LANG=" + s.locale);
  } else {
    for (const char* name : {"LANG", "LANGUAGE", "LC_ALL", "LC_CTYPE", "LC_COLLATE", "LC_MESSAGES",
                             "LC_NUMERIC", "LC_TIME", "LC_MONETARY"})
      keep(name, plain(std::getenv(name), "._-@:"));
  }
  keep("SSH_CONNECTION", printable(std::getenv("SSH_CONNECTION")));
  keep("SSH_TTY", printable(std::getenv("SSH_TTY")) && std::strncmp(std::getenv("SSH_TTY"), "/dev/", 5) == 0);
  env.push_back("HOME=" + pw.home);
  env.push_back("USER=" + pw.name);
  env.push_back("LOGNAME=" + pw.name);
  // A program that starts "$SHELL" gets this wrapper, which refuses commands.
  env.push_back("SHELL=" + self);
  env.push_back("PATH=/usr/local/bin:/usr/bin:/bin");
  return env;
}

const char* login_name(shellconf::Login l) {
  switch (l) {
    case shellconf::Login::Account: return "account";
    case shellconf::Login::Groups: return "groups";
    default: return "typed";
  }
}

int check(const std::string& path) {
  shellconf::Config config;
  std::vector<std::string> errors;
  if (!shellconf::load(path, config, errors)) {
    for (const std::string& e : errors) std::fprintf(stderr, "menushell: %s\n", e.c_str());
    return 1;
  }
  std::printf("%s: sound\n", path.c_str());
  for (const shellconf::Section& s : config.sections) {
    std::string line = s.group.empty() ? "everyone else" : "group " + s.group;
    line += ": cd " + s.directory + "; menuexec";
    for (const std::string& a : shellconf::executor_args(s)) line += " " + a;
    if (!s.locale.empty()) line += " (LANG=" + s.locale + ")";
    std::printf("%s\n", line.c_str());
    if (!s.group.empty() && !os::group_exists(s.group))
      std::fprintf(stderr, "menushell: warning: %s:%d: there is no group \"%s\"\n", path.c_str(), s.line,
                   s.group.c_str());
    std::fflush(stdout);
    if (os::path_kind(s.directory) != os::PathKind::Directory)
      std::fprintf(stderr, "menushell: warning: %s:%d: %s is not a directory\n", path.c_str(), s.line,
                   s.directory.c_str());
    for (const std::string& u : s.uncontained) {
      std::printf("  uncontained: %s\n", u.c_str());
      const std::string why = os::root_only_file(u);
      if (!why.empty())
        std::fprintf(stderr, "menushell: warning: %s:%d: uncontained %s %s: menuexec refuses it\n",
                     path.c_str(), s.line, u.c_str(), why.c_str());
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  audit::open("menushell");
  const std::string self = os::own_program_path();
  // A login shell's words come from sshd and the client: only the first is taken as an option of
  // this program (a command "--help" is refused and logged, not answered), so the shared reader
  // of the other programs, which looks at every word, does not fit here.
  if (argc >= 2) {
    const std::string a = argv[1];
    if (a == "-h" || a == "--help") {
      std::fputs(kHelp, stdout);
      return 0;
    }
    if (a == "-V" || a == "--version") {
      std::printf("menushell %s\n", cmdline::version());
      return 0;
    }
    if (a == "--check") {
      if (argc > 3) {
        std::fprintf(stderr, "menushell: --check takes one file at most (see menushell --help)\n");
        return 2;
      }
      return check(argc == 3 ? argv[2] : MENUSHELL_CONF);
    }
  }
  // sshd's ForceCommand runs "SHELL -c COMMAND": only this program itself is taken as COMMAND.
  if (argc > 1) {
    const bool forced = argc == 3 && std::strcmp(argv[1], "-c") == 0 && !self.empty() &&
                        os::canonical_path(argv[2]) == self;
    if (!forced) refuse("command", first_word(argc >= 3 ? argv[2] : argv[1]));
  }
  const char* original = std::getenv("SSH_ORIGINAL_COMMAND");
  if (original && *original) refuse("command", first_word(original));
  if (!os::is_terminal(0) || !os::is_terminal(1)) refuse("no_terminal", "", "it needs a terminal: ssh -t");

  const os::Account pw = os::account_of(os::own_uid());
  if (!pw.found) refuse("no_account", std::to_string(os::own_uid()), "its account is not in the user database");
  shellconf::Config config;
  std::vector<std::string> errors;
  if (!shellconf::load(MENUSHELL_CONF, config, errors)) {
    for (const std::string& e : errors) std::fprintf(stderr, "menushell: %s\n", e.c_str());
    refuse("config", errors.front(), "its settings in " MENUSHELL_CONF " are faulty: ask the administrator");
  }
  const shellconf::Section* s = shellconf::pick(config, groups_of(pw));
  if (!s) refuse("no_section", "", "no menu is set up for its groups: ask the administrator");
  const std::string dir = self.substr(0, self.rfind('/') + 1);
  const std::string executor = dir + "menuexec";
  if (self.empty() || !os::may_execute(executor))
    refuse("no_executor", executor, "the menu programs are not installed: ask the administrator");
  const std::string not_entered = os::change_dir(s->directory);
  if (!not_entered.empty())
    refuse("directory", s->directory, "its menu directory " + s->directory + " cannot be entered: " + not_entered);

  std::vector<std::string> args = shellconf::executor_args(*s);
  args.insert(args.begin(), "menuexec");
  const std::vector<std::string> env = clean_environment(*s, pw, self);
  audit::log(audit::Facility::Auth, "shell_login",
             {{"account", pw.name},
              {"group", s->group.empty() ? "*" : s->group},
              {"directory", s->directory},
              {"menu", s->menu},
              {"login", login_name(s->login)}});
  refuse("no_executor", executor, "menuexec cannot be started: " + os::replace_process(executor, args, env));
}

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
#include "os/entries.h"
#include "os/contain.h"
#include "os/os.h"
#include "os/process.h"
#include "toolkit/audit.h"

#ifndef MENUSHELL_CONF
#define MENUSHELL_CONF "/etc/menushell.conf"
#endif
#ifndef MENUSHELL_DROPINS
#define MENUSHELL_DROPINS "/etc/menushell.d"
#endif

namespace {

const char* kHelp =
    "Usage: menushell\n"
    "       menushell --check [--account NAME] [FILE]\n"
    "The login shell of menu accounts: starts menuexec in the menu directory with the settings\n"
    "of " MENUSHELL_CONF " for the account's groups, with a clean environment. A command\n"
    "(-c, other than this program itself, or SSH_ORIGINAL_COMMAND) and a log-in without a\n"
    "terminal are refused.\n"
    "\n"
    "Options:\n"
    "  --check [FILE]  check the configuration (default " MENUSHELL_CONF " and\n"
    "                  " MENUSHELL_DROPINS "/*.conf) and print what each group gets\n"
    "  --account NAME  with --check: the section and every setting the account NAME gets\n"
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

// Whether the section's accounts may reach what it names: the directory and the first menu
// exist, and for a group's or an account's section its accounts may enter and read them. gid is
// the section's group (~0u: none, or no such group). Empty, or the fault.
std::string reach_fault(const shellconf::Section& s, unsigned gid) {
  os::PathInfo dir, menu;
  if (!os::path_info(s.directory, dir, true)) return s.directory + " does not exist";
  if (!dir.directory) return s.directory + " is not a directory";
  std::string file = s.menu.substr(0, s.menu.find('.'));
  file = s.directory + "/" + file + ".MDF";
  if (!os::path_info(file, menu, true)) {
    os::DirSearch search;
    std::string found;
    if (os::find_first(search, file, found) != 0) return "the menu " + file + " does not exist";
    file = s.directory + "/" + found;
    if (!os::path_info(file, menu, true)) return "the menu " + file + " cannot be read";
  }
  if (!menu.regular) return "the menu " + file + " is not a regular file";
  if (s.group.empty() && s.user.empty()) return "";
  // The section's accounts by what they surely have: the group's bits where the file is in the
  // section's group, the owner's where an account's section owns it, else the others'.
  const os::Account pw = s.user.empty() ? os::Account() : os::account_named(s.user);
  auto may = [&](const os::PathInfo& f, unsigned bit) {
    if (pw.found && f.uid == pw.uid) return (f.mode & (bit << 6)) != 0;
    if ((gid != ~0u && f.gid == gid) || (pw.found && f.gid == pw.gid)) return (f.mode & (bit << 3)) != 0;
    return (f.mode & bit) != 0;
  };
  const std::string whose = s.user.empty() ? "the group " + s.group : "the account " + s.user;
  if (!may(dir, 1)) return s.directory + " cannot be entered by " + whose;
  if (!may(menu, 4)) return "the menu " + file + " cannot be read by " + whose;
  return "";
}

std::string section_name(const shellconf::Section& s) {
  if (!s.user.empty() && !s.group.empty()) return "user " + s.user + " in group " + s.group;
  if (!s.user.empty()) return "user " + s.user;
  return s.group.empty() ? "everyone else" : "group " + s.group;
}

// --check: installed (the main file with its drop-ins, each only when root alone can change
// it) or a FILE of its own (a draft: its content alone); account: the one account's section.
int check(const std::string& path, bool installed, const std::string& account) {
  shellconf::Config config;
  std::vector<std::string> errors;
  const bool ok = installed ? shellconf::load_installed(path, MENUSHELL_DROPINS, config, errors)
                            : shellconf::load(path, config, errors);
  if (!ok) {
    for (const std::string& e : errors) std::fprintf(stderr, "menushell: %s\n", e.c_str());
    return 1;
  }
  int faults = 0;
  for (const shellconf::Section& s : config.sections) {
    unsigned gid = ~0u;
    const bool known = s.group.empty() || os::group_exists(s.group, gid);
    const std::string fault = reach_fault(s, gid);
    if (!fault.empty()) {
      std::fprintf(stderr, "menushell: %s:%d: %s\n", s.source.c_str(), s.line, fault.c_str());
      ++faults;
    }
    if (!known)
      std::fprintf(stderr, "menushell: warning: %s:%d: there is no group \"%s\"\n", s.source.c_str(), s.line,
                   s.group.c_str());
  }
  if (faults) return 1;
  if (!account.empty()) {
    const os::Account pw = os::account_named(account);
    if (!pw.found) {
      std::fprintf(stderr, "menushell: there is no account \"%s\"\n", account.c_str());
      return 1;
    }
    const shellconf::Section* s = shellconf::pick(config, pw.name, groups_of(pw));
    if (!s) {
      std::printf("account %s: refused: no section fits its groups\n", pw.name.c_str());
      return 0;
    }
    std::printf("account %s: %s, %s:%d\n", pw.name.c_str(), section_name(*s).c_str(), s->source.c_str(), s->line);
    for (const std::string& l : shellconf::settings(*s)) std::printf("%s\n", l.c_str());
    return 0;
  }
  std::printf("%s: sound\n", path.c_str());
  for (const shellconf::Section& s : config.sections) {
    std::string line = section_name(s) + ": cd " + s.directory + "; menuexec";
    for (const std::string& a : shellconf::executor_args(s)) line += " " + a;
    if (!s.locale.empty()) line += " (LANG=" + s.locale + ")";
    std::printf("%s\n", line.c_str());
    for (const std::string& u : s.uncontained) {
      std::printf("  uncontained: %s\n", u.c_str());
      const std::string why = os::root_only_file(u);
      if (why.empty()) continue;
      std::fflush(stdout);
      std::fprintf(stderr, "menushell: warning: %s:%d: uncontained: %s: menuexec refuses it\n",
                   s.source.c_str(), s.line, why.c_str());
    }
  }
  const shellconf::Section& last = config.sections.back();
  if (!last.group.empty() || !last.user.empty()) std::printf("everyone else: refused\n");
  return 0;
}

// The words after --check: [--account NAME | --account=NAME] [FILE], in any order.
int check_command(int argc, char** argv) {
  std::string file, account;
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--account" && i + 1 < argc) {
      account = argv[++i];
    } else if (a.rfind("--account=", 0) == 0) {
      account = a.substr(10);
    } else if (a.empty() || a[0] == '-' || !file.empty()) {
      std::fprintf(stderr, "menushell: --check takes one file and --account NAME at most (see menushell --help)\n");
      return 2;
    } else {
      file = a;
    }
  }
  if (account.empty() && argc > 2 && std::string(argv[argc - 1]) == "--account") {
    std::fprintf(stderr, "menushell: --account needs a name\n");
    return 2;
  }
  return check(file.empty() ? MENUSHELL_CONF : file, file.empty(), account);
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
    if (a == "--check") return check_command(argc, argv);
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
  if (!shellconf::load_installed(MENUSHELL_CONF, MENUSHELL_DROPINS, config, errors)) {
    for (const std::string& e : errors) std::fprintf(stderr, "menushell: %s\n", e.c_str());
    refuse("config", errors.front(), "its settings in " MENUSHELL_CONF " are faulty: ask the administrator");
  }
  const shellconf::Section* s = shellconf::pick(config, pw.name, groups_of(pw));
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

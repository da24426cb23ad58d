// The trust rule of containment (trust.h): the names of the programs that run code or commands,
// how each interpreter is told code on its command line, the environment variables that make a
// shell, an interpreter or the loader read code, and the decision itself.
#include "toolkit/trust.h"

#include <cstring>

namespace trust {

namespace {

using os::ProgramKind;

// How an interpreter gets its code from its command line: a cluster of one-letter options that
// holds one of code_letters (-c, -e, -ne) or one of code_words gives the code itself; the
// argument after one of script_words names the script; after one of value_words comes a value
// that is neither; an option holding a letter of interactive makes it read its terminal (python
// -i). Otherwise the first word that is no option is the script, or, with program_first, the
// code (awk). Without any, it reads its terminal or standard input.
struct Family {
  const char* names[8];
  const char* code_letters;
  const char* code_words[4];
  const char* script_words[3];
  const char* value_words[8];
  const char* interactive;
  bool program_first;
};

const Family kShellFamily = {{}, "c", {}, {}, {"-o", "+o", "-O", "+O", "--rcfile", "--init-file"}, "is", false};

const Family kInterpreters[] = {
    {{"python", "pypy"}, "cm", {}, {}, {"-W", "-X"}, "i", false},
    {{"perl"}, "eE", {}, {}, {}, "d", false},
    {{"ruby", "jruby"}, "e", {}, {}, {"-I", "-r", "-C", "-E"}, "", false},
    {{"lua", "luajit"}, "e", {}, {}, {"-l"}, "i", false},
    {{"tclsh", "jimsh", "wish", "ocaml"}, "", {}, {}, {}, "", false},
    {{"expect"}, "c", {}, {"-f"}, {}, "i", false},
    {{"php"}, "r", {}, {"-f"}, {"-c", "-d"}, "a", false},
    {{"node", "nodejs", "deno", "bun"}, "ep", {"--eval", "--print"}, {}, {"-r", "--require"}, "i", false},
    {{"guile"}, "c", {}, {"-s"}, {"-l", "-e", "-L"}, "", false},
    {{"awk", "gawk", "mawk", "nawk", "original-awk"}, "", {}, {"-f"}, {"-v", "-F"}, "", true},
    {{"Rscript", "julia"}, "eE", {}, {}, {}, "i", false},
    {{"sbcl", "clisp"}, "x", {"--eval"}, {"--script", "--load"}, {}, "", false},
};

// Interpreters that only read their terminal.
const char* const kInteractiveOnly[] = {"irb", "R", "jshell"};
// Shells and interpreters that read code from the account's own files or the working directory
// for every script, whatever the environment (zsh's ~/.zshenv, csh's ~/.cshrc, fish's config,
// R's ~/.Rprofile, node's ~/.node_modules, lua's ./?.lua): they never keep the trust of the
// script that starts them, since the session may write those files.
const char* const kReadsTheAccountsCode[] = {"zsh", "rzsh", "csh", "tcsh", "bsd-csh", "fish", "xonsh",
                                             "elvish", "nu", "Rscript", "julia", "lua", "luajit",
                                             "node", "nodejs", "deno", "bun"};

const char* const kShells[] = {
    "sh", "ash", "dash", "bash", "rbash", "zsh", "rzsh", "ksh", "ksh93", "mksh", "lksh",
    "pdksh", "oksh", "csh", "tcsh", "bsd-csh", "fish", "yash", "posh", "elvish", "nu",
    "xonsh", "rc", "es", "sash"};
// Each starts the command of its arguments; what it starts is asked again.
const char* const kRunners[] = {
    "env", "script", "xargs", "nice", "nohup", "timeout", "setsid", "stdbuf", "chroot",
    "flock", "time", "ionice", "taskset", "chrt", "unshare", "nsenter", "runuser", "su",
    "sudo", "doas", "sg", "newgrp", "setpriv", "capsh", "prlimit", "systemd-run", "strace",
    "ltrace", "valgrind", "watch", "parallel", "run-parts", "start-stop-daemon", "sshpass",
    "firejail", "bwrap", "pkexec", "rlwrap", "setarch", "linux32", "linux64", "i386", "x86_64"};
const char* const kDebuggers[] = {"gdb", "gdb-multiarch", "lldb", "pdb"};
// Each gives its user a terminal with a shell, or runs its shell in its own process.
const char* const kMultiplexers[] = {"tmux", "screen", "dtach", "abduco", "busybox", "toybox"};

// The variables that make a shell, an interpreter or the loader read code of the caller's
// choosing: exact names, then prefixes.
const char* const kUnsafeNames[] = {
    "BASH_ENV", "ENV", "SHELLOPTS", "BASHOPTS", "PS4", "PROMPT_COMMAND", "GCONV_PATH",
    "GLIBC_TUNABLES", "LOCPATH", "NLSPATH", "HOSTALIASES", "RESOLV_HOST_CONF", "TCLLIBPATH",
    "CLASSPATH", "JAVA_TOOL_OPTIONS", "_JAVA_OPTIONS", "JDK_JAVA_OPTIONS", "PHPRC",
    "PHP_INI_SCAN_DIR", "R_PROFILE", "R_PROFILE_USER", "R_ENVIRON", "R_ENVIRON_USER", "R_LIBS",
    "R_LIBS_USER", "GEM_HOME", "GEM_PATH", "RUBYGEMS_GEMDEPS", "BUNDLE_GEMFILE", "EMACSLOADPATH",
    "VIMINIT", "EXINIT", "LESSOPEN", "LESSCLOSE", "OPENSSL_CONF", "OPENSSL_ENGINES",
    "OPENSSL_MODULES", "GTK_MODULES", "GTK_PATH", "QT_PLUGIN_PATH", "GST_PLUGIN_PATH",
    "GIT_EXEC_PATH", "GIT_CONFIG_PARAMETERS", "GIT_CONFIG_GLOBAL", "GIT_CONFIG"};
// Of those prefixes, what only makes an interpreter read less or say more.
const char* const kSafeNames[] = {"PYTHONNOUSERSITE", "PYTHONSAFEPATH", "PYTHONDONTWRITEBYTECODE",
                                  "PYTHONUNBUFFERED", "PYTHONIOENCODING", "PYTHONUTF8",
                                  "PYTHONHASHSEED", "PERL_BADLANG", "PERL_UNICODE"};
const char* const kUnsafePrefixes[] = {"LD_", "BASH_FUNC_", "PYTHON", "PERL", "RUBY", "NODE_",
                                       "LUA_", "TCL", "GUILE_", "GIT_CONFIG_"};

// name is base, or base followed by a version ("python3.11", "perl5.36.0", "tclsh8.6").
bool named(const std::string& name, const char* base) {
  const size_t n = std::strlen(base);
  if (name.compare(0, n, base) != 0) return false;
  for (size_t i = n; i < name.size(); ++i)
    if (!(name[i] >= '0' && name[i] <= '9') && name[i] != '.') return false;
  return true;
}

template <size_t N>
bool in(const std::string& name, const char* const (&list)[N]) {
  for (const char* b : list)
    if (b && named(name, b)) return true;
  return false;
}

bool is_loader(const std::string& name) {
  return name.rfind("ld-linux", 0) == 0 || name == "ld.so" || name.rfind("ld64.so", 0) == 0 ||
         (name.rfind("ld-", 0) == 0 && name.find(".so") != std::string::npos);
}

const Family* family_of(const std::string& name) {
  if (in(name, kShells)) return &kShellFamily;
  for (const Family& f : kInterpreters)
    if (in(name, f.names)) return &f;
  return nullptr;
}

bool word_in(const std::string& word, const char* const* list, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (list[i] && word == list[i]) return true;
  return false;
}

enum class Code { Given, Script, None };

// What the command line gives the interpreter (argv[0] is skipped: the caller chooses it).
Code code_of(const Family& f, const std::vector<std::string>& argv, std::string& script) {
  for (size_t i = 1; i < argv.size(); ++i) {
    const std::string& a = argv[i];
    if (a == "--" || a == "-") {
      if (a == "-" || i + 1 >= argv.size()) return Code::None;
      script = argv[i + 1];
      return f.program_first ? Code::Given : Code::Script;
    }
    if (a.size() < 2 || (a[0] != '-' && a[0] != '+')) {
      if (f.program_first) return Code::Given;
      script = a;
      return Code::Script;
    }
    if (word_in(a, f.code_words, 4)) return Code::Given;
    if (word_in(a, f.script_words, 3)) {
      if (i + 1 >= argv.size()) return Code::None;
      script = argv[i + 1];
      return Code::Script;
    }
    if (word_in(a, f.value_words, 8)) {
      ++i;
      continue;
    }
    if (a[0] == '-' && a[1] != '-') {
      if (std::strpbrk(a.c_str() + 1, f.interactive)) return Code::None;
      if (*f.code_letters && std::strpbrk(a.c_str() + 1, f.code_letters)) return Code::Given;
    }
  }
  return Code::None;
}

// For a trusted caller: whether the program it starts runs the administrator's code.
bool keeps_trust(const os::StartFacts& s) {
  if (s.admin_trusted) return true;
  if (s.script) {
    if (s.writable && !s.item_start) return false;
    return s.interpreter != ProgramKind::Debugger && s.interpreter != ProgramKind::Multiplexer &&
           s.interpreter != ProgramKind::Loader;
  }
  switch (s.kind) {
    case ProgramKind::Runner:
      return true;
    case ProgramKind::Shell:
    case ProgramKind::Interpreter: {
      if (in(s.name, kReadsTheAccountsCode)) return false;
      const Family* f = family_of(s.name);
      if (!f) return false;
      std::string script;
      const Code c = code_of(*f, s.argv, script);
      // The item's own script is the administrator's, wherever it lies (a .BAT of the menu
      // directory); any other is only when the session cannot change it.
      return c == Code::Given ||
             (c == Code::Script && (s.item_start || (s.system_file && s.system_file(script))));
    }
    default:
      return false;
  }
}

const char* reason_of(ProgramKind k) {
  switch (k) {
    case ProgramKind::Shell: return "shell";
    case ProgramKind::Interpreter: return "interpreter";
    case ProgramKind::Runner: return "runner";
    case ProgramKind::Debugger: return "debugger";
    case ProgramKind::Multiplexer: return "multiplexer";
    case ProgramKind::Loader: return "loader";
    default: return "";
  }
}

os::Verdict refuse(const std::string& reason) {
  os::Verdict v;
  v.reason = reason;
  return v;
}

}  // namespace

ProgramKind kind_of(const std::string& name) {
  if (is_loader(name)) return ProgramKind::Loader;
  if (in(name, kShells)) return ProgramKind::Shell;
  if (in(name, kDebuggers)) return ProgramKind::Debugger;
  if (in(name, kMultiplexers)) return ProgramKind::Multiplexer;
  if (family_of(name) || in(name, kInteractiveOnly)) return ProgramKind::Interpreter;
  if (in(name, kRunners)) return ProgramKind::Runner;
  return ProgramKind::Other;
}

bool unsafe_name(const std::string& name) {
  for (const char* n : kSafeNames)
    if (name == n) return false;
  for (const char* n : kUnsafeNames)
    if (name == n) return true;
  for (const char* p : kUnsafePrefixes)
    if (name.rfind(p, 0) == 0) return true;
  return false;
}

std::string unsafe_variable(const std::vector<std::string>& names) {
  for (const std::string& n : names)
    if (unsafe_name(n)) return n;
  return std::string();
}

os::Verdict decide(const os::StartFacts& s) {
  // Nothing there, and no directory on the way that the session could put it in: the kernel
  // fails the call by itself (a name tried along PATH).
  if (!s.found) return s.through_writable ? refuse("writable") : os::Verdict{true, false, ""};
  if (s.item_start) return {true, keeps_trust(s), ""};
  if (s.through_writable || s.writable) return refuse("writable");
  if (s.caller_trusted) return {true, keeps_trust(s), ""};
  const std::string bad = unsafe_variable(s.env_names);
  if (!bad.empty()) return refuse("environment " + bad);
  if (s.kind != ProgramKind::Other) return refuse(reason_of(s.kind));
  if (s.script && s.interpreter != ProgramKind::Shell && s.interpreter != ProgramKind::Other)
    return refuse(reason_of(s.interpreter));
  return {true, false, ""};
}

os::TrustRule rule() { return {&kind_of, &decide, &unsafe_name}; }

}  // namespace trust

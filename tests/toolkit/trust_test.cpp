// The trust rule of containment as a table: who asks (the item, a trusted or an untrusted
// process), what (the file's kind, where it lies, whether it is a script and of what), with which
// arguments and environment, and the verdict: allowed or not, trusted after or not, and why.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "toolkit/trust.h"

namespace {

using os::ProgramKind;

// The files the session cannot change, for the rule's look at a script argument.
bool fake_system_file(const std::string& name) { return name.rfind("/usr/", 0) == 0; }

// The caller's standing as facts() turns it into two flags: Item sets both item_start and
// caller_trusted, Trusted sets caller_trusted alone, and Untrusted sets neither.
enum Who { Item, Trusted, Untrusted };

// One start and the verdict expected for it. Rows are filled by position, so the field order here
// is part of the table: the four bools in the middle stand side by side, and two of them swapped
// in a row would still compile.
struct Case {
  const char* what;
  Who who;
  // Kept apart from argv[0], because a program may be started under another name: the dash rows
  // pass "sh" in argv, and the mawk row passes "awk". The kind is worked out from this field.
  std::string name;                 // the file's own name
  // Starts with the invoked name, so options begin at index 1. Many Untrusted rows leave it empty.
  std::vector<std::string> argv;
  // Names without values: the rule is handed which variables are set, not what they hold.
  std::vector<std::string> env;
  // writable speaks of the file itself, through_writable of the way to it. The two can differ: the
  // "through the session's directory" row has a file that is not writable, yet it is refused as
  // "writable".
  bool writable = false, through_writable = false, script = false, found = true;
  // What the script runs under, given in rows where script is true. Writing {} in a row gives the
  // enum's zero value; the default here would apply to a row that stopped before this field.
  ProgramKind interpreter = ProgramKind::Other;
  // Neither has a default, so each row spells both out. A start may be allowed and still lose
  // trust, as with a bare sh from a trusted process.
  bool allow, trusted_after;
  // Stays empty for an allowed start; a refused row gives the exact text expected.
  std::string reason = "";
};

os::StartFacts facts(const Case& c) {
  os::StartFacts s;
  s.item_start = c.who == Item;
  // The item's own start counts as coming from a trusted caller too, so item_start is what tells
  // it from a Trusted row.
  s.caller_trusted = c.who != Untrusted;
  s.found = c.found;
  // A file that is found is taken to be a regular one; the table has no case of a found file that
  // is not.
  s.regular = c.found;
  s.writable = c.writable;
  s.through_writable = c.through_writable;
  s.name = c.name;
  // Taken from the real classifier, not from the row, so a change in kind_of can also make rows of
  // the decision table fail.
  s.kind = trust::kind_of(c.name);
  s.script = c.script;
  s.interpreter = c.interpreter;
  s.argv = c.argv;
  s.env_names = c.env;
  // Lets the rule judge a script named in argv without touching the disk: "/usr/lib/x/run" begins
  // with "/usr/" and counts as a system file, "./mine.sh" does not.
  s.system_file = &fake_system_file;
  return s;
}

// The rows fix three patterns. The item may start even from a writable file, a trusted process is
// refused just for writable ones but often loses trust, and an untrusted process never gains
// trust, whatever it starts.
TEST(TrustRule, DecidesEachStartAsTheTableSays) {
  const ProgramKind kSh = ProgramKind::Shell, kPy = ProgramKind::Interpreter;
  // Several rows hinge on which argument is the script. In python3 -W /usr/x ./mine.py the first
  // path is the value of -W, so the script is ./mine.py, which is no system file, and trust is
  // lost. In bash -o errexit /usr/x the word errexit belongs to -o, the script is /usr/x, and
  // trust stays.
  const Case cases[] = {
      // The item's own start.
      {"the item's .BAT through sh", Item, "dash", {"/bin/sh", "./ADMIN.BAT"}, {}, true, false, false, true, {}, true, true},
      {"the item is a bare python", Item, "python3.11", {"python3"}, {}, false, false, false, true, {}, true, false},
      {"the item is gdb", Item, "gdb", {"gdb"}, {}, false, false, false, true, {}, true, false},
      {"the item is the session's own program", Item, "tool", {"tool"}, {}, true, false, false, true, {}, true, false},
      // A trusted process: the administrator's script.
      {"sh -c code", Trusted, "dash", {"sh", "-c", "echo"}, {}, false, false, false, true, {}, true, true},
      {"sh -ec code", Trusted, "dash", {"sh", "-ec", "echo"}, {}, false, false, false, true, {}, true, true},
      {"bash with an installed script", Trusted, "bash", {"bash", "/usr/lib/x/run"}, {}, false, false, false, true, {}, true, true},
      {"bash with the session's script", Trusted, "bash", {"bash", "./mine.sh"}, {}, false, false, false, true, {}, true, false},
      {"bash -o option, then a script", Trusted, "bash", {"bash", "-o", "errexit", "/usr/x"}, {}, false, false, false, true, {}, true, true},
      {"a bare sh reads its terminal", Trusted, "dash", {"sh"}, {}, false, false, false, true, {}, true, false},
      {"sh -i is interactive", Trusted, "dash", {"sh", "-i", "/usr/x"}, {}, false, false, false, true, {}, true, false},
      {"sh - reads standard input", Trusted, "dash", {"sh", "-"}, {}, false, false, false, true, {}, true, false},
      {"perl -e code", Trusted, "perl", {"perl", "-e", "print 1"}, {}, false, false, false, true, {}, true, true},
      {"perl -lne code", Trusted, "perl5.36.0", {"perl", "-lne", "print"}, {}, false, false, false, true, {}, true, true},
      {"perl -d is its debugger", Trusted, "perl", {"perl", "-d", "/usr/x"}, {}, false, false, false, true, {}, true, false},
      {"python3 -c code", Trusted, "python3.11", {"python3", "-c", "pass"}, {}, false, false, false, true, {}, true, true},
      {"python3 -W value, then a script", Trusted, "python3", {"python3", "-W", "/usr/x", "./mine.py"}, {}, false, false, false, true, {}, true, false},
      {"python3 -i after its script", Trusted, "python3", {"python3", "-i", "/usr/x"}, {}, false, false, false, true, {}, true, false},
      {"a bare python3", Trusted, "python3", {"python3"}, {}, false, false, false, true, {}, true, false},
      {"awk's program is code", Trusted, "mawk", {"awk", "{print}", "f"}, {}, false, false, false, true, {}, true, true},
      {"awk -f the session's file", Trusted, "gawk", {"awk", "-f", "./mine.awk"}, {}, false, false, false, true, {}, true, false},
      {"gdb never keeps trust", Trusted, "gdb", {"gdb", "-batch", "-ex", "run"}, {}, false, false, false, true, {}, true, false},
      {"tmux never keeps trust", Trusted, "tmux", {"tmux", "new", "ls"}, {}, false, false, false, true, {}, true, false},
      {"busybox never keeps trust", Trusted, "busybox", {"busybox", "sh", "-c", "ls"}, {}, false, false, false, true, {}, true, false},
      {"zsh reads ~/.zshenv for every script", Trusted, "zsh", {"zsh", "-c", "ls"}, {}, false, false, false, true, {}, true, false},
      {"node reads ~/.node_modules", Trusted, "node", {"node", "-e", "1"}, {}, false, false, false, true, {}, true, false},
      {"a runner keeps trust", Trusted, "nice", {"nice", "make"}, {}, false, false, false, true, {}, true, true},
      {"less leaves trust", Trusted, "less", {"less", "f"}, {}, false, false, false, true, {}, true, false},
      {"an installed script keeps trust", Trusted, "nroff", {"nroff"}, {}, false, false, true, true, kSh, true, true},
      {"a script under gdb leaves it", Trusted, "x", {"x"}, {}, false, false, true, true, ProgramKind::Debugger, true, false},
      {"the session's script", Trusted, "x.sh", {"x.sh"}, {}, true, false, true, true, kSh, false, false, "writable"},
      {"the session's program", Trusted, "a.out", {"a.out"}, {}, true, false, false, true, {}, false, false, "writable"},
      {"through the session's directory", Trusted, "true", {"true"}, {}, false, true, false, true, {}, false, false, "writable"},
      {"the trusted may set LD_PRELOAD", Trusted, "true", {"true"}, {"LD_PRELOAD"}, false, false, false, true, {}, true, false},
      // An untrusted process: a program the user drives.
      {"an ordinary program", Untrusted, "groff", {"groff"}, {"LANG", "TERM"}, false, false, false, true, {}, true, false},
      {"a shell", Untrusted, "dash", {"sh", "-c", "x"}, {}, false, false, false, true, {}, false, false, "shell"},
      {"a versioned python", Untrusted, "python3.11", {}, {}, false, false, false, true, {}, false, false, "interpreter"},
      {"env", Untrusted, "env", {}, {}, false, false, false, true, {}, false, false, "runner"},
      {"gdb", Untrusted, "gdb", {}, {}, false, false, false, true, {}, false, false, "debugger"},
      {"screen", Untrusted, "screen", {}, {}, false, false, false, true, {}, false, false, "multiplexer"},
      {"the loader", Untrusted, "ld-linux-x86-64.so.2", {}, {}, false, false, false, true, {}, false, false, "loader"},
      {"the session's file", Untrusted, "mysh", {}, {}, true, false, false, true, {}, false, false, "writable"},
      {"an installed shell script", Untrusted, "nroff", {}, {}, false, false, true, true, kSh, true, false},
      {"an installed python script", Untrusted, "tool", {}, {}, false, false, true, true, kPy, false, false, "interpreter"},
      {"BASH_ENV set", Untrusted, "nroff", {}, {"HOME", "BASH_ENV"}, false, false, true, true, kSh, false, false, "environment BASH_ENV"},
      {"LD_PRELOAD set", Untrusted, "groff", {}, {"LD_PRELOAD"}, false, false, false, true, {}, false, false, "environment LD_PRELOAD"},
      {"an exported function", Untrusted, "nroff", {}, {"BASH_FUNC_ls%%"}, false, false, true, true, kSh, false, false, "environment BASH_FUNC_ls%%"},
      {"nothing there", Untrusted, "", {}, {}, false, false, false, false, {}, true, false},
      {"nothing there, yet", Untrusted, "", {}, {}, false, true, false, false, {}, false, false, "writable"},
  };
  for (const Case& c : cases) {
    // Adds the row's label to any failure inside this pass of the loop, since the checks below do
    // not name the row themselves.
    SCOPED_TRACE(c.what);
    const os::Verdict v = trust::decide(facts(c));
    EXPECT_EQ(v.allow, c.allow);
    // After a refusal nothing runs, so the trusted flag is not compared; the false in those rows
    // is a placeholder.
    if (c.allow) {
      EXPECT_EQ(v.trusted, c.trusted_after);
    }
    // Compared for allowed starts as well, so a reason left behind on an allowed verdict fails the
    // test.
    EXPECT_EQ(v.reason, c.reason);
  }
}

// The false entries guard against loose matching: ENV is unsafe but ENVIRONMENT is not, and
// PYTHONPATH is unsafe but PYTHONNOUSERSITE is not. LUA_INIT_5_4 and BASH_FUNC_f%% carry a
// variable part, a version or a function name, and must still be caught.
TEST(TrustRule, EnvironmentVariablesThatReadCodeAreNamed) {
  const struct {
    const char* name;
    bool unsafe;
  } cases[] = {
      {"LD_PRELOAD", true},   {"LD_LIBRARY_PATH", true}, {"LD_AUDIT", true},
      {"GCONV_PATH", true},   {"GLIBC_TUNABLES", true},  {"BASH_ENV", true},
      {"ENV", true},          {"SHELLOPTS", true},       {"PS4", true},
      {"PERL5OPT", true},     {"PERL5LIB", true},        {"PERL5DB", true},
      {"PYTHONPATH", true},   {"PYTHONSTARTUP", true},   {"RUBYOPT", true},
      {"NODE_OPTIONS", true}, {"LUA_INIT_5_4", true},    {"BASH_FUNC_f%%", true},
      {"PATH", false},        {"HOME", false},           {"TERM", false},
      {"LANG", false},        {"LC_ALL", false},         {"LESSSECURE", false},
      {"ENVIRONMENT", false}, {"SHELL", false},          {"PYTHONNOUSERSITE", false},
      {"PYTHONSAFEPATH", false},
  };
  for (const auto& c : cases) EXPECT_EQ(trust::unsafe_name(c.name), c.unsafe) << c.name;
  // The answer is the offending name itself: HOME is passed over and PYTHONHOME is reported,
  // though LD_DEBUG follows it.
  EXPECT_EQ(trust::unsafe_variable({"HOME", "PYTHONHOME", "LD_DEBUG"}), "PYTHONHOME");
  // An empty result means that no name in the list is unsafe.
  EXPECT_EQ(trust::unsafe_variable({"HOME", "TERM"}), "");
}

// A trailing version of digits and dots does not change the kind, so python3.11 and tclsh8.6 are
// still interpreters. Other endings do count: python-config and vim.basic are Other, and shred is
// not taken for a shell because it begins with "sh".
TEST(TrustRule, KindsGoByTheFilesNameVersionsIncluded) {
  const struct {
    const char* name;
    ProgramKind kind;
  } cases[] = {
      {"sh", ProgramKind::Shell},           {"bash", ProgramKind::Shell},
      {"python3.11", ProgramKind::Interpreter}, {"perl5.36.0", ProgramKind::Interpreter},
      {"tclsh8.6", ProgramKind::Interpreter},   {"irb", ProgramKind::Interpreter},
      {"gdb", ProgramKind::Debugger},       {"busybox", ProgramKind::Multiplexer},
      {"xargs", ProgramKind::Runner},       {"setarch", ProgramKind::Runner},       {"ld-linux-x86-64.so.2", ProgramKind::Loader},
      {"less", ProgramKind::Other},         {"python-config", ProgramKind::Other},
      {"shred", ProgramKind::Other},        {"vim.basic", ProgramKind::Other},
  };
  // Names the entry on failure, as there is no trace label in this loop.
  for (const auto& c : cases) EXPECT_EQ(trust::kind_of(c.name), c.kind) << c.name;
}

}  // namespace

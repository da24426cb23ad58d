// The command line of the four programs through the real binaries: --help, --version and a bad
// argument, without a terminal and in one. Each answers on the right stream with the right exit
// code, creates no file and leaves the terminal alone (not one control sequence).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/common/vtscreen.h"

// Crosses a table of programs with a table of requests and runs each pair as a real child process
// in its own temporary directory. RunWithoutTerminal spawns the child with its outputs sent to
// files, waits for it and returns an Outcome, from which the tests check exit code, both texts and
// what the directory holds afterwards. The terminal test runs the same pairs through vt::Terminal
// instead. The last two tests bring their own argument lists, for mixed requests and for refused
// arguments or directories.
extern char** environ;

namespace {

struct Program {
  // Also the expected start of the program's output: "menuexec " before the version number and
  // "menuexec: " before an error.
  const char* name;
  const char* path;   // under the build directory
  const char* usage;  // the help text's first line begins so
};
// A row added here goes through the three tests that loop over this table; the last test has its
// own paths.
const Program kPrograms[] = {
    {"menuexec", "/menuexec/menuexec", "Usage: menuexec [OPTION]... [MENU]"},
    {"menumaint", "/menumaint/menumaint", "Usage: menumaint [OPTION]... [DIR]"},
    {"usermaint", "/usermaint/usermaint", "Usage: usermaint [OPTION]... [DIR]"},
    {"keyedtool", "/tools/keyedtool/keyedtool", "Usage:"},
    {"menuctl", "/menuctl/menuctl", "Usage: menuctl [OPTION]... COMMAND"},
};

struct Ask {
  // More than a label for the trace: the tests compare this text with "--help", "--version" and
  // "-V" to choose what to expect, so rewording one of those changes the checks.
  const char* what;
  std::vector<std::string> args;
  int code;
  bool on_stdout;  // the answer goes to standard output (else one line to standard error)
};
const Ask kAsks[] = {
    {"--help", {"--help"}, 0, true},
    {"-h", {"-h"}, 0, true},
    {"--version", {"--version"}, 0, true},
    {"-V", {"-V"}, 0, true},
    {"an unknown option", {"--no-such-option"}, 2, false},
    {"an unknown short option", {"-q"}, 2, false},
};

struct Outcome {
  // Stays -1 when the program could not be spawned, which no expected code equals.
  int code = -1;
  std::string out, err;
};

// A file that cannot be opened reads as an empty string, the same as an empty file.
std::string Slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// Runs the program in dir with standard input from /dev/null and both outputs into files
// outside dir.
Outcome RunWithoutTerminal(const std::string& path, const std::vector<std::string>& args,
                           const std::string& dir) {
  // A directory of its own, so that the two capture files never show up in the listing of dir.
  vt::TempDir outs;
  const std::string out = outs.file("out"), err = outs.file("err");
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // The argv pointers below point into these strings, so the vector must be complete before they
  // are taken and must outlive the spawn.
  std::vector<std::string> all{path};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  // posix_spawn finds the end of the arguments by this null pointer.
  argv.push_back(nullptr);
  const std::string old = std::filesystem::current_path().string();
  // The child inherits the working directory at the spawn, so this process moves there and back.
  // The directory belongs to the whole process, and a relative path would be looked up from dir.
  std::filesystem::current_path(dir);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, path.c_str(), &fa, nullptr, argv.data(), environ);
  std::filesystem::current_path(old);
  posix_spawn_file_actions_destroy(&fa);
  Outcome o;
  // posix_spawn returns the error number itself; there is no child to wait for then.
  if (rc != 0) return o;
  int status = 0;
  waitpid(pid, &status, 0);
  // A death by signal is reported as a shell does it: signal 11 gives 139, which cannot pass for
  // the 0, 1 or 2 the tests expect.
  o.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  // Read only after waitpid, when the program has finished writing.
  o.out = Slurp(out);
  o.err = Slurp(err);
  return o;
}

// The iterator leaves out "." and "..", so an empty directory gives "".
std::string Listing(const std::string& dir) {
  std::string names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names += e.path().filename().string() + " ";
  return names;
}

// Counts newlines, not pieces of text: a message without its final newline counts as 0 and fails a
// check for one line.
int Lines(const std::string& s) { return static_cast<int>(std::count(s.begin(), s.end(), '\n')); }

TEST(CommandLine, EveryProgramAnswersWithoutATerminalAndCreatesNothing) {
  for (const Program& p : kPrograms) {
    for (const Ask& a : kAsks) {
      SCOPED_TRACE(std::string(p.name) + " " + a.what);
      vt::TempDir dir;
      Outcome o = RunWithoutTerminal(std::string(MENU_BIN_DIR) + p.path, a.args, dir.path);
      EXPECT_EQ(o.code, a.code);
      if (a.on_stdout) {
        EXPECT_EQ(o.err, "");
        // The second character is 'V' only in "-V"; "--version" has '-' there and needs the full
        // comparison.
        if (a.what[1] == 'V' || std::string(a.what) == "--version")
          EXPECT_EQ(o.out, std::string(p.name) + " " + MENU_VERSION + "\n");
        else
          EXPECT_EQ(o.out.rfind(p.usage, 0), 0u) << o.out;
        if (std::string(a.what) == "--help") {
          EXPECT_NE(o.out.find("Exit codes:"), std::string::npos);
          EXPECT_NE(o.out.find("2  bad arguments"), std::string::npos);
        }
      } else {
        EXPECT_EQ(o.out, "");
        EXPECT_EQ(Lines(o.err), 1) << o.err;
        // rfind from position 0 can match only at the very start, so a result of 0 means "begins
        // with".
        EXPECT_EQ(o.err.rfind(std::string(p.name) + ": ", 0), 0u) << o.err;
      }
      EXPECT_EQ(o.out.find('\x1b'), std::string::npos);
      EXPECT_EQ(Listing(dir.path), "") << "files were created";
    }
  }
}

TEST(CommandLine, InATerminalTheAnswerIsPlainTextAndTheScreenIsNotTaken) {
  for (const Program& p : kPrograms) {
    for (const Ask& a : kAsks) {
      SCOPED_TRACE(std::string(p.name) + " " + a.what);
      vt::TempDir dir;
      vt::Spawn s;
      s.argv = {std::string(MENU_BIN_DIR) + p.path};
      s.argv.insert(s.argv.end(), a.args.begin(), a.args.end());
      s.cwd = dir.path;
      vt::Terminal t;
      ASSERT_TRUE(t.start(s)) << t.error();
      // The exit status and the complete output are looked at only after the program has ended. A
      // failed ASSERT leaves the whole test, so the remaining pairs are not run.
      ASSERT_TRUE(t.wait_exit()) << t.dump();
      EXPECT_EQ(t.exit_status(), a.code);
      // No escape sequence at all: no alternate screen, no colours, no cursor moves.
      EXPECT_EQ(t.output().find('\x1b'), std::string::npos) << t.dump();
      // Standard output and standard error arrive mixed on a terminal, so only the beginning is
      // compared: the usage for help, the program's name for both a version line and an error.
      const bool help = a.on_stdout && std::string(a.what) != "--version" && std::string(a.what) != "-V";
      EXPECT_EQ(t.output().rfind(help ? std::string(p.usage) : std::string(p.name), 0), 0u) << t.output();
      EXPECT_EQ(Listing(dir.path), "") << "files were created";
    }
  }
}

// A help or version request is answered even among arguments that would be refused; after
// "--" it is an argument like any other.
TEST(CommandLine, HelpAndVersionAmongBadArguments) {
  for (const Program& p : kPrograms) {
    // Of two valid requests the first wins: "-h -V" prints the help. The trace below reads args[0]
    // and args[1], so a case needs at least two arguments.
    struct Case {
      std::vector<std::string> args;
      bool version;
    } cases[] = {
        {{"--no-such-option", "--help"}, false}, {{"-q", "-V"}, true}, {{"-h", "-V"}, false}};
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(p.name) + " " + c.args[0] + " " + c.args[1]);
      vt::TempDir dir;
      Outcome o = RunWithoutTerminal(std::string(MENU_BIN_DIR) + p.path, c.args, dir.path);
      EXPECT_EQ(o.code, 0);
      EXPECT_EQ(o.err, "");
      if (c.version)
        EXPECT_EQ(o.out, std::string(p.name) + " " + MENU_VERSION + "\n");
      else
        EXPECT_EQ(o.out.rfind(p.usage, 0), 0u) << o.out;
    }
  }
  // Behind "--" the word "--help" counts as a second menu name beside MAIN, and is refused with
  // code 2 like two menus in the next test.
  vt::TempDir dir;
  Outcome o = RunWithoutTerminal(std::string(MENU_BIN_DIR) + "/menuexec/menuexec",
                                 {"MAIN", "--", "--help"}, dir.path);
  EXPECT_EQ(o.code, 2);
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(o.err.rfind("menuexec: ", 0), 0u) << o.err;
}

// The remaining argument errors and the directory of the maintenance programs.
TEST(CommandLine, BadArgumentsAndDirectories) {
  struct Case {
    const char* what;
    const char* path;
    std::vector<std::string> args;
    // 2 for arguments that are refused, 1 for a directory that cannot be found.
    int code;
    const char* err;  // the start of the one line on standard error ("" for none)
  } cases[] = {
      {"menuexec with two menus", "/menuexec/menuexec", {"A", "B"}, 2, "menuexec: "},
      {"usermaint with two directories", "/usermaint/usermaint", {"a", "b"}, 2, "usermaint: "},
      {"menumaint with two directories", "/menumaint/menumaint", {"a", "b"}, 2, "menumaint: "},
      {"usermaint in a directory that is not there", "/usermaint/usermaint", {"/nonexistent/menus"}, 1,
       "usermaint: /nonexistent/menus: No such file or directory"},
      {"menumaint in a directory that is not there", "/menumaint/menumaint", {"/nonexistent/menus"}, 1,
       "menumaint: /nonexistent/menus: No such file or directory"},
      {"keyedtool without a command", "/tools/keyedtool/keyedtool", {}, 2, "keyedtool: no command"},
      {"keyedtool with an unknown command", "/tools/keyedtool/keyedtool", {"fix"}, 2, "keyedtool: unknown command fix"},
      {"menuctl without a command", "/menuctl/menuctl", {}, 2, "menuctl: "},
      {"menuctl with an unknown command", "/menuctl/menuctl", {"fix"}, 2, "menuctl: "},
      {"menuctl menu import without its menu file", "/menuctl/menuctl", {"menu", "import", "a.toml"}, 2, "menuctl: "},
      {"menuctl menu check with a level above 255", "/menuctl/menuctl", {"menu", "check", "M.MDF", "--level", "300"}, 2, "menuctl: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Empty at the start, so names such as a.toml and M.MDF do not exist in it; code 2 is still
    // expected, for the arguments themselves.
    vt::TempDir dir;
    Outcome o = RunWithoutTerminal(std::string(MENU_BIN_DIR) + c.path, c.args, dir.path);
    EXPECT_EQ(o.code, c.code);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(Lines(o.err), 1) << o.err;
    EXPECT_EQ(o.err.rfind(c.err, 0), 0u) << o.err;
    // The refused names, such as "a" and "b", must not have been created as directories or files.
    EXPECT_EQ(Listing(dir.path), "");
  }
}

}  // namespace

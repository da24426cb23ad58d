// The configuration of the login shell: a table of files read in-process (what each section
// gets, which faults are found and where), and `menushell --check` on files through the program.
#include <fcntl.h>
#include <sys/stat.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "menushell/config.h"
#include "tests/common/vtscreen.h"

// The tests in the first part hand configuration text straight to shellconf::parse and look at the
// result through executor_args and pick, so no file or process is involved. The ShellCheck tests
// instead write files into a temporary directory and start the built menushell through RunShell,
// which returns the exit code and both outputs as an Outcome. Expected line numbers are counted by
// hand from the configuration text, so adding or removing a line there moves them. The child
// process is given this process's environment through environ.
extern char** environ;

namespace {

using shellconf::Login;

// Joins the arguments with single spaces in the order executor_args gives them, so the comparisons
// below fix the order of the options as well as their presence. The "--" before the menu name is
// one of these arguments.
std::string Args(const shellconf::Section& s) {
  std::string r;
  for (const std::string& a : shellconf::executor_args(s)) r += (r.empty() ? "" : " ") + a;
  return r;
}

TEST(ShellConfig, SectionsInheritTheTopLevelAndTheFirstGroupThatHoldsTheAccountWins) {
  const char* text =
      "idle_timeout = 15\n"
      "escape_delay = 50\n"
      "locale = \"C.UTF-8\"\n"
      "trust = [\"/usr/bin/make\"]\n"
      "record_keep_days = 90\n"
      "\n"
      "[[section]]\n"
      "group = \"clerks\"\n"
      "directory = \"/srv/menus/clerks\"\n"
      "menu = \"CLERKS\"\n"
      "login = \"account\"\n"
      "\n"
      "[[section]]\n"
      "group = \"staff\"\n"
      "directory = \"/srv/menus\"\n"
      "menu = \"MAIN\"\n"
      "login = \"groups\"\n"
      "level_groups = \"menu-level-\"\n"
      "idle_timeout = 0.5\n"
      "containment = false\n"
      "curtain = false\n"
      "uncontained = [\"/srv/menus/PRINT.BAT\"]\n"
      "record = true\n"
      "\n"
      "[[section]]\n"
      "directory = \"/srv/menus\"\n"
      "menu = \"GUEST\"\n";
  // The same Config and error list serve the three parse calls of this test, so the later
  // expectations also show that a new parse replaces the earlier sections.
  shellconf::Config c;
  std::vector<std::string> errors;
  // The streamed errors.front() is evaluated only when the assertion fails; on success the list
  // may be empty and front() must not be reached.
  ASSERT_TRUE(shellconf::parse(text, "m.conf", c, errors)) << errors.front();
  ASSERT_EQ(c.sections.size(), 3u);
  // This section sets none of the timing or trust keys itself: 15, 50 and /usr/bin/make come from
  // the top level.
  EXPECT_EQ(Args(c.sections[0]),
            "--account-login --idle-timeout 15 --escape-delay 50 --trust /usr/bin/make -- CLERKS");
  // The section's own 0.5 replaces the inherited 15, while the escape delay of 50 is still
  // inherited. login = "groups" gives --account-login as "account" does, plus --level-groups with
  // the prefix.
  EXPECT_EQ(Args(c.sections[1]),
            "--account-login --level-groups menu-level- --idle-timeout 0.5 --escape-delay 50 "
            "--no-containment --no-curtain --record --trust /usr/bin/make --uncontained /srv/menus/PRINT.BAT -- MAIN");
  // Without a login key there is no --account-login.
  EXPECT_EQ(Args(c.sections[2]), "--idle-timeout 15 --escape-delay 50 --trust /usr/bin/make -- GUEST");
  // The locale is inherited too, but it is not among the executor's arguments, so the field is
  // read directly.
  EXPECT_EQ(c.sections[1].locale, "C.UTF-8");
  EXPECT_EQ(c.sections[1].line, 13);
  EXPECT_EQ(c.record_keep_days, 90);

  // The last section of the text names no group, so it takes accounts that match nothing above it,
  // even one with an empty group list. That is why the loop can dereference what pick returns.
  struct Pick {
    std::vector<std::string> groups;
    const char* menu;
  } picks[] = {{{"staff", "clerks"}, "CLERKS"},  // the order of the file, not of the groups
               {{"users", "staff"}, "MAIN"},
               {{"users"}, "GUEST"},
               {{}, "GUEST"}};
  for (const Pick& p : picks) EXPECT_EQ(shellconf::pick(c, p.groups)->menu, p.menu);

  // Without a default section an account in none of the groups gets nothing.
  ASSERT_TRUE(shellconf::parse("[[section]]\ngroup = \"a\"\ndirectory = \"/m\"\nmenu = \"M\"\n", "m.conf", c,
                               errors));
  // A null result also shows that the GUEST section of the previous parse is gone, since it would
  // have taken this account.
  EXPECT_EQ(shellconf::pick(c, {"b"}), nullptr);
  // A file without sections is the section for everyone.
  ASSERT_TRUE(shellconf::parse("directory = \"/m\"\nmenu = \"M\"\n", "m.conf", c, errors));
  ASSERT_EQ(c.sections.size(), 1u);
  // The arguments shrink to the separator and the menu: the idle timeout, escape delay and trust
  // list of the first text have not survived either.
  EXPECT_EQ(Args(*shellconf::pick(c, {})), "-- M");
}

TEST(ShellConfig, EveryFaultIsFoundWithItsLine) {
  const std::string base = "directory = \"/srv/menus\"\nmenu = \"MAIN\"\n";  // lines 1, 2
  struct Bad {
    std::string text;
    const char* error;  // the first one, as "m.conf:LINE: reason"
  } cases[] = {
      {base + "menu = \"X\"\n", "m.conf:3: "},                                 // a syntax error
      {base + "idle = 5\n", "m.conf:3: unknown key \"idle\""},
      {base + "[[section]]\ngroup = \"a\"\nmenus = \"X\"\n", "m.conf:5: unknown key \"menus\""},
      {"menu = \"MAIN\"\n", "m.conf:1: \"directory\" is missing"},
      {"directory = \"srv/menus\"\nmenu = \"MAIN\"\n", "m.conf:1: \"directory\" must be an absolute path"},
      {"directory = \"/srv\"\nmenu = \"../etc/MAIN\"\n", "m.conf:2: \"menu\" must be the name"},
      {base + "login = \"root\"\n", "m.conf:3: \"login\" must be"},
      {base + "login = \"groups\"\n", "m.conf:1: login = \"groups\" needs \"level_groups\""},
      {base + "level_groups = \"menu-\"\n", "m.conf:1: \"level_groups\" is only for login = \"groups\""},
      {base + "idle_timeout = -1\n", "m.conf:3: \"idle_timeout\" must be"},
      {base + "idle_timeout = \"15\"\n", "m.conf:3: \"idle_timeout\" must be"},
      {base + "escape_delay = 5\n", "m.conf:3: \"escape_delay\" must be"},
      {base + "locale = \"../../tmp/x\"\n", "m.conf:3: \"locale\" must be"},
      {base + "containment = \"no\"\n", "m.conf:3: \"containment\" must be true or false"},
      {base + "curtain = 0\n", "m.conf:3: \"curtain\" must be true or false"},
      {base + "record = 1\n", "m.conf:3: \"record\" must be true or false"},
      {base + "record_keep_days = 0\n", "m.conf:3: \"record_keep_days\" must be days from 1 to 36500"},
      {base + "[[section]]\nrecord_keep_days = 5\n", "m.conf:4: \"record_keep_days\" belongs at the top"},
      {base + "trust = [\"make\"]\n", "m.conf:3: \"trust\" holds the absolute paths"},
      {base + "uncontained = \"/x\"\n", "m.conf:3: \"uncontained\" must be a list of item programs"},
      {base + "uncontained = [\"X.BAT\"]\n", "m.conf:3: \"uncontained\" holds the absolute paths"},
      {base + "group = \"a\"\n", "m.conf:3: \"group\" belongs in a [[section]]"},
      {base + "[section]\ngroup = \"a\"\n", "m.conf:3: \"section\" must be tables"},
      {base + "[[section]]\nmenu = \"A\"\n[[section]]\ngroup = \"b\"\n",
       "m.conf:3: the section for everyone (without \"group\" or \"user\") must be the last one"},
      {base + "[[section]]\ngroup = \"a\"\n[[section]]\ngroup = \"a\"\n",
       "m.conf:5: group \"a\" has a section above already"},
      {base + "[[section]]\nuser = \"jo\"\n[[section]]\nuser = \"jo\"\n",
       "m.conf:5: user \"jo\" has a section above already"},
      {base + "[[section]]\ngroup = \"a:b\"\n", "m.conf:4: \"group\" must be the name of a group"},
      {base + "user = \"jo\"\n", "m.conf:3: \"user\" belongs in a [[section]]"},
      {"[[+x]]\n", "m.conf:1: "},
  };
  for (const Bad& b : cases) {
    shellconf::Config c;
    std::vector<std::string> errors;
    EXPECT_FALSE(shellconf::parse(b.text, "m.conf", c, errors)) << b.text;
    ASSERT_FALSE(errors.empty()) << b.text;
    // rfind with position 0 matches only at the start of the message, so a row may give just the
    // beginning. The rows ending in "m.conf:3: " or "m.conf:1: " fix the place of a syntax error
    // and leave its wording open.
    EXPECT_EQ(errors.front().rfind(b.error, 0), 0u) << b.text << "\n" << errors.front();
  }
}

// ---- menushell --check ------------------------------------------------------------------

struct Outcome {
  // Stays -1 when the program could not be started, a value that neither an exit status nor 128
  // plus a signal number can take.
  int code = -1;
  std::string out, err;
};

// A file that cannot be opened reads as an empty string, the same as an empty file.
std::string Slurp(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Runs menushell to its end with /dev/null as input and both outputs in files, so none of its
// three standard streams is a terminal; the refusal test at the end relies on this. Files also let
// the child write any amount before it is read, where a full pipe would block it while waitpid
// waits, for example with the listing of 20,000 sections.
Outcome RunShell(const std::vector<std::string>& args) {
  vt::TempDir outs;
  const std::string out = outs.file("out"), err = outs.file("err");
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<std::string> all{std::string(MENU_BIN_DIR) + "/menuexec/menushell"};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // argv points into the strings of all, so all must be complete before this loop and stay
  // unchanged until the spawn.
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  Outcome o;
  const int rc = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  // posix_spawn returns its error number directly. After a failure there is no child to wait for,
  // so this return has to come before waitpid.
  if (rc != 0) return o;
  int status = 0;
  waitpid(pid, &status, 0);
  // A child ended by a signal gives 128 plus its number, as shells report it: signal 11 becomes
  // 139.
  o.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  o.out = Slurp(out);
  o.err = Slurp(err);
  return o;
}

// Names as directory services write them, and an account's own section.
TEST(ShellConfig, GroupNamesOfDirectoriesAndAUsersSection) {
  // The top level has a menu, but with sections present it serves only as a default for them: an
  // account that fits no section is refused and does not get MAIN.
  const std::string text =
      "directory = \"/srv/menus\"\nmenu = \"MAIN\"\n"
      "[[section]]\ngroup = \"domain users\"\nuser = \"jo\"\nmenu = \"JO\"\n"
      "[[section]]\nuser = \"ann\"\nmenu = \"ANN\"\n"
      "[[section]]\ngroup = \"menu@corp.example\"\nmenu = \"CORP\"\n"
      "[[section]]\ngroup = \"host$\"\nmenu = \"HOST\"\n";
  shellconf::Config c;
  std::vector<std::string> errors;
  ASSERT_TRUE(shellconf::parse(text, "m.conf", c, errors)) << errors.front();
  // A section with both a group and a user needs both to match: jo without "domain users" is
  // refused, and so is bob with it. A section with a user alone ignores the groups, as for ann.
  struct Case {
    const char* account;
    std::vector<std::string> groups;
    const char* menu;  // null: refused
  } cases[] = {
      {"jo", {"domain users"}, "JO"},      {"jo", {"staff"}, nullptr},  {"ann", {}, "ANN"},
      {"bob", {"menu@corp.example"}, "CORP"}, {"bob", {"host$"}, "HOST"}, {"bob", {"domain users"}, nullptr},
  };
  for (const Case& k : cases) {
    const shellconf::Section* s = shellconf::pick(c, k.account, k.groups);
    if (!k.menu) {
      EXPECT_EQ(s, nullptr) << k.account;
    } else {
      ASSERT_NE(s, nullptr) << k.account;
      EXPECT_EQ(s->menu, k.menu) << k.account;
    }
  }
}

TEST(ShellCheck, PrintsWhatEachGroupGetsOrEveryFault) {
  vt::TempDir dir;
  dir.write("MAIN.MDF", "");
  // The name is in lower case while the configuration says GUEST, so the check must find the menu
  // file regardless of case.
  dir.write("guest.mdf", "");
  dir.write("good.conf",
            "idle_timeout = 15\n"
            "[[section]]\ngroup = \"root\"\ndirectory = \"" + dir.path + "\"\nmenu = \"MAIN\"\nlogin = \"account\"\n"
            "[[section]]\ndirectory = \"" + dir.path + "\"\nmenu = \"GUEST\"\n");
  Outcome o = RunShell({"--check", dir.file("good.conf")});
  EXPECT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(o.out, dir.file("good.conf") + ": sound\n" +
                       "group root: cd " + dir.path + "; menuexec --account-login --idle-timeout 15 -- MAIN\n" +
                       "everyone else: cd " + dir.path + "; menuexec --idle-timeout 15 -- GUEST\n");
  EXPECT_EQ(o.err, "");

  // One account's section and every setting it gets, as sshd -T does.
  o = RunShell({"--check", "--account", "root", dir.file("good.conf")});
  EXPECT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(o.out, "account root: group root, " + dir.file("good.conf") + ":2\n" + "directory " + dir.path +
                       "\nmenu MAIN\nlogin account\nlevel_groups -\nidle_timeout 15\nescape_delay -\nlocale -\n"
                       "containment true\ntrust []\n");

  // Sections for groups alone: everyone else is refused, and says so.
  dir.write("groups.conf", "[[section]]\ngroup = \"root\"\ndirectory = \"" + dir.path + "\"\nmenu = \"MAIN\"\n");
  o = RunShell({"--check", dir.file("groups.conf")});
  EXPECT_EQ(o.code, 0) << o.err;
  EXPECT_NE(o.out.find("\neveryone else: refused\n"), std::string::npos) << o.out;
  o = RunShell({"--check", "--account=nobody", dir.file("groups.conf")});
  EXPECT_EQ(o.out, "account nobody: refused: no section fits its groups\n") << o.err;

  struct Bad {
    std::string text;
    std::string error;
  } bad[] = {
      {"directory = \"/nonexistent-menus\"\nmenu = \"GUEST\"\n", ":1: /nonexistent-menus does not exist"},
      {"directory = \"" + dir.path + "\"\nmenu = \"NONE\"\n", ":1: the menu " + dir.path + "/NONE.MDF does not exist"},
      {"directory = \"/srv\"\nmenu = \"MAIN\"\nfirst_menu = \"X\"\nlogin = \"any\"\n", ":3: unknown key \"first_menu\""},
      {"[[+x]]\n", ":1: "},
  };
  for (const Bad& b : bad) {
    dir.write("bad.conf", b.text);
    o = RunShell({"--check", dir.file("bad.conf")});
    EXPECT_EQ(o.code, 1) << b.text;
    EXPECT_EQ(o.out, "") << b.text;
    EXPECT_NE(o.err.find("bad.conf" + b.error), std::string::npos) << b.text << o.err;
  }

  // Neither a pipe nor a device nor a huge file is waited on or read whole.
  ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
  // One byte over the limit. The expected message spells the limit out as 1048576, so a change of
  // kMaxFileBytes has to be made there too.
  dir.write("huge.conf", std::string(shellconf::kMaxFileBytes + 1, '#'));
  struct Refused {
    std::string path, error;
  } refused[] = {
      {dir.file("missing.conf"), ": No such file or directory"},
      {dir.file("fifo"), ": is not a regular file"},
      {"/dev/zero", ": is not a regular file"},
      {dir.file("huge.conf"), ": is larger than 1048576 bytes"},
  };
  for (const Refused& r : refused) {
    o = RunShell({"--check", r.path});
    EXPECT_EQ(o.code, 1) << r.path;
    EXPECT_EQ(o.err, "menushell: " + r.path + r.error + "\n");
  }
  // Wrong usage, here two files, has its own exit code 2, apart from the 1 of a faulty
  // configuration.
  EXPECT_EQ(RunShell({"--check", "a", "b"}).code, 2);
}

// The checks over the sections take one pass: 20,000 sections are checked as any file is (their
// time is measured by the benchmark, not here).
TEST(ShellCheck, TwentyThousandSections) {
  vt::TempDir dir;
  dir.write("MAIN.MDF", "");
  std::string text = "directory = \"" + dir.path + "\"\nmenu = \"MAIN\"\n";
  for (int i = 0; i < 20000; ++i) text += "[[section]]\ngroup = \"g" + std::to_string(i) + "\"\n";
  dir.write("many.conf", text);
  Outcome o = RunShell({"--check", dir.file("many.conf")});
  EXPECT_EQ(o.code, 0) << o.err;
  EXPECT_NE(o.out.find("\ngroup g19999: cd "), std::string::npos);
  dir.write("many.conf", text + "[[section]]\ngroup = \"g7\"\n");
  o = RunShell({"--check", dir.file("many.conf")});
  EXPECT_EQ(o.code, 1);
  EXPECT_EQ(o.err, "menushell: " + dir.file("many.conf") + ":40003: group \"g7\" has a section above already\n");
}

TEST(ShellCheck, CommandsAndLogInsWithoutATerminalAreRefused) {
  // The longer message, with the hint about ssh -t, is for a log-in that would get the menu if it
  // had a terminal; a foreign command or a lone -l gets the short one. Both leave standard output
  // empty.
  struct Case {
    std::vector<std::string> args;
    const char* err;
  } cases[] = {
      {{"-c", "ls -l"}, "This account offers a menu only.\n"},
      {{"-c", "/usr/lib/openssh/sftp-server"}, "This account offers a menu only.\n"},
      {{"-l"}, "This account offers a menu only.\n"},
      {{}, "This account offers a menu only (it needs a terminal: ssh -t).\n"},
      // The command sshd's ForceCommand gives is the program itself.
      {{"-c", std::string(MENU_BIN_DIR) + "/menuexec/menushell"},
       "This account offers a menu only (it needs a terminal: ssh -t).\n"},
  };
  for (const Case& c : cases) {
    Outcome o = RunShell(c.args);
    EXPECT_EQ(o.code, 1);
    EXPECT_EQ(o.err, c.err);
    EXPECT_EQ(o.out, "");
  }
  Outcome o = RunShell({"--version"});
  EXPECT_EQ(o.code, 0);
  // Only the start is compared, so the test does not depend on the version number.
  EXPECT_EQ(o.out.rfind("menushell ", 0), 0u);
}

}  // namespace

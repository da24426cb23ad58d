// The executor and usermaint against a hostile menu user and a careless administrator: item
// names read as options, menus typed from elsewhere, the keyed report written through a link,
// special files under the dictionary's names, signals while a program runs, a program that
// takes the terminal, keys under the size notice, and the idle timeout.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "tests/e2e/login_scene.h"
#include "tests/e2e/menuexec_scene.h"
#include "tests/e2e/usermaint_scene.h"

namespace {

using scene::Item;
using scene::MenuShown;
using scene::WriteMenu;
namespace keys = vt::keys;

// Uses lstat, so the answer is about the name itself: a symbolic link counts as existing even when
// its target is missing.
bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// The script records its own $0. The kernel hands an interpreter the path the script was started
// by, so the recorded text shows whether the name reached /bin/sh bare, where it would be read as
// an option, or with a directory in front.
TEST(Escapes, AProgramNamedLikeAnOptionIsStartedByItsPath) {
  vt::TempDir dir;
  // Run as "/bin/sh -i", the script would be an interactive shell; run by its path it writes
  // what its interpreter was given.
  dir.write("-i", "#!/bin/sh\necho \"$0\" > ran.txt\n", true);
  WriteMenu(dir, "MAIN.MDF", {Item("Option", "-i")});
  vt::Terminal t;
  ASSERT_TRUE(login_scene::StartLoggedIn(t, dir, scene::Executor(dir, {"MAIN"})));
  ASSERT_TRUE(t.wait_for([&] { return MenuShown(t, 1, "Option", 1); })) << t.dump(true);
  t.send(keys::kEnter);
  // The menu was already on the screen before Enter, so it proves nothing alone; the file shows
  // that the script ran, and the menu that the executor is in charge again.
  ASSERT_TRUE(t.wait_for([&] { return Exists(dir.file("ran.txt")) && MenuShown(t, 1, "Option", 1); }))
      << t.dump();
  EXPECT_EQ(dir.read("ran.txt"), "./-i\n");
}

// Each typed form names a menu that really exists in another directory. The current directory has
// an EVIL.MDF of its own, so a program that merely cut the typed name down to its last part would
// open "Here" and miss the expected error.
TEST(Escapes, AMenuTypedAtThePromptMustBeInTheCurrentDirectory) {
  vt::TempDir other;
  WriteMenu(other, "EVIL.MDF", {Item("Not yours", "END")});
  std::string back = other.path;
  for (char& c : back)
    if (c == '/') c = '\\';
  for (const std::string& typed : {other.path + "/EVIL", back + "\\EVIL", std::string("C:EVIL")}) {
    vt::TempDir dir;
    WriteMenu(dir, "EVIL.MDF", {Item("Here", "END")});
    vt::Terminal t;
    // With no menu argument the executor asks for one. The refusal ends the program before any
    // log-in, which is why these runs need no user dictionary.
    ASSERT_TRUE(t.start(scene::Executor(dir, {}))) << t.error();
    ASSERT_TRUE(t.wait_contains("Menu File:")) << t.dump();
    t.send(typed + "\r");
    ASSERT_TRUE(t.wait_exit()) << typed << "\n" << t.dump();
    EXPECT_TRUE(t.contains("*** ERROR *** Menu Definition File Not Found.")) << typed << "\n"
                                                                           << t.dump();
  }
  // From the command line the administrator's directory counts.
  vt::TempDir dir;
  // Only the user dictionary is written here, so "Not yours" can come from nowhere but the
  // directory named in the argument.
  login_scene::WriteMenuUser(dir);
  vt::Terminal t;
  ASSERT_TRUE(t.start(scene::Executor(dir, {other.path + "/EVIL"}))) << t.error();
  ASSERT_TRUE(login_scene::LogInMenuUser(t)) << t.dump();
  ASSERT_TRUE(t.wait_for([&] { return MenuShown(t, 1, "Not yours", 1); })) << t.dump(true);
}

TEST(Escapes, TheKeyedReportReplacesALinkAndNeverWritesThroughIt) {
  vt::TempDir dir, elsewhere;
  elsewhere.write("victim", "precious\n");
  // A dictionary whose index leads to another id's record: a keyed fault at the log-in.
  login_scene::WriteMenu(dir, "MAIN.MDF", "Main", login_scene::MainItems());
  InitPageBuffer();
  dict::Write(dir.path, {{"abc", 10, "Jo"}, {"def", 20, "Di"}});
  std::string dat = dir.read(kUserDataFile);
  // Swap the two records' ids: each key now finds a record holding the other id.
  const size_t a = dat.find("ABC     "), d = dat.find("DEF     ");
  ASSERT_NE(a, std::string::npos);
  ASSERT_NE(d, std::string::npos);
  // Both positions were found before the first replacement, after which "DEF     " stands in the
  // data twice. Eight characters replace eight, so no record moves and the untouched index still
  // leads to the same places.
  dat.replace(a, 8, "DEF     ");
  dat.replace(d, 8, "ABC     ");
  dir.write(kUserDataFile, dat);
  // The report's name is taken in advance by a link to a file in another directory; opening that
  // name for writing in the ordinary way would follow the link and overwrite "precious".
  ASSERT_EQ(symlink(elsewhere.file("victim").c_str(), dir.file("KACCESS.ERR").c_str()), 0);

  vt::Terminal t;
  vt::Spawn s = scene::Executor(dir, {"MAIN"});
  ASSERT_TRUE(t.start(s)) << t.error();
  ASSERT_TRUE(t.wait_text(20, 6, "PLEASE ENTER YOUR USER IDENTIFICATION CODE")) << t.dump();
  // The index leads "abc" to the record that now holds DEF, and this mismatch is the keyed fault
  // that produces the report.
  t.send("abc\r");
  ASSERT_TRUE(t.wait_contains("See KACCESS.ERR for more information")) << t.dump();
  t.send(" ");
  ASSERT_TRUE(t.wait_exit()) << t.dump();
  EXPECT_EQ(elsewhere.read("victim"), "precious\n");
  struct stat st;
  // lstat again: stat would follow a surviving link and report the regular file behind it, so the
  // check would pass wrongly.
  ASSERT_EQ(lstat(dir.file("KACCESS.ERR").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_NE(dir.read("KACCESS.ERR").find("Keyed Access Fatal Error"), std::string::npos);
  // The four are MAIN.MDF, the dictionary's index and data file, and the report.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path), {}), 4);  // no temporary left
}

TEST(Escapes, OnlyRegularFilesAreDictionaryFiles) {
  struct Case {
    const char* what;
    const char* name;
    std::function<void(const std::string&)> make;
  } cases[] = {
      {"FIFO index", "USERDTY.IDX", [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0644), 0); }},
      {"dangling link index", "USERDTY.IDX",
       [](const std::string& p) { ASSERT_EQ(symlink("/nonexistent/x", p.c_str()), 0); }},
      {"looping link index", "USERDTY.IDX",
       [](const std::string& p) { ASSERT_EQ(symlink(p.c_str(), p.c_str()), 0); }},
      {"device index", "USERDTY.IDX",
       [](const std::string& p) { ASSERT_EQ(symlink("/dev/null", p.c_str()), 0); }},
      {"directory data file", "USERDTY.DAT",
       [](const std::string& p) { ASSERT_EQ(mkdir(p.c_str(), 0755), 0); }},
  };
  for (const Case& c : cases) {
    vt::TempDir dir;
    umscene::WriteUsers(dir, 3);
    // The name must be free first: mkfifo, symlink and mkdir all fail with EEXIST on a name in
    // use.
    std::filesystem::remove(dir.file(c.name));
    c.make(dir.file(c.name));
    vt::Terminal t;
    ASSERT_TRUE(t.start(umscene::Usermaint(dir))) << t.error();
    // For the FIFO this wait also shows that the program does not hang: a plain blocking open for
    // reading would wait for a writer that never comes.
    ASSERT_TRUE(t.wait_contains("is not a regular file")) << c.what << "\n" << t.dump();
    EXPECT_TRUE(t.contains(c.name)) << c.what << "\n" << t.dump();
    t.send(" ");
    ASSERT_TRUE(t.wait_exit()) << c.what << "\n" << t.dump();
    EXPECT_EQ(t.exit_status(), 1) << c.what;
    struct stat st;
    ASSERT_EQ(lstat(dir.file(c.name).c_str(), &st), 0) << c.what;
    // The special file must still be there. A regular file under this name would mean that the
    // program had made a new dictionary file in its place.
    EXPECT_FALSE(S_ISREG(st.st_mode)) << c.what << ": replaced";
  }
}

// A session ended from outside while a program runs: the program is told, and the executor
// ends with 128 + n once it is gone; a program that ignores the signal is killed after 5 s.
TEST(Escapes, SignalsForTheSessionReachTheRunningProgram) {
  struct Case {
    int sig;
    bool ignores;
  } cases[] = {{SIGTERM, false}, {SIGHUP, false}, {SIGTERM, true}};
  for (const Case& c : cases) {
    vt::TempDir dir;
    // An ignored signal stays ignored in the sleeps the script starts, so that loop survives. The
    // other trap leaves with 3, a code the executor must not pass on as its own. The shell runs a
    // trap between commands, so the short sleep keeps the answer quick.
    const std::string trap = c.ignores ? "trap '' TERM HUP\n"
                                       : "trap 'echo told > told.txt; exit 3' TERM HUP\n";
    dir.write("RUN.SH", "#!/bin/sh\n" + trap + "echo running\nwhile :; do sleep 0.1; done\n", true);
    WriteMenu(dir, "MAIN.MDF", {Item("Run", "RUN.SH")});
    vt::Terminal t;
    ASSERT_TRUE(login_scene::StartLoggedIn(t, dir, scene::Executor(dir, {"MAIN"})));
    ASSERT_TRUE(t.wait_for([&] { return MenuShown(t, 1, "Run", 1); })) << t.dump(true);
    t.send(keys::kEnter);
    // The script prints this after setting its trap, so the signal cannot arrive before the trap
    // is in place.
    ASSERT_TRUE(t.wait_contains("running")) << t.dump();
    const long long at = vt::now_ms();
    kill(t.pid(), c.sig);
    ASSERT_TRUE(t.wait_exit(15000)) << t.dump();
    // SIGTERM is 15 and SIGHUP is 1, so the codes are 143 and 129.
    EXPECT_EQ(t.exit_status(), 128 + c.sig) << c.sig;
    if (c.ignores) {
      // Half a second below the 5 s limit leaves room for timing differences; the 15 s wait above
      // leaves room for the full delay.
      EXPECT_GE(vt::now_ms() - at, 4500);
    } else {
      EXPECT_TRUE(Exists(dir.file("told.txt"))) << c.sig;
    }
  }
}

// After setpgid the script is in a background group, where tcsetpgrp would stop it with SIGTTOU
// unless that signal is ignored. took.txt is written only if the takeover worked. When the script
// ends, the terminal's foreground group is an empty one, and the executor must put its own back
// before it can read keys.
TEST(Escapes, TheTerminalIsTakenBackFromAProgramThatTookIt) {
  vt::TempDir dir;
  // The program puts itself in a process group of its own in the terminal's foreground.
  dir.write("TAKE.SH",
            "#!/usr/bin/perl\nuse POSIX;\n$SIG{TTOU}='IGNORE';\nsetpgid(0,0);\n"
            "tcsetpgrp(0, getpgrp()) or die;\nopen(F,'>took.txt'); close F;\n",
            true);
  WriteMenu(dir, "MAIN.MDF", {Item("Take", "TAKE.SH"), Item("Leave", "END")});
  vt::Terminal t;
  ASSERT_TRUE(login_scene::StartLoggedIn(t, dir, scene::Executor(dir, {"MAIN"})));
  ASSERT_TRUE(t.wait_for([&] { return MenuShown(t, 1, "Take", 1); })) << t.dump(true);
  t.send(keys::kEnter);
  ASSERT_TRUE(t.wait_for([&] { return Exists(dir.file("took.txt")) && MenuShown(t, 1, "Take", 1); }))
      << t.dump();
  // The moved highlight proves that keys reach the executor again; a redrawn menu alone would not.
  t.send(keys::kDown);
  ASSERT_TRUE(t.wait_for([&] { return MenuShown(t, 1, "Leave", 2); })) << t.dump();
  t.send(keys::kEnter);
  ASSERT_TRUE(t.wait_exit()) << t.dump();
  EXPECT_EQ(t.exit_status(), 0);
}

TEST(Escapes, KeysUnderTheSizeNoticeAreDroppedWithABell) {
  vt::TempDir dir;
  dir.write("RUN.SH", "#!/bin/sh\ntouch ran.txt\n", true);
  WriteMenu(dir, "MAIN.MDF", {Item("First", "X.EXE"), Item("Run", "RUN.SH")});
  vt::Terminal t;
  ASSERT_TRUE(login_scene::StartLoggedIn(t, dir, scene::Executor(dir, {"MAIN"})));
  ASSERT_TRUE(t.wait_for([&] { return MenuShown(t, 1, "First", 1); })) << t.dump(true);
  t.resize(10, 5);
  ASSERT_TRUE(t.wait_contains("The screen")) << t.dump();
  // Clears the count, so that the two bells awaited below belong to the two keys sent next.
  t.reset_counters();
  t.send(std::string(keys::kDown) + keys::kEnter);
  ASSERT_TRUE(t.wait_for([&] { return t.bells() == 2; })) << t.bells();
  t.resize(80, 25);
  // The highlight is still on item 1. Had the keys been kept for later, Down would have moved it
  // to "Run" and Enter would have made ran.txt.
  ASSERT_TRUE(t.wait_for([&] { return MenuShown(t, 1, "First", 1); })) << t.dump(true);
  EXPECT_FALSE(Exists(dir.file("ran.txt")));
}

// The first case leaves the log-in prompt untouched; the second logs in and waits at the menu,
// with an unusable environment value that the option must override.
TEST(IdleTimeout, NoKeyForTheTimeEndsTheSessionAtTheLogInAndAtTheMenu) {
  vt::TempDir dir;
  WriteMenu(dir, "MAIN.MDF", {Item("First", "END")});
  login_scene::WriteMenuUser(dir);
  // 0.05 minutes: three seconds. The environment's value, then the option over it.
  struct Case {
    std::vector<std::string> args, env;
    bool log_in;
  } cases[] = {{{"MAIN"}, {"MENU_TMOUT=0.05"}, false},
               {{"--idle-timeout", "0.05", "MAIN"}, {"MENU_TMOUT=junk"}, true}};
  for (const Case& c : cases) {
    vt::Spawn s = scene::Executor(dir, c.args);
    s.env = c.env;
    vt::Terminal t;
    ASSERT_TRUE(t.start(s)) << t.error();
    ASSERT_TRUE(t.wait_text(20, 6, "PLEASE ENTER YOUR USER IDENTIFICATION CODE")) << t.dump();
    if (c.log_in) {
      t.send("menu\r");
      ASSERT_TRUE(t.wait_for([&] { return MenuShown(t, 1, "First", 1); })) << t.dump(true);
    }
    const long long at = vt::now_ms();
    ASSERT_TRUE(t.wait_exit(15000)) << t.dump();
    EXPECT_EQ(t.exit_status(), 5);
    // The clock here starts only once the screen has been seen, a little after the program began
    // counting, so the bound is 2 s and not the full three.
    EXPECT_GE(vt::now_ms() - at, 2000);
    EXPECT_TRUE(login_scene::ScreenBlankFrom(t, 1)) << t.dump();
  }
}

TEST(Monochrome, TheHighlightedItemIsShownInReverseVideo) {
  for (const char* env : {"TERM=vt100", "NO_COLOR=1", "TERM=dumb"}) {
    vt::TempDir dir;
    WriteMenu(dir, "MAIN.MDF", {Item("First", "END"), Item("Second", "END")});
    vt::Spawn s = scene::Executor(dir, {"MAIN"});
    s.env = {env};
    vt::Terminal t;
    ASSERT_TRUE(login_scene::StartLoggedIn(t, dir, s));
    // Looks at the first character of the centred text only.
    auto reversed = [&](const char* text, int row) {
      return t.cell(scene::Centre(text), row).reverse;
    };
    ASSERT_TRUE(t.wait_for([&] { return t.text_at(scene::Centre("Second"), 10, 6) == "Second"; }))
        << env << "\n" << t.dump();
    EXPECT_TRUE(reversed("First", 9)) << env;
    EXPECT_FALSE(reversed("Second", 10)) << env;
    t.send(keys::kDown);
    // Both cells are tested in one wait, since a screen caught halfway through the redraw may show
    // neither item or both reversed.
    ASSERT_TRUE(t.wait_for([&] { return reversed("Second", 10) && !reversed("First", 9); }))
        << env << "\n" << t.dump(true);
  }
}

// A lone Esc at the log-in ends the executor once the wait for the rest of a sequence is over;
// "[A" 300 ms later makes an Up key of it when the wait is longer. The option beats the
// environment.
TEST(Settings, TheEscapeDelayOptionBeatsTheEnvironment) {
  struct Case {
    std::vector<std::string> args;
    bool lone_esc;
  } cases[] = {{{"MAIN"}, false}, {{"--escape-delay", "10", "MAIN"}, true}};
  for (const Case& c : cases) {
    vt::TempDir dir;
    WriteMenu(dir, "MAIN.MDF", {Item("First", "END")});
    login_scene::WriteMenuUser(dir);
    vt::Spawn s = scene::Executor(dir, c.args);
    s.env = {"MENU_ESCDELAY=2000"};
    vt::Terminal t;
    ASSERT_TRUE(t.start(s)) << t.error();
    ASSERT_TRUE(t.wait_text(20, 6, "PLEASE ENTER YOUR USER IDENTIFICATION CODE")) << t.dump();
    t.send("\x1b");
    usleep(300000);
    t.send("[A");
    EXPECT_EQ(t.wait_exit(c.lone_esc ? 5000 : 2500), c.lone_esc) << c.args[0] << "\n" << t.dump();
    if (c.lone_esc) {
      EXPECT_EQ(t.exit_status(), 0);
    }
  }
}

TEST(Settings, ABadOptionIsRefusedWithExitCodeTwo) {
  for (std::vector<std::string> args : {std::vector<std::string>{"--idle-timeout", "soon", "MAIN"},
                                        {"--level-groups", "menu-", "MAIN"},
                                        {"--escape-delay", "5", "MAIN"},
                                        {"--escape-delay", "25ms", "MAIN"},
                                        {"--no-such-option"}}) {
    vt::TempDir dir;
    vt::Terminal t;
    ASSERT_TRUE(t.start(scene::Executor(dir, args))) << t.error();
    ASSERT_TRUE(t.wait_exit()) << t.dump();
    EXPECT_EQ(t.exit_status(), 2) << args[0];
    EXPECT_TRUE(t.contains("menuexec: ")) << t.dump();
  }
}

}  // namespace

// The executor's command line: every option in both value forms, the menu argument, the
// environment's idle limit, and the refusals, each one line on standard error with exit code 2.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "menuexec/settings.h"

namespace {

// Settings is global and is replaced here first, so each call starts from the defaults and the
// checks after it see that call alone. The result is what the parser left over, without the
// program name and the closing null.
std::vector<std::string> Menus(std::vector<std::string> args) {
  Settings = ExecSettings();
  args.insert(args.begin(), "menuexec");
  // The pointers lead into the strings of args, so the program name has to be inserted before this
  // loop; a later change to args could leave them dangling.
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const std::vector<char*> rest = READ_SETTINGS(static_cast<int>(args.size()), argv.data(), "help\n");
  std::vector<std::string> menus;
  // Entry 0 is the program name and the last one the null, so for menuexec, MAIN.MDF, null only
  // index 1 is copied.
  for (size_t i = 1; i + 1 < rest.size(); ++i) menus.push_back(rest[i]);
  EXPECT_EQ(rest.back(), nullptr);
  return menus;
}

TEST(Settings, EveryOptionIsTakenInBothForms) {
  unsetenv("MENU_TMOUT");
  EXPECT_EQ(Menus({"--account-login", "--level-groups", "menu", "MAIN.MDF", "--idle-timeout=1.5",
                   "--escape-delay", "50", "--trust=/bin/sh", "--trust", "/bin/sh", "--no-containment",
                   "--no-curtain"}),
            std::vector<std::string>{"MAIN.MDF"});
  EXPECT_TRUE(Settings.AccountLogin);
  EXPECT_EQ(Settings.LevelGroups, "menu");
  // 1.5 minutes x 60000 ms.
  EXPECT_EQ(Settings.IdleMs, 90000);
  EXPECT_EQ(Settings.EscapeDelayMs, 50);
  EXPECT_EQ(Settings.Trusted, (std::vector<std::string>{"/bin/sh", "/bin/sh"}));
  EXPECT_FALSE(Settings.Containment);
  EXPECT_FALSE(Settings.Curtain);
  // After a bare -- even a word that looks like an option is a menu argument, and the option stays
  // off.
  EXPECT_EQ(Menus({"--", "--account-login"}), std::vector<std::string>{"--account-login"});
  EXPECT_FALSE(Settings.AccountLogin);
  EXPECT_TRUE(Menus({}).empty());
}

TEST(Settings, TheEnvironmentsIdleLimitYieldsToTheOption) {
  setenv("MENU_TMOUT", "2", 1);
  Menus({});
  EXPECT_EQ(Settings.IdleMs, 120000);
  Menus({"--idle-timeout", "0"});
  // An explicit 0 still beats the 2 minutes of the environment, so it must not be treated as if
  // the option were absent.
  EXPECT_EQ(Settings.IdleMs, 0);
  setenv("MENU_TMOUT", "soon", 1);  // not a number: no limit
  Menus({});
  EXPECT_EQ(Settings.IdleMs, 0);
  // The environment belongs to the whole process and would otherwise carry over into later tests.
  unsetenv("MENU_TMOUT");
}

TEST(SettingsDeathTest, EachRefusalIsOneLineAndExitCodeTwo) {
  struct Case {
    std::vector<std::string> args;
    const char* line;
  } cases[] = {
      {{"A.MDF", "B.MDF"}, "one menu only, not also B.MDF"},
      {{"--account"}, "unknown option --account"},
      {{"-x"}, "unknown option -x"},
      {{"--idle-timeout"}, "--idle-timeout needs a value"},
      {{"--idle-timeout", "five"}, "--idle-timeout needs a number of minutes, not \"five\""},
      {{"--account-login=yes"}, "--account-login takes no value"},
      {{"--level-groups="}, "--level-groups needs a group name prefix"},
      {{"--level-groups", "menu"}, "--level-groups needs --account-login"},
      {{"--escape-delay", "5"}, "--escape-delay needs milliseconds from 10 to 2000, not \"5\""},
      {{"--trust", "/no/such/program"}, "--trust needs a program file, not \"/no/such/program\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const std::string line = std::string("menuexec: ") + c.line + " (see menuexec --help)\n";
    // The exit happens in a child process, so the loop goes on. Eq compares all of standard error,
    // so a second line would fail the case.
    EXPECT_EXIT(Menus(c.args), ::testing::ExitedWithCode(2), ::testing::Eq(line));
  }
}

}  // namespace

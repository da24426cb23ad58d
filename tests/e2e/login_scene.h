// What the log-in scenes share: a directory with a menu and a user dictionary written by the
// test with the project's keyed layer (several thousand users, so that the index has three
// levels), the real menuexec started there, and the check that an ordinary run leaves the
// dictionary's bytes as they were.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "os/os.h"
#include "tests/common/vtscreen.h"
#include "tests/common/userdict.h"
#include "toolkit/menufile.h"

namespace login_scene {

struct MenuItem {
  const char* description;
  int level;
  const char* program;
};

// The main menu: items at several levels, the last one ends the executor.
inline const std::vector<MenuItem>& MainItems() {
  static const std::vector<MenuItem> items = {
      {"Everyone", 0, "RETURN"},     {"Clerks", 5, "RETURN"},     {"Managers", 50, "RETURN"},
      {"Level Ten", 10, "RETURN"},   {"Supervisors", 200, "RETURN"}, {"Top Level", 255, "RETURN"},
      {"Leave", 0, "END"},
  };
  return items;
}

inline void WriteMenu(const vt::TempDir& dir, const std::string& name, const std::string& title,
                      const std::vector<MenuItem>& items) {
  std::string bytes;
  uint8_t buf[kMenuRecordSize];
  for (const MenuItem& it : items) {
    MenuRecord r;
    r.SecurityLevel = static_cast<uint8_t>(it.level);
    r.TextColor = 14;
    r.MenuColor = 1;
    r.HighlightColor = 15;
    r.ShadowColor = 8;
    r.MenuTitle = title;
    r.Description = it.description;
    r.ProgramName = it.program;
    PackMenuRecord(r, buf);
    bytes.append(reinterpret_cast<const char*>(buf), kMenuRecordSize);
  }
  dir.write(name, bytes);
}

// The users the scenes log in with; the dictionary holds them after 3000 generated ones.
inline const std::vector<dict::User>& Users() {
  static const std::vector<dict::User> users = {
      {"abc", 10, "Jo Smith"}, {"boss", 255, "Mary Boss"}, {"zed", 0, "Zed Nought"}};
  return users;
}
constexpr int kFiller = 3000;

inline bool Blank(const std::string& s) { return s.find_first_not_of(' ') == std::string::npos; }

// True when every row from `from` on is blank.
inline bool ScreenBlankFrom(const vt::Terminal& t, int from) {
  for (int r = from; r <= 25; ++r)
    if (!Blank(t.row_text(r))) return false;
  return true;
}

// For scenes about the menus themselves: a dictionary whose one user MENU has level 255 and a
// blank name (every item shows, row 4 stays blank), and the log-in with that user.
inline void WriteMenuUser(const vt::TempDir& dir) {
  InitPageBuffer();
  dict::Write(dir.path, {{"menu", 255, ""}});
}
inline bool LogInMenuUser(vt::Terminal& t) {
  if (!t.wait_text(20, 6, "PLEASE ENTER YOUR USER IDENTIFICATION CODE")) return false;
  t.send("menu\r");
  return true;
}
// Both, around the start of the executor.
inline bool StartLoggedIn(vt::Terminal& t, const vt::TempDir& dir, const vt::Spawn& s) {
  WriteMenuUser(dir);
  return t.start(s) && LogInMenuUser(t);
}

class Scene : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteMenu(dir_, "MAIN.MDF", "Main Menu", MainItems());
    InitPageBuffer();
    dict::Write(dir_.path, Users(), kFiller);
    dat_ = dict::Bytes(dir_.file(kUserDataFile));
    idx_ = dict::Bytes(dir_.file(kUserIndexFile));
    ASSERT_FALSE(dat_.empty());
    ASSERT_FALSE(idx_.empty());
  }
  // The dictionary's files as they were written, after any run that left them in place.
  void TearDown() override {
    if (!check_files_) return;
    EXPECT_TRUE(dict::Bytes(dir_.file(kUserDataFile)) == dat_) << "USERDTY.DAT changed";
    EXPECT_TRUE(dict::Bytes(dir_.file(kUserIndexFile)) == idx_) << "USERDTY.IDX changed";
  }

  vt::Spawn Executor(std::vector<std::string> args = {"MAIN"}) const {
    vt::Spawn s;
    s.argv = {std::string(MENU_BIN_DIR) + "/menuexec/menuexec"};
    for (std::string& a : args) s.argv.push_back(a);
    s.cwd = dir_.path;
    return s;
  }
  // Started and on the log-in screen with the cursor in the id field.
  ::testing::AssertionResult StartAtLogIn(vt::Terminal& t, std::vector<std::string> args = {"MAIN"}) {
    if (!t.start(Executor(args))) return ::testing::AssertionFailure() << t.error();
    if (!t.wait_text(20, 6, "PLEASE ENTER YOUR USER IDENTIFICATION CODE") ||
        !t.wait_for([&] { return t.cursor_col() == 36 && t.cursor_row() == 8; }))
      return ::testing::AssertionFailure() << t.dump();
    return ::testing::AssertionSuccess();
  }
  // The menu screen is up for the user of that name (row 4) with item 1 highlighted.
  static bool MenuUp(const vt::Terminal& t, const std::string& name) {
    return t.text_at(3, 4, static_cast<int>(name.size())) == name && t.text_at(71, 4, 6) == "Page 1" &&
           t.cell(42 - 4, 9).fg == 15;  // "Everyone", 8 characters, starts at column 38
  }
  // Waits for the end and says whether it was exit code 0 on a cleared screen.
  static ::testing::AssertionResult EndedCleared(vt::Terminal& t) {
    if (!t.wait_exit()) return ::testing::AssertionFailure() << "still running\n" << t.dump();
    if (t.exit_status() != 0) return ::testing::AssertionFailure() << "exit " << t.exit_status();
    if (!ScreenBlankFrom(t, 1)) return ::testing::AssertionFailure() << "not cleared\n" << t.dump();
    return ::testing::AssertionSuccess();
  }

  // A failure's end: the screen cleared, then the reason line of standard error on row 1.
  static ::testing::AssertionResult EndedWithReason(vt::Terminal& t, int code, const std::string& reason) {
    if (!t.wait_exit()) return ::testing::AssertionFailure() << "still running\n" << t.dump();
    if (t.exit_status() != code) return ::testing::AssertionFailure() << "exit " << t.exit_status();
    if (t.row_text(1).rfind(reason, 0) != 0 || !ScreenBlankFrom(t, 2))
      return ::testing::AssertionFailure() << "no reason line " << reason << "\n" << t.dump();
    return ::testing::AssertionSuccess();
  }

  vt::TempDir dir_;
  std::string dat_, idx_;
  bool check_files_ = true;
};

}  // namespace login_scene

// The menu file prompt in the real executor: banner and prompt without an argument, the name
// typed opening the menu whatever the case of its file, Esc there and the log-in after it, the
// field's help box, and a name picked from the directory list.
#include <sys/stat.h>

#include "tests/e2e/login_scene.h"

namespace {

using login_scene::Scene;
using namespace vt::keys;

class AskMenu : public Scene {
 protected:
  ::testing::AssertionResult StartAtPrompt(vt::Terminal& t) {
    if (!t.start(Executor({}))) return ::testing::AssertionFailure() << t.error();
    if (!t.wait_text(1, 4, "Menu File:") ||
        !t.wait_for([&] { return t.cursor_col() == 12 && t.cursor_row() == 4; }))
      return ::testing::AssertionFailure() << t.dump();
    return ::testing::AssertionSuccess();
  }
  // Logs boss in and waits for the menu titled `title`.
  ::testing::AssertionResult LogInAndSeeTitle(vt::Terminal& t, const std::string& title) {
    if (!t.wait_text(20, 6, "PLEASE ENTER YOUR USER IDENTIFICATION CODE"))
      return ::testing::AssertionFailure() << "no log-in\n" << t.dump();
    t.send(std::string("boss") + kEnter);
    int col = (80 - static_cast<int>(title.size())) / 2 + 2;
    if (!t.wait_text(col, 7, title)) return ::testing::AssertionFailure() << t.dump();
    return ::testing::AssertionSuccess();
  }
};

TEST_F(AskMenu, WithoutAnArgumentTheBannerAndPromptComeFirstAndTheNameTypedOpensTheMenu) {
  // MAIN.MDF from the fixture; then only a lower-case main.mdf.
  for (bool lower : {false, true}) {
    if (lower) {
      ASSERT_EQ(std::rename(dir_.file("MAIN.MDF").c_str(), dir_.file("main.mdf").c_str()), 0);
      login_scene::WriteMenu(dir_, "main.mdf", "Lower Case Main", login_scene::MainItems());
    }
    vt::Terminal t;
    ASSERT_TRUE(StartAtPrompt(t)) << lower;
    EXPECT_TRUE(login_scene::Blank(t.row_text(1))) << t.dump();
    EXPECT_EQ(t.text_at(1, 2, 40), "Pelnor Technologies Trellume    Ver. 1.3");
    EXPECT_EQ(t.text_at(1, 3, 78),
              "Menu Executor.   Copyright (C) 1988 Pelnor Technologies.  All rights reserved.")
        << t.dump();
    t.send(std::string("main") + kEnter);
    EXPECT_TRUE(LogInAndSeeTitle(t, lower ? "Lower Case Main" : "Main Menu")) << lower;
    t.send(std::string(kEnd) + kEnter);
    EXPECT_TRUE(EndedCleared(t)) << lower;
  }
}

// Esc at the prompt does not cancel it (the name typed is used), and leaves nothing behind for
// the log-in: the keys that leave its field number as it was (F2 .. F12) look the id up like
// Enter instead of ending the program.
TEST_F(AskMenu, EscAtThePromptUsesTheNameAndTheLogInKeysStillWork) {
  const char* keeping[] = {kF2, kF3, kF5, kF9, kF11, kF12};
  for (const char* k : keeping) {
    vt::Terminal t;
    ASSERT_TRUE(StartAtPrompt(t));
    t.send(std::string("main") + kEsc);
    ASSERT_TRUE(t.wait_text(20, 6, "PLEASE ENTER YOUR USER IDENTIFICATION CODE")) << t.dump();
    t.send(k);
    ASSERT_TRUE(t.wait_contains("Sorry, that USER ID CODE is NOT")) << t.dump();
    EXPECT_FALSE(t.exited());
    t.send(" ");
    ASSERT_TRUE(t.wait_for([&] { return !t.contains("USER ID CODE is NOT"); })) << t.dump();
    t.send(std::string("boss") + kF2);
    ASSERT_TRUE(t.wait_text((80 - 9) / 2 + 2, 7, "Main Menu")) << t.dump();
    t.send(std::string(kEnd) + kEnter);
    EXPECT_TRUE(EndedCleared(t));
  }
}

TEST_F(AskMenu, F1ShowsTheFieldsHelpAwayFromTheField) {
  vt::Terminal t;
  ASSERT_TRUE(StartAtPrompt(t));
  t.send(kF1);
  // The field lies at column 12, row 4: the box takes columns 40 to 78, rows 13 to 23.
  ASSERT_TRUE(t.wait_for([&] { return t.text_at(40, 13, 39).find("HELP") != std::string::npos; }))
      << t.dump();
  EXPECT_EQ(t.cell(40, 13).ch, 0xD5) << t.dump();
  EXPECT_EQ(t.cell(78, 23).ch, 0xBE) << t.dump();
  std::string inside;
  for (int r = 14; r <= 22; ++r) inside += t.text_at(41, r, 37) + " ";
  EXPECT_NE(inside.find("Enter the MENU FILE NAME"), std::string::npos) << t.dump();
  t.send("q");  // closes the box, not typed
  ASSERT_TRUE(t.wait_for([&] { return login_scene::Blank(t.row_text(13)); })) << t.dump();
  t.send(std::string("main") + kEnter);
  EXPECT_TRUE(LogInAndSeeTitle(t, "Main Menu"));
  t.send(std::string(kEnd) + kEnter);
  EXPECT_TRUE(EndedCleared(t));
}

TEST_F(AskMenu, F8ListsTheDirectorySortedAndThePickedNameOpensThatMenu) {
  login_scene::WriteMenu(dir_, "ZED.MDF", "Zed Menu", {{"Out", 0, "END"}});
  login_scene::WriteMenu(dir_, "ALPHA.MDF", "Alpha Menu", {{"Out", 0, "END"}});
  vt::Terminal t;
  ASSERT_TRUE(StartAtPrompt(t));
  t.send(kF8);
  ASSERT_TRUE(t.wait_contains("DISK DIRECTORY")) << t.dump();
  // Three names to a row at columns 5, 19 and 33 from row 5, in ascending order.
  const struct {
    int col, row;
    const char* name;
  } places[] = {{5, 5, "ALPHA.MDF"},   {19, 5, "MAIN.MDF"}, {33, 5, "USERDTY.DAT"},
                {5, 6, "USERDTY.IDX"}, {19, 6, "ZED.MDF"}};
  ASSERT_TRUE(t.wait_text(19, 6, "ZED.MDF")) << t.dump();
  for (const auto& p : places) EXPECT_EQ(t.text_at(p.col, p.row, 12), std::string(p.name) +
                                             std::string(12 - std::string(p.name).size(), ' '))
                                   << p.name << "\n" << t.dump();
  t.send(std::string(kDown) + kRight + kEnter);  // ALPHA.MDF -> USERDTY.IDX -> ZED.MDF
  ASSERT_TRUE(t.wait_text(12, 4, "ZED.MDF ")) << t.dump();
  t.send(kEnter);
  EXPECT_TRUE(LogInAndSeeTitle(t, "Zed Menu"));
  t.send(kEnter);
  EXPECT_TRUE(EndedCleared(t));
}

// The prompt takes only names of the menu directory, and the picker shows only those: a mask
// naming another directory lists the menu directory all the same.
TEST_F(AskMenu, F8ListsOnlyTheMenuDirectoryWhateverTheMaskNames) {
  ASSERT_EQ(mkdir(dir_.file("OTHER").c_str(), 0755), 0);
  login_scene::WriteMenu(dir_, "OTHER/HIDDEN.MDF", "Hidden", {{"Out", 0, "END"}});
  for (const char* mask : {"/etc/*", "OTHER/*.MDF", "OTHER\\*.*", "..\\*", "/etc/passwd"}) {
    vt::Terminal t;
    ASSERT_TRUE(StartAtPrompt(t)) << mask;
    t.send(std::string(mask) + kF8);
    ASSERT_TRUE(t.wait_contains("DISK DIRECTORY")) << mask << "\n" << t.dump();
    ASSERT_TRUE(t.wait_contains("MAIN.MDF")) << mask << "\n" << t.dump();
    EXPECT_FALSE(t.contains("HIDDEN") || t.contains("passwd") || t.contains("shadow")) << mask << "\n" << t.dump();
    t.send(kEsc);
    ASSERT_TRUE(t.wait_for([&] { return !t.contains("DISK DIRECTORY"); })) << t.dump();
  }
}

}  // namespace

// The menu loop, headless: the highlight's bounds, a menu without accepted items, and the limit
// on nesting. Each scene ends when its key script runs out (exit code kScriptEnded).
#include "console/keys.h"
#include "menuexec/settings.h"
#include "tests/menuexec/fixture.h"

namespace {

class RunMenu : public ExecTest {
 protected:
  void SetUp() override {
    ExecTest::SetUp();
    ASSERT_EQ(getcwd(cwd_, sizeof cwd_), cwd_);
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    con::set_break_check(false);  // as start-up leaves it
  }
  void TearDown() override {
    if (chdir(cwd_) != 0) ADD_FAILURE() << "cannot go back to " << cwd_;
    ExecTest::TearDown();
  }
  int Run(const std::string& name, const std::string& keys) {
    con::headless_feed(keys);
    return HaltCode([&] { RUN_MENU(name); });
  }
  char cwd_[4096];
};

TEST_F(RunMenu, TheHighlightStaysWithinTheItemsAndDoesNotWrap) {
  using key::ext;
  Write("M.MDF", MenuBytes({Item("one"), Item("two"), Item("three")}));
  struct Case {
    const char* name;
    std::string keys;
    int item, bells;
  } cases[] = {
      {"Up at the top", ext(key::kUp), 1, 0},
      {"Down twice", ext(key::kDown) + ext(key::kDown), 3, 0},
      {"Down past the end", ext(key::kDown) + ext(key::kDown) + ext(key::kDown), 3, 0},
      {"End then Up", ext(key::kEnd) + ext(key::kUp), 2, 0},
      {"End then Home", ext(key::kEnd) + ext(key::kHome), 1, 0},
      {"PgUp, PgDn, Esc, a letter, Ctrl-C, Ctrl-Z",
       ext(key::kPgUp) + ext(key::kPgDn) + "\x1b" "a\x03\x1a", 1, 6},
  };
  for (const Case& c : cases) {
    con::headless_reset(true);
    con::set_break_check(false);
    EXPECT_EQ(Run("M.MDF", c.keys), con::kScriptEnded) << c.name;
    EXPECT_EQ(menuexec::Exec.CurrentItem, c.item) << c.name;
    EXPECT_EQ(con::headless_bells(), c.bells) << c.name;
    // Only the highlighted item is drawn in the highlight colour (15 on 1).
    for (int i = 1; i <= 3; ++i) {
      int col = (80 - static_cast<int>(menuexec::Exec.MenuTable[i].Description.size())) / 2 + 2;
      EXPECT_EQ(con::cell_attr(col, 8 + i), i == c.item ? 0x1F : 0x1E) << c.name << " item " << i;
    }
  }
}

TEST_F(RunMenu, AMenuWithoutAcceptedItemsShowsTheTitleOnlyAndActsOnNothing) {
  Write("M.MDF", MenuBytes({Item("hidden", 200, "END")}));
  menuexec::Exec.CurrentUser.SecurityLevel = 10;
  std::string keys = std::string("\r") + key::ext(key::kF1) + key::ext(key::kEnd) +
                     key::ext(key::kDown) + key::ext(key::kUp) + key::ext(key::kHome);
  EXPECT_EQ(Run("M.MDF", keys), con::kScriptEnded);  // Enter did not run END
  EXPECT_EQ(menuexec::Exec.MenuItemCount, 0);
  EXPECT_EQ(menuexec::Exec.CurrentItem, 1);
  EXPECT_EQ(con::headless_bells(), 2);  // Enter and F1
  EXPECT_EQ(con::row_text(7).substr(36, 9), "Test Menu");
  EXPECT_EQ(con::row_text(9).find("hidden"), std::string::npos);
  EXPECT_EQ(toolkit::Windows.OpenWindows, 0);
}

// Nothing to choose must not trap the user: Esc there is the way back from a nested menu and
// the way out of the first one. With an item to choose, Esc only beeps (first test above).
TEST_F(RunMenu, EscLeavesAMenuWithoutAcceptedItems) {
  Write("M.MDF", MenuBytes({Item("hidden", 200, "END")}));
  Write("E.MDF", "");
  struct Case {
    const char* name;
    int depth, code;  // code: how RUN_MENU ended, -1 when it returned as after RETURN
  } cases[] = {
      {"M.MDF", 1, 0},
      {"E.MDF", 1, 0},
      {"M.MDF", 2, -1},
      {"E.MDF", 3, -1},
  };
  for (const Case& c : cases) {
    con::headless_reset(true);
    con::set_break_check(false);
    RESET_EXEC();
    menuexec::Exec.CurrentUser.SecurityLevel = 10;
    menuexec::Exec.MenuDepth = c.depth;
    EXPECT_EQ(Run(c.name, "\x1b"), c.code) << c.name << " at depth " << c.depth;
    EXPECT_EQ(con::headless_bells(), 0) << c.name;
    EXPECT_EQ(menuexec::Exec.MenuDepth, c.depth) << c.name;
  }
}

TEST_F(RunMenu, ASeventeenthLevelIsRefusedWithABoxAndTheMenuStays) {
  Write("N.MDF", MenuBytes({Item("deeper", 0, "N.MDF")}));
  EXPECT_EQ(Run("N.MDF", std::string(16, '\r')), con::kScriptEnded);
  EXPECT_EQ(menuexec::Exec.MenuDepth, 16);
  std::string screen = con::dump_screen();
  EXPECT_NE(screen.find("* WARNING *"), std::string::npos) << screen;
  EXPECT_NE(screen.find("Sorry, menus cannot be"), std::string::npos) << screen;
  EXPECT_EQ(toolkit::Windows.OpenWindows, 1);
  // A key closes the box; the sixteenth menu is still there.
  RESET_EXEC();
  INIT_WINDOWS();
  EXPECT_EQ(Run("N.MDF", std::string(16, '\r') + " "), con::kScriptEnded);
  EXPECT_EQ(toolkit::Windows.OpenWindows, 0);
  EXPECT_EQ(con::row_text(4).substr(70, 6), "Page16");
}

// Before a start the screen closes from the top and bottom rows inwards, each row cleared across
// the whole width in the current colours whatever the text window, 13 steps of 25 ms.
TEST_F(RunMenu, TheCurtainClearsEveryRowInTheCurrentColoursInThirteenSteps) {
  for (int r = 1; r <= 25; ++r) {
    for (int c = 1; c <= 80; ++c) con::put_cell(c, r, 'X', 0x1E);
  }
  con::set_window(20, 5, 60, 10);
  con::set_text_attr(0x30);
  const long long before = con::headless_clock_ms();
  CURTAIN();
  EXPECT_EQ(con::headless_clock_ms() - before, 13 * 25);
  for (int r = 1; r <= 25; ++r) {
    EXPECT_EQ(con::row_text(r), std::string(80, ' ')) << "row " << r;
    for (int c = 1; c <= 80; ++c) ASSERT_EQ(con::cell_attr(c, r), 0x30) << c << "," << r;
  }
}

// Without the curtain (--no-curtain, curtain = false) a chosen item starts at once: the same
// start, 13 steps of 25 ms sooner.
TEST_F(RunMenu, WithoutTheCurtainAChosenItemStartsAtOnce) {
  Write("M.MDF", MenuBytes({Item("missing", 0, "NOPE")}));
  const bool kept = Settings.Curtain;
  long long took[2];
  for (const bool curtain : {true, false}) {
    con::headless_reset(true);
    con::set_break_check(false);
    RESET_EXEC();
    INIT_WINDOWS();
    Settings.Curtain = curtain;
    const long long before = con::headless_clock_ms();
    EXPECT_EQ(Run("M.MDF", "\r"), con::kScriptEnded);
    took[curtain ? 0 : 1] = con::headless_clock_ms() - before;
    EXPECT_NE(con::dump_screen().find("*** DOS ERROR ***"), std::string::npos);
    DONE_WINDOWS();
  }
  Settings.Curtain = kept;
  EXPECT_EQ(took[0] - took[1], 13 * 25);
}

// Enter on a program name: END and nested menus are tested before RETURN, all on the trimmed
// name with exact case; anything else is started (and here fails with error 2).
TEST_F(RunMenu, TheProgramNameIsTestedForEndThenMenuThenReturnExactly) {
  Write("END.MDF", MenuBytes({Item("inner end", 0, "END")}));
  Write("SUB.BAT.MDF", MenuBytes({Item("inner end", 0, "END")}));
  struct Case {
    std::string program;
    int code, depth;        // how RUN_MENU ended (-1: it returned) and the depth then
    const char* box_text;   // in the DOS ERROR box, or nullptr for none
  } cases[] = {
      {"  END   ", 0, 1, nullptr},
      {"END.MDF", 0, 2, nullptr},          // a menu file, not the keyword
      {"SUB.BAT.MDF", 0, 2, nullptr},      // a menu even though it holds ".BAT"
      {"RETURN  ", -1, 1, nullptr},
      {"end", con::kScriptEnded, 1, "Program end "},
      {"return", con::kScriptEnded, 1, "Program return "},
  };
  for (const Case& c : cases) {
    con::headless_reset(true);
    con::set_break_check(false);
    RESET_EXEC();
    INIT_WINDOWS();
    Write("M.MDF", MenuBytes({Item("choose", 0, c.program)}));
    EXPECT_EQ(Run("M.MDF", "\r\r"), c.code) << c.program;
    EXPECT_EQ(menuexec::Exec.MenuDepth, c.depth) << c.program;
    std::string screen = con::dump_screen();
    if (c.box_text) {
      EXPECT_NE(screen.find("*** DOS ERROR ***"), std::string::npos) << c.program << screen;
      EXPECT_NE(screen.find(c.box_text), std::string::npos) << c.program << screen;
    } else {
      EXPECT_EQ(screen.find("DOS ERROR"), std::string::npos) << c.program << screen;
    }
    DONE_WINDOWS();
  }
}

// The boxes of the menu loop in their colours: colour screen as given, monochrome 0 on 15.
TEST_F(RunMenu, HelpAndDosErrorBoxesTakeTheirColoursOnEitherScreen) {
  Write("M.MDF", MenuBytes({Item("missing", 0, "NOSUCH.EXE", "Some help.")}));
  struct Case {
    bool colour;
    std::string keys;
    int col, row;  // where the box's text starts
    const char* text;
    uint8_t attr;
  } cases[] = {
      {true, key::ext(key::kF1), 32, 17, "Some help.", 0x30},      // 0 on 11 (backgrounds take 0-7)
      {false, key::ext(key::kF1), 32, 17, "Some help.", 0x70},     // 0 on 15
      {true, "\r", 47, 14, "Program NOSUCH.EXE", 0x4F},            // 15 on 4
      {false, "\r", 47, 14, "Program NOSUCH.EXE", 0x70},
  };
  for (const Case& c : cases) {
    con::headless_reset(c.colour);
    con::set_break_check(false);
    RESET_EXEC();
    INIT_WINDOWS();
    EXPECT_EQ(Run("M.MDF", c.keys), con::kScriptEnded);
    std::string t = c.text;
    EXPECT_EQ(con::row_text(c.row).substr(c.col - 1, t.size()), t) << con::dump_screen();
    EXPECT_EQ(con::cell_attr(c.col, c.row), c.attr) << c.text << " colour " << c.colour;
    DONE_WINDOWS();
  }
}

}  // namespace

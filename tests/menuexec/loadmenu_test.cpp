// Loading a menu definition file: the security-level filter, the 13 items the box shows, damaged
// and short files, and the two ways loading ends the program; and the first menu's naming rule.
#include "tests/menuexec/fixture.h"

namespace {

using LoadMenu = ExecTest;

// Each case: the records' levels, the user's level, the descriptions accepted in order.
TEST_F(LoadMenu, KeepsOnlyTheItemsAtOrBelowTheUsersLevelInFileOrder) {
  struct Case {
    const char* name;
    std::vector<int> levels;
    int user;
    std::vector<std::string> shown;
  } cases[] = {
      {"empty file", {}, 255, {}},
      {"second above the user", {0, 50, 10}, 20, {"item 1", "item 3"}},
      {"level equal to the user's", {20, 21}, 20, {"item 1"}},
      {"255 only for 255", {255, 0}, 254, {"item 2"}},
      {"255 user sees 255", {255}, 255, {"item 1"}},
      {"none visible", {9, 9}, 3, {}},
  };
  for (const Case& c : cases) {
    std::vector<MenuRecord> recs;
    for (size_t i = 0; i < c.levels.size(); ++i)
      recs.push_back(Item("item " + std::to_string(i + 1), static_cast<uint8_t>(c.levels[i])));
    std::string p = Write("M.MDF", MenuBytes(recs));
    menuexec::Exec.CurrentUser.SecurityLevel = static_cast<uint8_t>(c.user);
    menuexec::Exec.CurrentItem = 7;
    LOAD_MENU(p);
    ASSERT_EQ(menuexec::Exec.MenuItemCount, static_cast<int>(c.shown.size())) << c.name;
    for (size_t i = 0; i < c.shown.size(); ++i)
      EXPECT_EQ(menuexec::Exec.MenuTable[i + 1].Description, c.shown[i]) << c.name;
    EXPECT_EQ(menuexec::Exec.CurrentItem, 1) << c.name;
  }
}

TEST_F(LoadMenu, NoVisibleItemLeavesTheLastRecordReadInSlotOne) {
  std::vector<MenuRecord> recs = {Item("first", 200), Item("last", 200)};
  recs[1].MenuTitle = "Title of the last";
  menuexec::Exec.CurrentUser.SecurityLevel = 100;
  LOAD_MENU(Write("M.MDF", MenuBytes(recs)));
  EXPECT_EQ(menuexec::Exec.MenuItemCount, 0);
  EXPECT_EQ(menuexec::Exec.MenuTable[1].MenuTitle, "Title of the last");
}

// The box has rows for 13 items: a 14th accepted item would be drawn over the shadow, the legend
// and the frame, and the 18th to 20th below the screen. Records above the user's level among
// them do not count.
TEST_F(LoadMenu, OnlyTheThirteenItemsTheBoxShowsAreAccepted) {
  std::vector<MenuRecord> recs;
  for (int i = 1; i <= 25; ++i)
    recs.push_back(Item("item " + std::to_string(i), static_cast<uint8_t>(i == 2 ? 200 : 0)));
  menuexec::Exec.CurrentUser.SecurityLevel = 100;
  LOAD_MENU(Write("M.MDF", MenuBytes(recs)));
  EXPECT_EQ(menuexec::Exec.MenuItemCount, 13);
  EXPECT_EQ(menuexec::Exec.MenuTable[1].Description, "item 1");
  EXPECT_EQ(menuexec::Exec.MenuTable[13].Description, "item 14");
  for (int k = 14; k <= kMenuSlots; ++k)
    EXPECT_EQ(menuexec::Exec.MenuTable[k].Description, "") << "slot " << k;
}

TEST_F(LoadMenu, ATrailingPieceIsIgnoredAndDamagedLengthsAreCut) {
  std::string bytes = MenuBytes({Item("only")});
  bytes[86] = static_cast<char>(200);   // Description length beyond its capacity of 80
  bytes[5] = static_cast<char>(255);    // MenuTitle likewise
  bytes += std::string(496, 'x');       // 1000 bytes: one record and a piece
  LOAD_MENU(Write("M.MDF", bytes));
  ASSERT_EQ(menuexec::Exec.MenuItemCount, 1);
  EXPECT_EQ(menuexec::Exec.MenuTable[1].Description.size(), 80u);
  EXPECT_EQ(menuexec::Exec.MenuTable[1].MenuTitle.size(), 80u);
}

TEST_F(LoadMenu, AMissingFileBeepsAndEndsWithTheLineOnTheClearedScreen) {
  os::push_exit_proc(&EXEC_EXIT);
  con::move_cursor(10, 10);
  con::write_text("left over");
  EXPECT_EQ(HaltCode([&] { LOAD_MENU(Path("NONE.MDF")); }), os::kExitNoFile);
  EXPECT_EQ(con::headless_bells(), 1);
  // The exit procedure ran before the line was written, so the line is still readable.
  EXPECT_EQ(con::row_text(1).substr(0, 31), "Menu Definition File Not Found.");
  EXPECT_EQ(con::row_text(10), std::string(80, ' '));
}

TEST_F(LoadMenu, AReadErrorIsARuntimeError) {
  std::string p = Write("M.MDF", MenuBytes({Item("a"), Item("b")}));
  os::fail_nth(os::Op::Read, 2);
  EXPECT_EQ(HaltCode([&] { LOAD_MENU(p); }), os::kExitRuntime);
  os::fail_nth(os::Op::Read, 0);
  EXPECT_NE(con::dump_screen().find("Runtime error 100"), std::string::npos);
}

TEST(MenuFileName, CutsAtTheFirstDotTrimsAndAppendsTheExtension) {
  struct Case {
    std::string typed, name;
  } cases[] = {
      {"MAIN", "MAIN.MDF"},
      {"MAIN.TXT", "MAIN.MDF"},
      {"A.B.C", "A.MDF"},
      {"  MAIN  ", "MAIN.MDF"},
      {"MAIN" + std::string(36, ' '), "MAIN.MDF"},
      {std::string(38, 'X'), std::string(38, 'X') + ".M"},
      {std::string(36, 'Y'), std::string(36, 'Y') + ".MDF"},
      {std::string(45, 'Z') + ".MDF", std::string(40, 'Z')},
      {std::string(40, ' '), ".MDF"},
      {"main.mdf", "main.MDF"},
  };
  for (const Case& c : cases) EXPECT_EQ(MENU_FILE_NAME(c.typed), c.name) << '"' << c.typed << '"';
}

}  // namespace

// The menu executor through a real terminal: the menu screen cell by cell, the missing first
// menu, the keys of the menu loop, help boxes, nested menus, RETURN, END, programs and batch
// files started from items, and the keys that are signals elsewhere.
#include <sys/stat.h>

#include "os/os.h"
#include "tests/e2e/login_scene.h"
#include "tests/e2e/menuexec_scene.h"

namespace {

using scene::Centre;
using scene::Item;
using scene::kBox;
using scene::kHigh;
using scene::kShadow;
using scene::kText;
using scene::MenuShown;
using scene::WriteMenu;
namespace keys = vt::keys;

// Expect every cell of a rectangle to hold ch (-1: any) in fg (-1: any) on bg.
void ExpectCells(const vt::Terminal& t, int left, int top, int right, int bottom, int ch, int fg,
                 int bg, const char* what) {
  for (int r = top; r <= bottom; ++r) {
    for (int c = left; c <= right; ++c) {
      vt::Cell x = t.cell(c, r);
      if (ch >= 0) {
        EXPECT_EQ(x.ch, ch) << what << " at " << c << "," << r;
      }
      if (fg >= 0) {
        EXPECT_EQ(x.fg, fg) << what << " at " << c << "," << r;
      }
      EXPECT_EQ(x.bg, bg) << what << " at " << c << "," << r;
    }
  }
}

void ExpectText(const vt::Terminal& t, int col, int row, const std::string& s, int fg, int bg,
                const char* what) {
  EXPECT_EQ(t.text_at(col, row, static_cast<int>(s.size())), s) << what;
  for (int i = 0; i < static_cast<int>(s.size()); ++i) {
    EXPECT_EQ(t.cell(col + i, row).fg, fg) << what << " column " << col + i;
    EXPECT_EQ(t.cell(col + i, row).bg, bg) << what << " column " << col + i;
  }
}

const std::vector<MenuRecord> kSample = {
    Item("Payroll", "PAY.EXE"),
    Item("Accounts payable", "AP.EXE"),
    Item("General ledger", "GL.EXE"),
};

TEST(MenuScreen, FrameLegendHeaderBoxShadowTitleAndItemsCellByCell) {
  vt::TempDir dir;
  WriteMenu(dir, "MAIN.MDF", kSample);
  vt::Terminal t;
  ASSERT_TRUE(login_scene::StartLoggedIn(t, dir, scene::Executor(dir, {"MAIN"})));
  ASSERT_TRUE(t.wait_for([&] { return MenuShown(t, 1, "Payroll", 1) && t.cell(3, 2).ch != ' '; }))
      << t.dump(true);

  // Frame: double lines in colour 11 on black.
  ExpectText(t, 1, 1, "\xC9" + std::string(78, '\xCD') + "\xBB", 11, 0, "row 1");
  ExpectText(t, 24, 2, "PELNOR TECHNOLOGIES SYSTEM MANAGER", 11, 0, "heading");
  ExpectText(t, 1, 3, "\xCC" + std::string(78, '\xCD') + "\xB9", 11, 0, "row 3");
  for (int row : {2, 4}) {
    int last = row == 2 ? 2 : 23;
    ExpectCells(t, 1, row, 1, last, 0xBA, 11, 0, "left side");
    ExpectCells(t, 80, row, 80, last, 0xBA, 11, 0, "right side");
  }
  ExpectText(t, 1, 24, "\xC8" + std::string(78, '\xCD') + "\xBC", 11, 0, "row 24");
  // Legend in colour 10.
  ExpectText(t, 2, 23,
             "  \x18 - Up   \x19 - Down   HOME - Top   END - Bottom   F1 - Help   ENTER - Select  ",
             10, 0, "legend");
  // Page number and clock in colour 3: "12/22/26" style date, "3:04:05" style time.
  ExpectText(t, 71, 4, "Page 1", 3, 0, "page");
  std::string date = t.text_at(3, 2, 8), time = t.text_at(71, 2, 8);
  EXPECT_TRUE(date.find('/') != std::string::npos && date[0] >= '1' && date[0] <= '9') << date;
  EXPECT_EQ(time[time.find(':') + 3], ':') << time;
  EXPECT_EQ(t.cell(3, 2).fg, 3);
  EXPECT_EQ(t.cell(71, 2).fg, 3);
  // The box: blue from 11,6 to 71,21 with the title, the separator and the items in it.
  ExpectCells(t, 11, 6, 71, 6, ' ', -1, kBox, "box top row");
  ExpectCells(t, 11, 12, 71, 21, ' ', -1, kBox, "box below the items");
  ExpectText(t, 36, 7, "Sample Menu", kHigh, kBox, "title");
  ExpectText(t, 11, 8, std::string(61, '\xC4'), kHigh, kBox, "separator");
  ExpectText(t, 38, 9, "Payroll", kHigh, kBox, "item 1, highlighted");
  ExpectText(t, 34, 10, "Accounts payable", kText, kBox, "item 2");
  ExpectText(t, 35, 11, "General ledger", kText, kBox, "item 3");
  EXPECT_EQ(t.cell(37, 9).bg, kBox);  // the highlight is a colour, not a bar
  // Shadow: column 10 rows 7-22 and row 22 columns 10-68, in the shadow colour on black.
  ExpectCells(t, 10, 7, 10, 22, 0xB0, kShadow, 0, "shadow column");
  ExpectCells(t, 10, 22, 68, 22, 0xB0, kShadow, 0, "shadow row");
  ExpectCells(t, 69, 22, 79, 22, ' ', -1, 0, "right of the shadow");
  ExpectCells(t, 2, 5, 79, 5, ' ', -1, 0, "above the box");
  ExpectCells(t, 1, 25, 80, 25, ' ', -1, 0, "row 25");
  EXPECT_FALSE(t.cursor_visible());
}

TEST(MenuScreen, AMissingFirstMenuGivesTheErrorLinesAndLeavesThemOnScreen) {
  struct Case {
    const char* what;
    std::string arg;
  } cases[] = {
      {"no such file", "NOSUCH"},
      // 38 characters and ".MDF" are cut to 40: the file below is not the one looked for.
      {"a 38-character name", std::string(38, 'L')},
  };
  for (const Case& c : cases) {
    vt::TempDir dir;
    WriteMenu(dir, std::string(38, 'L') + ".MDF", kSample);
    vt::Terminal t;
    ASSERT_TRUE(t.start(scene::Executor(dir, {c.arg})));
    ASSERT_TRUE(t.wait_exit()) << c.what;
    EXPECT_EQ(t.exit_status(), os::kExitNoFile) << c.what;
    EXPECT_EQ(t.bells(), 1) << c.what;  // one long tone
    EXPECT_EQ(t.row_text(3).substr(0, 46), "*** ERROR *** Menu Definition File Not Found. ")
        << c.what << "\n" << t.dump();
    EXPECT_EQ(t.row_text(1), std::string(80, ' ')) << c.what;
    EXPECT_EQ(t.row_text(4).substr(0, 10), "menuexec: ") << c.what;  // the reason line
    EXPECT_NE(t.row_text(4).find(": No such file or directory"), std::string::npos) << t.dump();
    EXPECT_EQ(t.cursor_row(), 5) << c.what;
    EXPECT_TRUE(t.cursor_visible()) << c.what;
  }
}

TEST(MenuScreen, WithoutAnArgumentTheBannerAndPromptAskForTheMenuFile) {
  vt::TempDir dir;
  WriteMenu(dir, "MAIN.MDF", kSample);
  vt::Terminal t;
  login_scene::WriteMenuUser(dir);
  ASSERT_TRUE(t.start(scene::Executor(dir, {})));
  ASSERT_TRUE(t.wait_text(1, 4, "Menu File:")) << t.dump();
  EXPECT_EQ(t.row_text(1), std::string(80, ' '));
  EXPECT_EQ(t.text_at(1, 2, 40), "Pelnor Technologies Trellume    Ver. 1.3");
  // The maker's notice, in the voice of the line above it.
  EXPECT_EQ(t.row_text(3), std::string("Menu Executor.   Copyright (C) 1988 Pelnor Technologies.  All rights reserved.") + std::string(2, ' '));
  // The entry turns letters into upper case; the naming rule makes MAIN.MDF of it.
  t.send("main.txt\r");
  ASSERT_TRUE(login_scene::LogInMenuUser(t)) << t.dump();
  ASSERT_TRUE(t.wait_for([&] { return MenuShown(t, 1, "Payroll", 1); })) << t.dump();
}

// The help texts of items 1 and 5, each with a line-break marker.
std::vector<MenuRecord> FiveItems() {
  std::vector<MenuRecord> m;
  for (int i = 1; i <= 5; ++i)
    m.push_back(Item("Item " + std::to_string(i), "P" + std::to_string(i) + ".EXE",
                     "Help for item " + std::to_string(i) + " #CR# second line"));
  return m;
}

TEST(MenuKeys, HighlightMovesWithoutWrapOrSoundAndOtherKeysBeepOnce) {
  vt::TempDir dir;
  WriteMenu(dir, "MAIN.MDF", FiveItems());
  vt::Terminal t;
  ASSERT_TRUE(login_scene::StartLoggedIn(t, dir, scene::Executor(dir, {"MAIN"})));
  ASSERT_TRUE(t.wait_for([&] { return MenuShown(t, 1, "Item 1", 1); })) << t.dump(true);

  // Up at the top and Down at the bottom do nothing and make no sound; each step leaves exactly
  // one highlighted item.
  struct Step {
    const char* key;
    int item;
  } steps[] = {{keys::kUp, 1}, {keys::kDown, 2}, {keys::kEnd, 5}, {keys::kDown, 5},
               {keys::kUp, 4}, {keys::kHome, 1}, {keys::kEnd, 5}, {keys::kHome, 1}};
  for (const Step& s : steps) {
    t.send(s.key);
    std::string text = "Item " + std::to_string(s.item);
    ASSERT_TRUE(t.wait_for([&] {
      for (int i = 1; i <= 5; ++i) {
        if ((t.cell(Centre(text), 8 + i).fg == kHigh) != (i == s.item)) return false;
      }
      return true;
    })) << "after key " << s.item << "\n" << t.dump(true);
  }
  EXPECT_EQ(t.bells(), 0);

  // Every other key beeps once: PgUp, PgDn, Esc, a letter, F2, Ctrl-C, Ctrl-Z, Ctrl-\.
  const char* beeping[] = {keys::kPgUp, keys::kPgDn, keys::kEsc, "a", keys::kF2,
                           keys::kCtrlC, keys::kCtrlZ, keys::kCtrlBackslash};
  int n = 0;
  for (const char* k : beeping) {
    t.send(k);
    ++n;
    ASSERT_TRUE(t.wait_for([&] { return t.bells() >= n; })) << "key " << n;
    // The next key is sent only when this one has been dealt with (Esc waits for more bytes).
  }
  t.send(keys::kDown);
  ASSERT_TRUE(t.wait_for([&] { return MenuShown(t, 1, "Item 2", 2); })) << t.dump(true);
  EXPECT_EQ(t.bells(), n);
  EXPECT_FALSE(t.exited());
}

TEST(MenuKeys, HelpBoxBelowTheFirstFourItemsAndAboveTheFifth) {
  vt::TempDir dir;
  WriteMenu(dir, "MAIN.MDF", FiveItems());
  vt::Terminal t;
  ASSERT_TRUE(login_scene::StartLoggedIn(t, dir, scene::Executor(dir, {"MAIN"})));
  ASSERT_TRUE(t.wait_for([&] { return MenuShown(t, 1, "Item 1", 1); })) << t.dump(true);
  const std::string before = scene::ScreenWithoutClock(t);

  struct Case {
    const char* keys;
    int item, top;
  } cases[] = {{"", 1, 15}, {keys::kEnd, 5, 2}};
  for (const Case& c : cases) {
    t.send(c.keys);
    t.send(keys::kF1);
    const int top = c.top;
    // Box 30,top to 78,top+8: title on the top border, the text from the interior's second row
    // and column, the marker breaking the line.
    ASSERT_TRUE(t.wait_text(32, top + 2, "Help for item " + std::to_string(c.item)))
        << t.dump(true);
    EXPECT_NE(t.text_at(30, top, 49).find("HELP"), std::string::npos) << t.dump();
    EXPECT_EQ(t.text_at(32, top + 3, 12), "second line ");
    EXPECT_EQ(t.cell(32, top + 2).fg, 0);
    EXPECT_EQ(t.cell(32, top + 2).bg, 3);  // 11 as a background is its low three bits
    EXPECT_NE(t.cell(30, top).ch, ' ');
    EXPECT_NE(t.cell(78, top + 8).ch, ' ');
    t.send("x");  // any key closes the box
    ASSERT_TRUE(t.wait_for([&] { return t.text_at(32, top + 2, 4) != "Help"; })) << t.dump();
  }
  t.send(keys::kHome);
  ASSERT_TRUE(t.wait_for([&] { return MenuShown(t, 1, "Item 1", 1); }));
  ASSERT_TRUE(t.wait_stable(200));
  EXPECT_EQ(scene::ScreenWithoutClock(t), before) << t.dump(true);
  EXPECT_EQ(t.bells(), 0);  // the key that closes a box is thrown away, not acted on
}

// The box has rows for 13 items: of a menu of 20, the 14th and later are not shown over the
// shadow, legend and frame, and End, Down and Enter cannot reach them.
TEST(MenuKeys, OnlyTheThirteenItemsTheBoxShowsCanBeReached) {
  vt::TempDir dir;
  std::vector<MenuRecord> items;
  for (int i = 1; i <= 20; ++i)
    items.push_back(
        Item("Item " + std::to_string(i), i == 13 ? "END" : "RUN" + std::to_string(i) + ".SH"));
  WriteMenu(dir, "MAIN.MDF", items);
  for (int i = 14; i <= 20; ++i)
    dir.write("RUN" + std::to_string(i) + ".SH", "#!/bin/sh\ntouch RAN\n", true);
  vt::Terminal t;
  ASSERT_TRUE(login_scene::StartLoggedIn(t, dir, scene::Executor(dir, {"MAIN"})));
  ASSERT_TRUE(t.wait_for([&] { return MenuShown(t, 1, "Item 1", 1); })) << t.dump(true);
  ASSERT_TRUE(t.wait_stable(200));
  ExpectText(t, Centre("Item 13"), 21, "Item 13", kText, kBox, "item 13, on the box's last row");
  ExpectCells(t, 10, 22, 68, 22, 0xB0, kShadow, 0, "shadow row");
  ExpectText(t, 2, 23,
             "  \x18 - Up   \x19 - Down   HOME - Top   END - Bottom   F1 - Help   ENTER - Select  ",
             10, 0, "legend");
  ExpectText(t, 1, 24, "\xC8" + std::string(78, '\xCD') + "\xBC", 11, 0, "row 24");
  EXPECT_FALSE(t.contains("Item 14"));
  t.send(std::string(keys::kEnd) + keys::kDown + keys::kDown);
  ASSERT_TRUE(t.wait_for([&] { return MenuShown(t, 1, "Item 13", 13); })) << t.dump(true);
  ASSERT_TRUE(t.wait_stable(200));
  EXPECT_EQ(t.bells(), 0);
  t.send(keys::kEnter);  // item 13 is END
  ASSERT_TRUE(t.wait_exit()) << t.dump();
  EXPECT_EQ(t.exit_status(), 0);
  struct stat st;
  EXPECT_NE(stat(dir.file("RAN").c_str(), &st), 0);
}

TEST(NestedMenus, PageTwoThenReturnToPageOneWithTheHighlightOnItemOne) {
  vt::TempDir dir;
  WriteMenu(dir, "MAIN.MDF",
            {Item("First", "X.EXE"), Item("Open the sub-menu", "SUB.MDF"),
             Item("Again", "RETURN")});
  std::vector<MenuRecord> sub = {Item("Sub item", "Y.EXE"), Item("Back", "RETURN")};
  for (MenuRecord& r : sub) r.MenuTitle = "The Sub Menu";
  WriteMenu(dir, "SUB.MDF", sub);
  vt::Terminal t;
  ASSERT_TRUE(login_scene::StartLoggedIn(t, dir, scene::Executor(dir, {"MAIN"})));
  ASSERT_TRUE(t.wait_for([&] { return MenuShown(t, 1, "First", 1); })) << t.dump(true);

  t.send(std::string(keys::kDown) + keys::kEnter);
  ASSERT_TRUE(t.wait_for([&] { return MenuShown(t, 2, "Sub item", 1); })) << t.dump(true);
  EXPECT_EQ(t.text_at(Centre("The Sub Menu"), 7, 12), "The Sub Menu");

  t.send(std::string(keys::kDown) + keys::kEnter);
  ASSERT_TRUE(t.wait_for([&] { return MenuShown(t, 1, "First", 1); })) << t.dump(true);
  EXPECT_EQ(t.cell(Centre("Open the sub-menu"), 10).fg, kText);

  // RETURN in the first menu shows it again, read from its file anew.
  std::vector<MenuRecord> changed = {Item("Changed first", "X.EXE"), Item("Again", "RETURN")};
  WriteMenu(dir, "MAIN.MDF", changed);
  t.send(std::string(keys::kEnd) + keys::kEnter);
  ASSERT_TRUE(t.wait_for([&] { return MenuShown(t, 1, "Changed first", 1); })) << t.dump(true);
  EXPECT_EQ(t.cell(Centre("Again"), 10).fg, kText);
  EXPECT_EQ(t.bells(), 0);
}

TEST(NestedMenus, ASeventeenthLevelIsRefusedAndTheMenuStays) {
  vt::TempDir dir;
  WriteMenu(dir, "MAIN.MDF", {Item("Deeper", "MAIN.MDF"), Item("Back", "RETURN")});
  vt::Terminal t;
  ASSERT_TRUE(login_scene::StartLoggedIn(t, dir, scene::Executor(dir, {"MAIN"})));
  for (int depth = 1; depth <= 16; ++depth) {
    ASSERT_TRUE(t.wait_for([&] { return MenuShown(t, depth, "Deeper", 1); }))
        << depth << "\n" << t.dump();
    t.send(keys::kEnter);
  }
  ASSERT_TRUE(t.wait_contains("* WARNING *")) << t.dump();
  EXPECT_NE(t.text_at(48, 3, 31).find("* WARNING *"), std::string::npos) << t.dump();
  EXPECT_EQ(t.text_at(50, 5, 23), "Sorry, menus cannot be ");
  EXPECT_EQ(t.cell(50, 5).fg, 15);
  EXPECT_EQ(t.cell(50, 5).bg, 4);
  t.send(" ");
  ASSERT_TRUE(t.wait_for([&] { return !t.contains("* WARNING *"); })) << t.dump();
  EXPECT_TRUE(MenuShown(t, 16, "Deeper", 1)) << t.dump();
  // RETURN still goes back one level at a time.
  t.send(std::string(keys::kDown) + keys::kEnter);
  ASSERT_TRUE(t.wait_for([&] { return MenuShown(t, 15, "Deeper", 1); })) << t.dump();
}

TEST(NestedMenus, AMissingNestedMenuEndsTheExecutorWithItsLineReadable) {
  vt::TempDir dir;
  WriteMenu(dir, "MAIN.MDF", {Item("Gone", "GONE.MDF")});
  vt::Terminal t;
  ASSERT_TRUE(login_scene::StartLoggedIn(t, dir, scene::Executor(dir, {"MAIN"})));
  ASSERT_TRUE(t.wait_for([&] { return MenuShown(t, 1, "Gone", 1); })) << t.dump(true);
  t.send(keys::kEnter);
  ASSERT_TRUE(t.wait_exit()) << t.dump();
  EXPECT_EQ(t.exit_status(), os::kExitNoFile);
  EXPECT_EQ(t.bells(), 1);
  EXPECT_EQ(t.text_at(1, 1, 32), "Menu Definition File Not Found. ") << t.dump();
  EXPECT_EQ(t.text_at(1, 2, 46), "menuexec: GONE.MDF: No such file or directory ") << t.dump();
  for (int r = 3; r <= 25; ++r) EXPECT_EQ(t.row_text(r), std::string(80, ' ')) << r;
}

// A menu that shows nothing to choose (every item above the user's level, or none at all) does
// not trap the user: Esc goes back from a nested one and ends the executor from the first.
TEST(NestedMenus, EscLeavesAMenuWithNothingToChoose) {
  vt::TempDir dir;
  WriteMenu(dir, "MAIN.MDF", {Item("Nothing inside", "EMPTY.MDF"), Item("Other", "RETURN")});
  dir.write("EMPTY.MDF", "");
  vt::Terminal t;
  ASSERT_TRUE(login_scene::StartLoggedIn(t, dir, scene::Executor(dir, {"MAIN"})));
  ASSERT_TRUE(t.wait_for([&] { return MenuShown(t, 1, "Nothing inside", 1); })) << t.dump(true);
  t.send(keys::kEnter);
  ASSERT_TRUE(t.wait_for([&] { return t.text_at(71, 4, 6) == "Page 2"; })) << t.dump(true);
  ASSERT_TRUE(t.wait_stable(200));
  EXPECT_EQ(t.text_at(2, 23, 78),
            "  \x18 - Up   \x19 - Down   HOME - Top   END - Bottom   F1 - Help   ENTER - Select  ");
  t.send(keys::kEsc);
  ASSERT_TRUE(t.wait_for([&] { return MenuShown(t, 1, "Nothing inside", 1); })) << t.dump(true);
  EXPECT_EQ(t.bells(), 0);
  // In a menu with items Esc still only beeps.
  t.send(keys::kEsc);
  ASSERT_TRUE(t.wait_for([&] { return t.bells() == 1; })) << t.dump();
  EXPECT_FALSE(t.exited());

  vt::Terminal first;
  ASSERT_TRUE(login_scene::StartLoggedIn(first, dir, scene::Executor(dir, {"EMPTY"})));
  ASSERT_TRUE(first.wait_for([&] { return first.text_at(71, 4, 6) == "Page 1"; }))
      << first.dump(true);
  first.send(keys::kEsc);
  ASSERT_TRUE(first.wait_exit()) << first.dump();
  EXPECT_EQ(first.exit_status(), 0);
  for (int r = 1; r <= 25; ++r) EXPECT_EQ(first.row_text(r), std::string(80, ' ')) << r;
}

TEST(MenuEnd, EndLeavesWithExitCodeZeroAndAClearedScreen) {
  vt::TempDir dir;
  WriteMenu(dir, "MAIN.MDF", {Item("Stay", "end"), Item("Leave", "END")});
  vt::Terminal t;
  ASSERT_TRUE(login_scene::StartLoggedIn(t, dir, scene::Executor(dir, {"MAIN"})));
  ASSERT_TRUE(t.wait_for([&] { return MenuShown(t, 1, "Stay", 1); })) << t.dump(true);
  // "end" in lower case is a program's name, not the keyword.
  t.send(keys::kEnter);
  ASSERT_TRUE(t.wait_contains("*** DOS ERROR ***")) << t.dump();
  t.send(" ");
  ASSERT_TRUE(t.wait_for([&] { return !t.contains("DOS ERROR"); })) << t.dump();
  t.send(std::string(keys::kDown) + keys::kEnter);
  ASSERT_TRUE(t.wait_exit()) << t.dump();
  EXPECT_EQ(t.exit_status(), 0);
  for (int r = 1; r <= 25; ++r) EXPECT_EQ(t.row_text(r), std::string(80, ' ')) << r;
  EXPECT_TRUE(t.cursor_visible());
}

// Programs and batch files.

TEST(Programs, AProgramRunsOnTheTerminalAndTheMenuComesBackCellForCell) {
  vt::TempDir dir;
  // The program shows a line, reads what is typed (the keys belong to it), leaves a marker.
  dir.write("SHOW.SH",
            "#!/bin/sh\necho \"the program runs in $(pwd)\"\nread line\n"
            "echo \"$line\" > marker.txt\n",
            true);
  WriteMenu(dir, "MAIN.MDF",
            {Item("First", "X.EXE"), Item("Run the program", "SHOW.SH"), Item("Third", "END")});
  vt::Terminal t;
  ASSERT_TRUE(login_scene::StartLoggedIn(t, dir, scene::Executor(dir, {"MAIN"})));
  ASSERT_TRUE(t.wait_for([&] { return MenuShown(t, 1, "First", 1); })) << t.dump(true);
  t.send(keys::kDown);
  ASSERT_TRUE(t.wait_for([&] { return MenuShown(t, 1, "Run the program", 2); }));
  ASSERT_TRUE(t.wait_stable(200));
  const std::string menu = scene::ScreenWithoutClock(t);

  t.send(keys::kEnter);
  ASSERT_TRUE(t.wait_contains("the program runs in " + dir.path)) << t.dump();
  EXPECT_TRUE(t.cursor_visible());
  EXPECT_FALSE(t.contains("Sample Menu")) << t.dump();  // the screen was cleared for it
  // The Down key behind the line is left unread by the program: it must not move the highlight.
  t.send(std::string("typed keys\r") + keys::kDown);
  ASSERT_TRUE(t.wait_for([&] { return MenuShown(t, 1, "Run the program", 2); })) << t.dump();
  ASSERT_TRUE(t.wait_stable(200));
  EXPECT_EQ(dir.read("marker.txt"), "typed keys\n");
  EXPECT_EQ(scene::ScreenWithoutClock(t), menu) << t.dump(true);
  EXPECT_FALSE(t.cursor_visible());
  EXPECT_EQ(t.bells(), 0);
}

// On a terminal larger than the screen, the screen stands in the middle; a started program's
// output and the shell after END start at the terminal's own top left, not at the screen's.
TEST(Programs, OnALargerTerminalAProgramAndTheShellAfterEndStartTopLeft) {
  vt::TempDir dir;
  dir.write("SHOW.SH", "#!/bin/sh\necho 'first line'\necho 'second line'\nread line\n", true);
  WriteMenu(dir, "MAIN.MDF", {Item("Run the program", "SHOW.SH"), Item("Leave", "END")});
  vt::Spawn s = scene::Executor(dir, {"MAIN"});
  s.cols = 100;
  s.rows = 30;
  vt::Terminal t;
  login_scene::WriteMenuUser(dir);
  ASSERT_TRUE(t.start(s));
  ASSERT_TRUE(t.wait_text(20 + 10, 6 + 2, "PLEASE ENTER YOUR USER IDENTIFICATION CODE")) << t.dump();
  t.send("menu\r");
  ASSERT_TRUE(t.wait_text(Centre("Run the program") + 10, 9 + 2, "Run the program")) << t.dump();
  t.send(keys::kEnter);
  ASSERT_TRUE(t.wait_contains("second line")) << t.dump();
  EXPECT_EQ(t.text_at(1, 1, 12), "first line  ") << t.dump();
  EXPECT_EQ(t.text_at(1, 2, 12), "second line ") << t.dump();
  t.send("\r");
  ASSERT_TRUE(t.wait_text(Centre("Run the program") + 10, 9 + 2, "Run the program")) << t.dump();
  t.send(std::string(keys::kDown) + keys::kEnter);
  ASSERT_TRUE(t.wait_exit()) << t.dump();
  EXPECT_EQ(t.exit_status(), 0);
  EXPECT_EQ(t.cursor_col(), 1);
  EXPECT_EQ(t.cursor_row(), 1);
}

TEST(Programs, AMissingProgramOrScriptShowsErrorTwoWithTheStoredName) {
  struct Case {
    const char* what;
    std::string stored;
  } cases[] = {
      {"program", "NOSUCH.EXE              "},
      {"batch file", "NOSUCH.BAT              "},
  };
  for (const Case& c : cases) {
    vt::TempDir dir;
    WriteMenu(dir, "MAIN.MDF", {Item("First", "X.EXE"), Item("Missing", c.stored)});
    vt::Terminal t;
    ASSERT_TRUE(login_scene::StartLoggedIn(t, dir, scene::Executor(dir, {"MAIN"})));
    ASSERT_TRUE(t.wait_for([&] { return MenuShown(t, 1, "First", 1); })) << t.dump(true);
    t.send(std::string(keys::kDown) + keys::kEnter);
    ASSERT_TRUE(t.wait_contains("*** DOS ERROR ***")) << c.what << "\n" << t.dump();
    // Box 45,12 to 75,20 (29 columns inside): "Program ", the name and its 14 trailing blanks,
    // each blank a word of its own, then " Does Not Exist!".
    EXPECT_NE(t.text_at(45, 12, 31).find("*** DOS ERROR ***"), std::string::npos) << t.dump();
    EXPECT_EQ(t.text_at(46, 13, 29), std::string(29, ' '));
    EXPECT_EQ(t.text_at(46, 14, 29), " Program " + c.stored.substr(0, 10) + std::string(10, ' '))
        << c.what << "\n" << t.dump();
    EXPECT_EQ(t.text_at(46, 15, 29), "      Does Not Exist!        ") << c.what << "\n" << t.dump();
    EXPECT_EQ(t.cell(47, 14).fg, 15);
    EXPECT_EQ(t.cell(47, 14).bg, 4);
    // Underneath, the menu has been drawn again with the highlight on the item.
    EXPECT_TRUE(MenuShown(t, 1, "Missing", 2)) << t.dump();
    t.send(keys::kF1);  // a key closes the box, extended keys whole
    ASSERT_TRUE(t.wait_for([&] { return !t.contains("DOS ERROR"); })) << t.dump();
    EXPECT_TRUE(MenuShown(t, 1, "Missing", 2)) << t.dump();
    EXPECT_FALSE(t.contains("HELP")) << t.dump();
  }
}

TEST(Programs, AFileThatCannotBeRunShowsItsErrorNumberInFourColumns) {
  struct Case {
    const char* what;
    std::string name, bytes, last_row;
    bool executable;
  } cases[] = {
      {"no one may run it", "DATA.TXT", "not a program\n", " reported by DOS is    5     ",
       false},
      // The file is there: what is missing is its interpreter, which makes it no program this
      // system runs, not a file that does not exist.
      {"its interpreter is missing", "NOINTERP.SH", "#!/nonexistent/sh\nexit 0\n",
       " reported by DOS is   11     ", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    vt::TempDir dir;
    dir.write(c.name, c.bytes, c.executable);
    WriteMenu(dir, "MAIN.MDF", {Item("Cannot run", c.name)});
    vt::Terminal t;
    ASSERT_TRUE(login_scene::StartLoggedIn(t, dir, scene::Executor(dir, {"MAIN"})));
    ASSERT_TRUE(t.wait_for([&] { return MenuShown(t, 1, "Cannot run", 1); })) << t.dump(true);
    t.send(keys::kEnter);
    ASSERT_TRUE(t.wait_contains("*** DOS ERROR ***")) << t.dump();
    // "... The error code reported by DOS is    5" wrapped in 29 columns: its last row.
    EXPECT_EQ(t.text_at(46, 14, 29), " An error has occured while  ") << t.dump();
    EXPECT_EQ(t.text_at(46, 17, 29), c.last_row) << t.dump();
    EXPECT_FALSE(t.contains("Does Not Exist")) << t.dump();
  }
}

TEST(Programs, AProgramRunsWithTheUnderlineCursorShown) {
  vt::TempDir dir;
  dir.write("ASK.SH", "#!/bin/sh\necho waiting\nread answer\n", true);
  WriteMenu(dir, "MAIN.MDF", {Item("Ask", "ASK.SH")});
  vt::Terminal t;
  ASSERT_TRUE(login_scene::StartLoggedIn(t, dir, scene::Executor(dir, {"MAIN"})));
  ASSERT_TRUE(t.wait_for([&] { return MenuShown(t, 1, "Ask", 1); })) << t.dump(true);
  EXPECT_FALSE(t.cursor_visible());
  t.send(keys::kEnter);
  ASSERT_TRUE(t.wait_contains("waiting")) << t.dump();
  ASSERT_TRUE(t.wait_stable(200));
  EXPECT_TRUE(t.cursor_visible());
  EXPECT_EQ(t.cursor_shape(), 2) << "underline, for as long as the program runs";
  t.send(keys::kEnter);
  ASSERT_TRUE(t.wait_for([&] { return MenuShown(t, 1, "Ask", 1); })) << t.dump();
  ASSERT_TRUE(t.wait_stable(200));
  EXPECT_FALSE(t.cursor_visible()) << "hidden again at the menu's key wait";
}

TEST(Programs, ABatchItemGetsItsWordsAsArgumentsAndNoShellSeesTheLine) {
  vt::TempDir dir;
  dir.write("ARGS.BAT", "for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > args.txt\n");
  WriteMenu(dir, "MAIN.MDF",
            {Item("Run it", "ARGS.BAT ; touch PWNED $HOME * `id` \"q\"  ")});
  vt::Terminal t;
  ASSERT_TRUE(login_scene::StartLoggedIn(t, dir, scene::Executor(dir, {"MAIN"})));
  ASSERT_TRUE(t.wait_for([&] { return MenuShown(t, 1, "Run it", 1); })) << t.dump(true);
  t.send(keys::kEnter);
  ASSERT_TRUE(t.wait_for([&] {
    struct stat st;
    return stat(dir.file("args.txt").c_str(), &st) == 0 && st.st_size > 0 &&
           MenuShown(t, 1, "Run it", 1);
  })) << t.dump();
  EXPECT_EQ(dir.read("args.txt"), "[;]\n[touch]\n[PWNED]\n[$HOME]\n[*]\n[`id`]\n[\"q\"]\n");
  struct stat st;
  EXPECT_NE(stat(dir.file("PWNED").c_str(), &st), 0);
}

TEST(Programs, SignalKeysDuringAProgramReachItAndNotTheExecutor) {
  vt::TempDir dir;
  // One process (no shell left behind it), so that each key's signal reaches what runs.
  dir.write("WAIT.SH", "#!/bin/sh\necho waiting\nexec sleep 60\n", true);
  WriteMenu(dir, "MAIN.MDF", {Item("Wait", "WAIT.SH")});
  vt::Terminal t;
  ASSERT_TRUE(login_scene::StartLoggedIn(t, dir, scene::Executor(dir, {"MAIN"})));
  // Ctrl-Z stops the program (the executor lets it go on); Ctrl-\ and Ctrl-C end it.
  const char* enders[] = {keys::kCtrlBackslash, keys::kCtrlC};
  for (const char* k : enders) {
    ASSERT_TRUE(t.wait_for([&] { return MenuShown(t, 1, "Wait", 1); })) << t.dump(true);
    t.send(keys::kEnter);
    ASSERT_TRUE(t.wait_contains("waiting")) << t.dump();
    ASSERT_TRUE(t.wait_stable(200));
    t.send(keys::kCtrlZ);
    ASSERT_TRUE(t.wait_stable(300));
    t.send(k);
    ASSERT_TRUE(t.wait_for([&] { return MenuShown(t, 1, "Wait", 1); }, 20000)) << t.dump();
    EXPECT_FALSE(t.exited());
  }
  EXPECT_EQ(t.bells(), 0);
}

}  // namespace

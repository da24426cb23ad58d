// Shared steps of the menu editor's scenes: starting the real menumaint in a pseudo-terminal,
// waiting for its fields, and making a two-level menu through the form.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "tests/common/vtscreen.h"
#include "toolkit/menufile.h"

namespace mmscene {

using namespace vt::keys;

inline const std::string kMenumaint = std::string(MENU_BIN_DIR) + "/menumaint/menumaint";
inline const std::string kMenuexec = std::string(MENU_BIN_DIR) + "/menuexec/menuexec";

// 80 characters: "over" runs across the end of the grid's first line.
inline const std::string kHelp1 =
    "This help text is long enough to run over the end of the first line of the grid.";

inline vt::Spawn Editor(const vt::TempDir& dir) {
  vt::Spawn s;
  s.argv = {kMenumaint};
  s.cwd = dir.path;
  return s;
}

// The form is drawn again for the next file: the title field is empty.
inline bool WaitNextCycle(vt::Terminal& t) {
  return t.wait_for([&] {
    return t.text_at(11, 7, 12) == std::string(12, ' ') && t.cursor_row() == 5 &&
           t.cursor_col() == 21;
  });
}

inline bool WaitCursor(vt::Terminal& t, int col, int row) {
  return t.wait_for([&] { return t.cursor_col() == col && t.cursor_row() == row; });
}

// Answers the end-program question with Y and waits for the end.
inline void EndProgram(vt::Terminal& t) {
  t.send(kF10);
  ASSERT_TRUE(t.wait_contains("Are You Sure You Want To End This Program?")) << t.dump();
  t.send(std::string("Y") + kEnter);
  ASSERT_TRUE(t.wait_exit()) << t.dump();
  EXPECT_EQ(t.exit_status(), 0);
}

// Makes MAIN.MDF (two items, the first a nested menu, both with help) and SUB.MDF.
inline void MakeMenus(const vt::TempDir& dir) {
  vt::Terminal t;
  ASSERT_TRUE(t.start(Editor(dir))) << t.error();
  ASSERT_TRUE(t.wait_text(30, 2, "MENU MAINTENANCE SYSTEM")) << t.dump();
  ASSERT_TRUE(WaitCursor(t, 21, 5)) << t.dump();

  t.send(std::string("main") + kEnter);
  ASSERT_TRUE(t.wait_contains("*** WARNING ***")) << t.dump();
  t.send(std::string("Y") + kEnter);
  ASSERT_TRUE(WaitCursor(t, 11, 7)) << t.dump();
  t.send(std::string("Main Menu") + kEnter + "Sub menu" + kEnter + kEnter + "sub.mdf" + kEnter);
  ASSERT_TRUE(t.wait_text(35, 4, "\xd5")) << t.dump();  // the help window
  t.send(kHelp1 + kEnter);
  ASSERT_TRUE(WaitCursor(t, 3, 11)) << t.dump();
  t.send(std::string("Leave") + kEnter + kEnter + "end" + kEnter + "Leaves the menus." + kEnter);
  ASSERT_TRUE(WaitCursor(t, 3, 12)) << t.dump();
  std::string blanks;
  for (int i = 0; i < 8; ++i) blanks += kEnter;
  t.send(blanks + "14" + kEnter + "1" + kEnter + "15" + kEnter + "8" + kEnter);
  ASSERT_TRUE(WaitNextCycle(t)) << t.dump();

  t.send(std::string("sub") + kEnter);
  ASSERT_TRUE(t.wait_contains("*** WARNING ***")) << t.dump();
  t.send(std::string("y") + kEnter);
  ASSERT_TRUE(WaitCursor(t, 11, 7)) << t.dump();
  t.send(std::string("Sub Menu") + kEnter + "Back" + kEnter + kEnter + "return" + kEnter + kEnter);
  ASSERT_TRUE(WaitCursor(t, 3, 11)) << t.dump();
  t.send(kEsc);  // a blank description: back to the title
  ASSERT_TRUE(WaitCursor(t, 11, 7)) << t.dump();
  t.send(kEsc);  // saves
  ASSERT_TRUE(WaitNextCycle(t)) << t.dump();
  EndProgram(t);
  // The program leaves the screen as it was.
  EXPECT_TRUE(t.contains("MENU MAINTENANCE SYSTEM")) << t.dump();
}

}  // namespace mmscene

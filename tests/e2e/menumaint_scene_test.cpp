// The real menumaint in a pseudo-terminal: a menu with a nested menu and help messages made
// through the form, reopened field by field, and a save that the directory refuses.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "tests/e2e/vtscreen.h"
#include "keyed/keyed.h"
#include "toolkit/menufile.h"
#include "toolkit/userrec.h"

namespace {

using namespace vt::keys;

const std::string kMenumaint = std::string(MENU_BIN_DIR) + "/menumaint/menumaint";
const std::string kMenuexec = std::string(MENU_BIN_DIR) + "/menuexec/menuexec";

// 81 characters: "over" runs across the end of the grid's first line.
const std::string kHelp1 =
    "This help text is long enough to run over the end of the first line of the grid.";

vt::Spawn Editor(const vt::TempDir& dir) {
  vt::Spawn s;
  s.argv = {kMenumaint};
  s.cwd = dir.path;
  return s;
}

// The form is drawn again for the next file: the title field is empty.
bool WaitNextCycle(vt::Terminal& t) {
  return t.wait_for([&] {
    return t.text_at(11, 7, 12) == std::string(12, ' ') && t.cursor_row() == 5 &&
           t.cursor_col() == 21;
  });
}

bool WaitCursor(vt::Terminal& t, int col, int row) {
  return t.wait_for([&] { return t.cursor_col() == col && t.cursor_row() == row; });
}

// Answers the end-program question with Y and waits for the end.
void EndProgram(vt::Terminal& t) {
  t.send(kF10);
  ASSERT_TRUE(t.wait_contains("Are You Sure You Want To End This Program?")) << t.dump();
  t.send(std::string("Y") + kEnter);
  ASSERT_TRUE(t.wait_exit()) << t.dump();
  EXPECT_EQ(t.exit_status(), 0);
}

// Makes MAIN.MDF (two items, the first a nested menu, both with help) and SUB.MDF.
void MakeMenus(const vt::TempDir& dir) {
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

TEST(MenumaintScene, MakesMenusThatReopenFieldByField) {
  vt::TempDir dir;
  MakeMenus(dir);
  if (HasFatalFailure()) return;
  ASSERT_EQ(dir.read("MAIN.MDF").size(), 2u * kMenuRecordSize);
  ASSERT_EQ(dir.read("SUB.MDF").size(), 1u * kMenuRecordSize);

  vt::Terminal t;
  ASSERT_TRUE(t.start(Editor(dir))) << t.error();
  ASSERT_TRUE(WaitCursor(t, 21, 5)) << t.dump();
  t.send(std::string("MAIN") + kEnter);
  ASSERT_TRUE(t.wait_text(11, 7, "Main Menu")) << t.dump();
  EXPECT_EQ(t.text_at(3, 10, 8), std::string(8, ' '));  // not entered yet
  struct Step {
    bool enter;  // Enter first (the next field), or more of the same field
    int col, row;
    std::string shown;
  };
  const Step steps[] = {
      {true, 3, 10, "Sub menu"}, {true, 50, 10, "0"}, {true, 55, 10, "SUB.MDF"},
      {true, 36, 6, kHelp1.substr(0, 40)},  // the help window: grid line 1, then line 2
      {false, 36, 7, kHelp1.substr(40, 40)},
      {true, 3, 11, "Leave"}, {true, 50, 11, "0"}, {true, 55, 11, "END"},
      {true, 36, 6, "Leaves the menus."},
  };
  for (const Step& s : steps) {
    if (s.enter) t.send(kEnter);
    EXPECT_TRUE(t.wait_text(s.col, s.row, s.shown)) << s.shown << "\n" << t.dump();
  }
  std::string blanks;
  for (int i = 0; i < 9; ++i) blanks += kEnter;  // leave the help, pass items 3 to 10
  t.send(blanks);
  EXPECT_TRUE(t.wait_text(14, 21, "14")) << t.dump();
  const Step colours[] = {{true, 34, 21, "1"}, {true, 59, 21, "15"}, {true, 76, 21, "8"}};
  for (const Step& s : colours) {
    t.send(kEnter);
    EXPECT_TRUE(t.wait_text(s.col, s.row, s.shown)) << t.dump();
  }
  EndProgram(t);
}

// A user dictionary with one user, ANN, of level 10.
void MakeUser(const vt::TempDir& dir) {
  InitPageBuffer();
  RecordFile data;
  KeyIndex index;
  MakeFile(data, dir.file(kUserDataFile), kUserRecordSize);
  MakeIndex(index, dir.file(kUserIndexFile), kUserKeyLength, kUserDuplicates);
  UserRecord u;
  u.UserId = UserKey("ann");
  u.SecurityLevel = 10;
  u.UserName = "Ann Example";
  uint8_t raw[kUserRecordSize];
  PackUserRecord(u, raw);
  int32_t ref = 0;
  AddRec(data, ref, raw);
  std::string key = u.UserId;
  AddKey(index, ref, key);
  CloseIndex(index);
  CloseFile(data);
}

TEST(MenumaintScene, MenuexecShowsTheMenusMade) {
  vt::TempDir dir;
  MakeMenus(dir);
  if (HasFatalFailure()) return;
  MakeUser(dir);

  vt::Terminal t;
  vt::Spawn s;
  s.argv = {kMenuexec, "main"};
  s.cwd = dir.path;
  ASSERT_TRUE(t.start(s)) << t.error();
  ASSERT_TRUE(t.wait_contains("PLEASE ENTER YOUR USER IDENTIFICATION CODE")) << t.dump();
  t.send(std::string("ann") + kEnter);
  // Centred: a text of length L starts at column (80 - L) div 2 + 2.
  ASSERT_TRUE(t.wait_text(37, 7, "Main Menu")) << t.dump();
  EXPECT_EQ(t.text_at(38, 9, 8), "Sub menu");
  EXPECT_EQ(t.text_at(39, 10, 5), "Leave");
  EXPECT_EQ(t.cell(37, 7).fg, 15);  // the highlight colour typed in the form
  EXPECT_EQ(t.cell(37, 7).bg, 1);   // the menu colour
  EXPECT_EQ(t.cell(39, 10).fg, 14); // the text colour
  EXPECT_EQ(t.cell(10, 12).fg, 8);  // the shadow colour

  // The help box formats the 240 characters: "over", split by the grid, is one word again.
  t.send(kF1);
  ASSERT_TRUE(t.wait_contains("This help text")) << t.dump();
  EXPECT_TRUE(t.contains(" over ")) << t.dump();
  EXPECT_FALSE(t.contains("ove ")) << t.dump();
  t.send(kEnter);  // closes the box
  ASSERT_TRUE(t.wait_for([&] { return !t.contains("This help text"); })) << t.dump();

  t.send(kEnter);  // the nested menu
  ASSERT_TRUE(t.wait_text(71, 4, "Page 2")) << t.dump();
  EXPECT_TRUE(t.wait_text(38, 7, "Sub Menu")) << t.dump();
  t.send(kEnter);  // RETURN
  ASSERT_TRUE(t.wait_text(71, 4, "Page 1")) << t.dump();
  ASSERT_TRUE(t.wait_text(37, 7, "Main Menu")) << t.dump();
  t.send(std::string(kDown) + kEnter);  // END
  ASSERT_TRUE(t.wait_exit()) << t.dump();
  EXPECT_EQ(t.exit_status(), 0);
}

TEST(MenumaintScene, SaveIntoAReadOnlyDirectoryEndsWithTheRuntimeError) {
  vt::TempDir dir;
  MenuRecord r;
  r.MenuTitle = "Kept";
  r.Description = "Still here";
  r.ProgramName = "END";
  r.HelpMessage = std::string(240, ' ');
  uint8_t raw[kMenuRecordSize];
  PackMenuRecord(r, raw);
  const std::string before(reinterpret_cast<const char*>(raw), kMenuRecordSize);
  dir.write("OLD.MDF", before);
  ASSERT_EQ(chmod(dir.path.c_str(), 0555), 0);

  vt::Spawn s = Editor(dir);
  s.uid = 65534;  // root would be let in anyway
  s.gid = 65534;
  vt::Terminal t;
  ASSERT_TRUE(t.start(s)) << t.error();
  ASSERT_TRUE(WaitCursor(t, 21, 5)) << t.dump();
  t.send(std::string("old") + kEnter);
  ASSERT_TRUE(t.wait_text(11, 7, "Kept")) << t.dump();
  t.send(std::string("Changed") + kEsc);
  ASSERT_TRUE(t.wait_exit()) << t.dump();
  EXPECT_EQ(t.exit_status(), 5);
  EXPECT_TRUE(t.contains("Runtime error 5")) << t.dump();
  chmod(dir.path.c_str(), 0755);
  EXPECT_EQ(dir.read("OLD.MDF"), before);
}

}  // namespace

// The real menumaint in a pseudo-terminal: a menu with a nested menu and help messages made
// through the form, reopened field by field, and a save that the directory refuses.
#include <sys/stat.h>

#include <filesystem>
#include <iterator>

#include "os/os.h"
#include "tests/e2e/menumaint_scene.h"

namespace {

using namespace mmscene;

TEST(MenumaintScene, MakesMenusThatReopenFieldByField) {
  vt::TempDir dir;
  MakeMenus(dir);
  if (HasFatalFailure()) return;
  ASSERT_EQ(dir.read("MAIN.MDF").size(), 2u * kMenuRecordSize);
  ASSERT_EQ(dir.read("SUB.MDF").size(), 1u * kMenuRecordSize);

  vt::Terminal t;
  ASSERT_TRUE(t.start(Editor(dir))) << t.error();
  ASSERT_TRUE(WaitCursor(t, 21, 5)) << t.dump();
  // White on blue, the chart's numbers and blocks in their colours on light grey, the entry
  // field in blue on light grey.
  struct Colour {
    int col, row, fg, bg;
  };
  const Colour colours_shown[] = {{1, 1, 15, 1}, {30, 2, 15, 1}, {7, 23, 0, 7}, {45, 23, 9, 7},
                                  {37, 23, 7, 1}, {75, 23, 15, 7}, {21, 5, 1, 7}};
  for (const Colour& c : colours_shown) {
    EXPECT_EQ(t.cell(c.col, c.row).fg, c.fg) << c.col << "," << c.row << "\n" << t.dump(true);
    EXPECT_EQ(t.cell(c.col, c.row).bg, c.bg) << c.col << "," << c.row;
  }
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

// Alt with a letter arrives as ESC and the letter: it must be neither an Esc (which would save)
// nor a typed letter. In a field it beeps like any key without a meaning; in the help message
// editor it does nothing. A new menu shows its colours from the start.
TEST(MenumaintScene, AltWithALetterTypesNothingAndANewMenuShowsItsColours) {
  vt::TempDir dir;
  vt::Terminal t;
  ASSERT_TRUE(t.start(Editor(dir))) << t.error();
  ASSERT_TRUE(WaitCursor(t, 21, 5)) << t.dump();
  t.send(std::string("alt") + kEnter);
  ASSERT_TRUE(t.wait_contains("*** WARNING ***")) << t.dump();
  t.send(std::string("Y") + kEnter);
  ASSERT_TRUE(WaitCursor(t, 11, 7)) << t.dump();
  const struct {
    int col;
    const char* shown;
  } colours[] = {{14, "15"}, {34, "1"}, {59, "14"}, {76, "8 "}};
  for (const auto& c : colours) {
    EXPECT_EQ(t.text_at(c.col, 21, static_cast<int>(std::string(c.shown).size())), c.shown)
        << t.dump();
    EXPECT_EQ(t.cell(c.col, 21).fg, 1);
    EXPECT_EQ(t.cell(c.col, 21).bg, 7);
  }

  t.send("A\x1bq");  // A, then Alt-Q
  ASSERT_TRUE(t.wait_for([&] { return t.bells() == 1; })) << t.dump();
  t.send("\x1bQ");  // Alt-Shift-Q
  ASSERT_TRUE(t.wait_for([&] { return t.bells() == 2; })) << t.dump();
  t.send("B");
  ASSERT_TRUE(t.wait_text(11, 7, "AB ")) << t.dump();
  EXPECT_TRUE(WaitCursor(t, 13, 7)) << "still in the title: no Esc, no save\n" << t.dump();

  t.send(std::string(kEnter) + "Item" + kEnter + kEnter + kEnter);
  ASSERT_TRUE(t.wait_text(35, 4, "\xd5")) << t.dump();  // the help window
  t.send("x\x1bq\x1b" "a" "y");
  ASSERT_TRUE(t.wait_text(36, 6, "xy ")) << t.dump();
  EXPECT_EQ(t.bells(), 2) << "the help editor ignores them without a sound";
  t.send(kEnter);  // out of the help editor, which offers no end-program question
  ASSERT_TRUE(WaitCursor(t, 3, 11)) << t.dump();
  EndProgram(t);
}

// The old file stays whole, and nothing is left beside it.
TEST(MenumaintScene, SaveThatMayNotWriteEndsWithTheRuntimeError) {
  struct Case {
    const char* what;
    mode_t dir_mode, file_mode;
  };
  const Case cases[] = {
      {"a read-only directory", 0555, 0644},
      {"a read-only menu file in a writable directory", 0777, 0444},
  };
  MenuRecord r;
  r.MenuTitle = "Kept";
  r.Description = "Still here";
  r.ProgramName = "END";
  r.HelpMessage = std::string(240, ' ');
  r.TextColor = 15;
  r.MenuColor = 1;
  r.HighlightColor = 14;
  uint8_t raw[kMenuRecordSize];
  PackMenuRecord(r, raw);
  const std::string before(reinterpret_cast<const char*>(raw), kMenuRecordSize);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    vt::TempDir dir;
    dir.write("OLD.MDF", before);
    ASSERT_EQ(chmod(dir.file("OLD.MDF").c_str(), c.file_mode), 0);
    ASSERT_EQ(chmod(dir.path.c_str(), c.dir_mode), 0);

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
    EXPECT_EQ(t.exit_status(), os::kExitRuntime);
    EXPECT_TRUE(t.contains("Runtime error 5")) << t.dump();
    EXPECT_TRUE(t.contains("OLD.MDF: Permission denied")) << t.dump();  // the reason line
    chmod(dir.path.c_str(), 0755);
    EXPECT_EQ(dir.read("OLD.MDF"), before);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path),
                            std::filesystem::directory_iterator()),
              1);
  }
}

}  // namespace

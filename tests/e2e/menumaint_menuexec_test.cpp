// The menus made with the real menumaint, run by the real menuexec: title, items and colours as
// typed, the F1 help formatted from the 240 stored characters, and the nested menu.
#include "keyed/keyed.h"
#include "tests/common/userdict.h"
#include "tests/e2e/menumaint_scene.h"
#include "toolkit/userrec.h"

namespace {

using namespace mmscene;

// A user dictionary with one user, ANN, of level 10.
void MakeUser(const vt::TempDir& dir) {
  InitPageBuffer();
  dict::Write(dir.path, {{"ann", 10, "Ann Example"}});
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
  EXPECT_EQ(t.text_at(3, 4, 11), "Ann Example");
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

}  // namespace

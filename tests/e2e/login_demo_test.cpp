// The demo directory of the README's first command: each of its users logs in and sees the
// main menu's items of their own level, counted by the rows the menu box fills.
#include <cstdlib>

#include "tests/e2e/login_scene.h"

namespace {

using namespace vt::keys;

TEST(Demo, EachDemoUserSeesTheItemsOfTheirLevel) {
  vt::TempDir dir;
  std::string cmd = std::string(MENU_BIN_DIR) + "/tools/mkdemo/mkdemo '" + dir.path + "/demo' >/dev/null";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  struct Case {
    const char* id;
    const char* name;
    int items;  // the main menu holds 7: one of level 10, one of level 200
    bool tools, supervisor;
  } cases[] = {
      {"guest", "Guest User", 5, false, false},
      {"clerk", "Chris Clerk", 6, true, false},
      {"super", "Sam Supervisor", 7, true, true},
      {"admin", "Ada Administrator", 7, true, true},
  };
  for (const Case& c : cases) {
    vt::Terminal t;
    vt::Spawn s;
    s.argv = {std::string(MENU_BIN_DIR) + "/menuexec/menuexec", "MAIN"};
    s.cwd = dir.path + "/demo";
    ASSERT_TRUE(t.start(s));
    ASSERT_TRUE(t.wait_text(20, 6, "PLEASE ENTER YOUR USER IDENTIFICATION CODE")) << t.dump();
    t.send(std::string(c.id) + kEnter);
    ASSERT_TRUE(t.wait_text(3, 4, c.name)) << c.id << "\n" << t.dump();
    ASSERT_TRUE(t.wait_text(71, 4, "Page 1")) << c.id;
    int rows = 0;
    while (rows < 13 && !login_scene::Blank(t.text_at(11, 9 + rows, 61))) ++rows;
    EXPECT_EQ(rows, c.items) << c.id << "\n" << t.dump();
    EXPECT_EQ(t.contains("Tools"), c.tools) << c.id;
    EXPECT_EQ(t.contains("Supervisor's item"), c.supervisor) << c.id;
    t.send(std::string(kEnd) + kEnter);
    EXPECT_TRUE(t.wait_exit()) << c.id;
    EXPECT_EQ(t.exit_status(), 0) << c.id;
  }
}

}  // namespace

// The demo directory of the README's first command: each of its users logs in and sees the
// main menu's items of their own level, counted by the rows the menu box fills.
#include <cstdlib>

#include "tests/e2e/login_scene.h"
#include "toolkit/menufile.h"

namespace {

using namespace vt::keys;

TEST(Demo, EachDemoUserSeesTheItemsOfTheirLevel) {
  vt::TempDir dir;
  std::string cmd = std::string(MENU_BIN_DIR) + "/tools/mkdemo/mkdemo '" + dir.path + "/demo' >/dev/null";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  struct Case {
    const char* id;
    const char* name;
    int items;  // the main menu holds 8: one of level 10, one of 200, one of 255
    bool tools, supervisor, admin;
  } cases[] = {
      {"guest", "Guest User", 5, false, false, false},
      {"clerk", "Chris Clerk", 6, true, false, false},
      {"super", "Sam Supervisor", 7, true, true, false},
      {"admin", "Ada Administrator", 8, true, true, true},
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
    EXPECT_EQ(t.contains("Administrator: try the maintenance"), c.admin) << c.id;
    EXPECT_TRUE(t.contains("Leave (./demo.sh again: another user)")) << c.id;
    t.send(std::string(kEnd) + kEnter);
    EXPECT_TRUE(t.wait_exit()) << c.id;
    EXPECT_EQ(t.exit_status(), 0) << c.id;
  }
}

// The help messages are stored as the editor stores them, six 40-character lines run together,
// and the help box lays them out as one text: no line may end in padding (a gap in the box) or
// cut a word in two (two words run together).
TEST(Demo, HelpMessagesReadAsOneText) {
  vt::TempDir dir;
  std::string cmd = std::string(MENU_BIN_DIR) + "/tools/mkdemo/mkdemo '" + dir.path + "' >/dev/null";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  for (const char* menu : {"MAIN.MDF", "TOOLS.MDF"}) {
    std::string bytes = dir.read(menu);
    ASSERT_EQ(bytes.size() % kMenuRecordSize, 0u) << menu;
    for (size_t at = 0; at < bytes.size(); at += kMenuRecordSize) {
      MenuRecord r;
      UnpackMenuRecord(reinterpret_cast<const uint8_t*>(bytes.data() + at), r);
      const std::string& h = r.HelpMessage;
      ASSERT_EQ(h.size(), 240u) << menu;
      std::string text = h.substr(0, h.find_last_not_of(' ') + 1);
      EXPECT_EQ(text.find("  "), std::string::npos) << menu << ": [" << h << "]";
      for (size_t end = 40; end < text.size(); end += 40)
        EXPECT_EQ(h[end - 1], ' ') << menu << ": a word runs over column 40 in [" << h << "]";
    }
  }

  // What the first item's help box shows: one text, wrapped at the box's width.
  vt::Terminal t;
  vt::Spawn s;
  s.argv = {std::string(MENU_BIN_DIR) + "/menuexec/menuexec", "MAIN"};
  s.cwd = dir.path;
  ASSERT_TRUE(t.start(s));
  ASSERT_TRUE(t.wait_text(20, 6, "PLEASE ENTER YOUR USER IDENTIFICATION CODE")) << t.dump();
  t.send(std::string("guest") + kEnter);
  ASSERT_TRUE(t.wait_text(71, 4, "Page 1")) << t.dump();
  t.send(kF1);
  ASSERT_TRUE(t.wait_text(32, 17, "Runs the batch file SHOWDATE.BAT, which shows")) << t.dump();
  EXPECT_EQ(t.text_at(32, 18, 45), "the date and time; press Enter in it to come ");
  EXPECT_EQ(t.text_at(32, 19, 45), "back to this menu.                           ");
  t.send("x");
  t.send(std::string(kEnd) + kEnter);
  EXPECT_TRUE(t.wait_exit());
}

}  // namespace

// Locked ids at the real executor's log-in: a locked id gets exactly the screen of an unknown one
// (every cell, its colours and the cursor), until it is unlocked or its time is past; a list
// that cannot be read keeps every id out; usermaint goes on working beside the list.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "tests/e2e/usermaint_scene.h"

namespace {

using namespace umscene;

// Every cell of the screen and the cursor, as one text to compare.
std::string Screen(const vt::Terminal& t) {
  std::string s;
  for (int row = 1; row <= 25; ++row)
    for (int col = 1; col <= 80; ++col) {
      const vt::Cell c = t.cell(col, row);
      s += std::to_string(c.cp) + "/" + std::to_string(c.fg) + "/" + std::to_string(c.bg) + (c.blink ? "b" : "") +
           (c.bold ? "B" : "") + (c.reverse ? "r" : "") + " ";
    }
  return s + "cursor " + std::to_string(t.cursor_col()) + "," + std::to_string(t.cursor_row()) +
         (t.cursor_visible() ? " shown" : " hidden");
}

// The screen after typing id at the log-in of the executor in dir, once the refusal is up.
std::string RefusalScreen(const vt::TempDir& dir, const std::string& id) {
  vt::Terminal t;
  vt::Spawn s;
  s.argv = {kMenuexec, "MAIN"};
  s.cwd = dir.path;
  if (!t.start(s) || !t.wait_contains("PLEASE ENTER YOUR USER IDENTIFICATION CODE")) return "no log-in\n" + t.dump();
  t.send(id + "\r");
  if (!t.wait_contains("* WARNING *")) return "not refused\n" + t.dump();
  // The box is drawn whole before the wait for its key; a moment for the last bytes to land.
  usleep(200000);
  return Screen(t);
}

TEST(LockedIds, ALockedIdGetsTheScreenOfAnUnknownOneUntilItIsUnlocked) {
  vt::TempDir locked, unknown;
  WriteUsers(locked, 3);
  WriteUsers(unknown, 3);
  ASSERT_TRUE(LogsIn(locked, "u002"));  // writes MAIN.MDF too
  ASSERT_TRUE(LogsIn(unknown, "u002"));
  ASSERT_EQ(Menuctl(locked, "users lock u002 --reason 'left'"), 0);
  ASSERT_EQ(Menuctl(unknown, "users delete u002"), 0);
  const std::string asLocked = RefusalScreen(locked, "u002");
  EXPECT_EQ(asLocked, RefusalScreen(unknown, "u002"));
  EXPECT_NE(asLocked.find("cursor"), std::string::npos) << asLocked;
  EXPECT_TRUE(LogsIn(locked, "u001")) << "another id is not kept out";
  ASSERT_EQ(Menuctl(locked, "users unlock u002"), 0);
  EXPECT_TRUE(LogsIn(locked, "u002"));
  // Until a time to come it keeps the id out; past that time it no longer does.
  ASSERT_EQ(Menuctl(locked, "users lock u002 --until 2099-12-31"), 0);
  EXPECT_FALSE(LogsIn(locked, "u002"));
  locked.write("USERDTY.LCK", "U002\t1000000000\t\n");
  EXPECT_TRUE(LogsIn(locked, "u002"));
}

TEST(LockedIds, AListThatCannotBeReadKeepsEveryIdOut) {
  vt::TempDir dir;
  WriteUsers(dir, 2);
  ASSERT_TRUE(LogsIn(dir, "u001"));
  for (const char* damaged : {"U002\n", "U002\t-\tno line end", "u002\t-\t\n", "U002\tsoon\t\n"}) {
    dir.write("USERDTY.LCK", damaged);
    EXPECT_FALSE(LogsIn(dir, "u001")) << damaged;
  }
  unlink(dir.file("USERDTY.LCK").c_str());
  ASSERT_EQ(mkdir(dir.file("USERDTY.LCK").c_str(), 0755), 0);
  EXPECT_FALSE(LogsIn(dir, "u001")) << "a directory under the name";
  rmdir(dir.file("USERDTY.LCK").c_str());
  EXPECT_TRUE(LogsIn(dir, "u001"));
}

TEST(LockedIds, UsermaintWorksBesideTheListAndItsDeleteEndsTheLock) {
  vt::TempDir dir;
  WriteUsers(dir, 3);
  ASSERT_EQ(Menuctl(dir, "users lock u001"), 0);
  ASSERT_EQ(Menuctl(dir, "users lock u003 --reason gone"), 0);
  const std::string list = dir.read("USERDTY.LCK");
  ASSERT_EQ(list, "U001\t-\t\nU003\t-\tgone\n");
  {
    vt::Terminal t;
    ASSERT_TRUE(t.start(Usermaint(dir))) << t.error();
    ASSERT_TRUE(WaitNewCycle(t)) << t.dump();
    t.send(AddKeys("u004", "Four", "4"));
    ASSERT_TRUE(WaitNewCycle(t)) << t.dump();
    EXPECT_EQ(dir.read("USERDTY.LCK"), list);
    // Its delete ends the lock of the id deleted, and only that one.
    t.send(std::string("u003") + vt::keys::kF5);
    ASSERT_TRUE(t.wait_contains("DELETE")) << t.dump();
    t.send(std::string("Y") + vt::keys::kEnter);
    ASSERT_TRUE(t.wait_for([&] { return !t.contains("WARNING") && t.text_at(11, 5, 8) == "U003    "; })) << t.dump();
    t.send(vt::keys::kEnter);
    ASSERT_TRUE(t.wait_contains("*** WARNING ***")) << t.dump();
    t.send(std::string("N") + vt::keys::kEnter);
    ASSERT_TRUE(t.wait_for([&] { return !t.contains("WARNING"); })) << t.dump();
    EndProgram(t);
  }
  EXPECT_EQ(ReadUsers(dir).count("U004    "), 1u);
  EXPECT_EQ(ReadUsers(dir).count("U003    "), 0u);
  EXPECT_EQ(dir.read("USERDTY.LCK"), "U001\t-\t\n");
  std::string out;
  EXPECT_TRUE(DictionarySound(dir, out)) << out;
  EXPECT_FALSE(LogsIn(dir, "u001"));
  EXPECT_TRUE(LogsIn(dir, "u004"));
}

}  // namespace

// The real usermaint in a pseudo-terminal: a first run in an empty directory, users added,
// edited and deleted through the form, the pick-list over 100 users, a second usermaint turned
// away. After each scene the dictionary passes keyedtool check and the executor logs in exactly
// the users that remain.
#include <filesystem>

#include "os/os.h"
#include "tests/e2e/usermaint_scene.h"

namespace {

using namespace vt::keys;
using namespace umscene;

std::string Pad(const std::string& s, size_t n) { return s + std::string(n - s.size(), ' '); }

void ExpectSound(const vt::TempDir& dir) {
  std::string out;
  EXPECT_TRUE(DictionarySound(dir, out)) << out;
}

TEST(UsermaintScene, FirstRunAddEditAndDeleteThenTheExecutorLogsInTheUsersLeft) {
  vt::TempDir dir;
  vt::Terminal t;
  ASSERT_TRUE(t.start(Usermaint(dir))) << t.error();
  ASSERT_TRUE(WaitNewCycle(t)) << t.dump();
  for (const char* f : {"USERDTY.DAT", "USERDTY.IDX", "SCANDTY.DAT", "SCANDTY.IDX"})
    EXPECT_TRUE(std::filesystem::exists(dir.file(f))) << f;
  // The form: white on blue, the frame joined by the double line of row 3.
  EXPECT_EQ(t.text_at(1, 3, 2), "\xC6\xCD");
  EXPECT_EQ(t.text_at(80, 3, 1), "\xB5");
  EXPECT_EQ(t.text_at(3, 9, 14), "Security Level");
  EXPECT_EQ(t.cell(3, 5).fg, 15);
  EXPECT_EQ(t.cell(3, 5).bg, 1);

  // A lower-case id; the add question; the name; the level.
  t.send("abc");
  t.send(kEnter);
  ASSERT_TRUE(t.wait_contains("*** WARNING ***")) << t.dump();
  EXPECT_EQ(t.text_at(11, 5, 8), "ABC     ");
  EXPECT_EQ(t.cell(30, 4).bg, 4);  // the add question: 15 on 4
  EXPECT_EQ(t.cell(30, 4).fg, 15);
  t.send(std::string("Y") + kEnter + "Ann Smith" + kEnter + kCtrlHome + "42" + kEnter);
  ASSERT_TRUE(WaitNewCycle(t)) << t.dump();
  // The next new user starts with the level of the user shown last.
  t.send(std::string("bob") + kEnter + "Y" + kEnter + "Bob Brown" + kEnter);
  ASSERT_TRUE(t.wait_text(18, 9, "42 ")) << t.dump();
  t.send(kEnter);
  ASSERT_TRUE(WaitNewCycle(t)) << t.dump();
  // "N" to the add question: back to the id, nothing stored.
  t.send(std::string("zed") + kEnter);
  ASSERT_TRUE(t.wait_contains("*** WARNING ***")) << t.dump();
  t.send(std::string("N") + kEnter);
  ASSERT_TRUE(t.wait_for([&] { return !t.contains("WARNING") && t.text_at(11, 5, 8) == "ZED     "; })) << t.dump();
  // Edit and Esc.
  t.send(std::string(kCtrlHome) + "abc" + kEnter);
  ASSERT_TRUE(t.wait_text(13, 7, "Ann Smith")) << t.dump();
  t.send(std::string(kCtrlHome) + "Ann Jones" + kEsc);
  ASSERT_TRUE(WaitNewCycle(t)) << t.dump();
  // Delete bob: the id stays on the form, and leaving it leads to the add question.
  t.send(std::string("bob") + kF5);
  ASSERT_TRUE(t.wait_contains("DELETE")) << t.dump();
  t.send(std::string("Y") + kEnter);
  ASSERT_TRUE(t.wait_for([&] { return !t.contains("WARNING") && t.text_at(11, 5, 8) == "BOB     "; })) << t.dump();
  t.send(kEnter);
  ASSERT_TRUE(t.wait_contains("*** WARNING ***")) << t.dump();
  t.send(std::string("N") + kEnter);
  // Delete of an unknown id: the notice, and its key is the first of the next entry.
  t.send(std::string(kCtrlHome) + "nobody" + kF5);
  ASSERT_TRUE(t.wait_contains("*** WARNING ***")) << t.dump();
  t.send(std::string("N") + kEnter);
  ASSERT_TRUE(t.wait_contains("DELETE")) << t.dump();
  t.send(std::string("Y") + kEnter);
  ASSERT_TRUE(t.wait_contains("found")) << t.dump();
  t.send("X");
  ASSERT_TRUE(t.wait_for([&] { return !t.contains("WARNING") && t.text_at(11, 5, 8) == "XOBODY  "; })) << t.dump();
  EndProgram(t);
  EXPECT_EQ(t.text_at(1, 2, 80), std::string(80, ' '));  // the exit procedure cleared the screen

  auto users = ReadUsers(dir);
  ASSERT_EQ(users.size(), 1u);
  const UserRecord& ann = users["ABC     "];
  EXPECT_EQ(ann.UserName, Pad("Ann Jones", 30));
  EXPECT_EQ(ann.SecurityLevel, 42);
  ExpectSound(dir);
  EXPECT_TRUE(LogsIn(dir, "abc"));
  EXPECT_FALSE(LogsIn(dir, "bob"));
  EXPECT_FALSE(LogsIn(dir, "zed"));
}

TEST(UsermaintScene, F2PagesThroughAHundredUsersAndEnterPutsTheIdIntoTheField) {
  vt::TempDir dir;
  WriteUsers(dir, 100);
  vt::Terminal t;
  ASSERT_TRUE(t.start(Usermaint(dir))) << t.error();
  ASSERT_TRUE(WaitNewCycle(t)) << t.dump();
  t.send(kF2);
  ASSERT_TRUE(t.wait_contains("USER DICTIONARY")) << t.dump();
  ASSERT_TRUE(t.wait_text(13, 9, "U001")) << t.dump();
  EXPECT_EQ(t.text_at(11, 8, 22), "  USER ID    USER NAME");
  EXPECT_EQ(t.text_at(13, 16, 8), "U008    ");
  EXPECT_EQ(t.text_at(24, 9, 6), "Name 1");
  EXPECT_EQ(t.cell(13, 9).fg, 5);  // the highlighted line: 5 on 0
  EXPECT_EQ(t.cell(13, 9).bg, 0);
  EXPECT_EQ(t.cell(13, 10).bg, 5);
  t.send(std::string(kPgDn) + kPgDn + kPgDn);
  ASSERT_TRUE(t.wait_text(13, 9, "U025")) << t.dump();
  EXPECT_EQ(t.text_at(13, 16, 4), "U032");
  t.send(kPgUp);
  ASSERT_TRUE(t.wait_text(13, 9, "U017")) << t.dump();
  t.send(kCtrlPgDn);
  ASSERT_TRUE(t.wait_text(13, 9, "U093")) << t.dump();
  EXPECT_EQ(t.text_at(13, 16, 4), "U100");
  t.send(std::string(kUp) + kDown + kDown);  // scrolls U092 in, back to U093, then U094
  ASSERT_TRUE(t.wait_for([&] { return t.cell(13, 11).fg == 5 && t.text_at(13, 11, 4) == "U094"; })) << t.dump();
  EXPECT_EQ(t.text_at(13, 9, 4), "U092");
  t.send(kEnter);
  ASSERT_TRUE(t.wait_for([&] { return !t.contains("USER DICTIONARY") && t.text_at(11, 5, 8) == "U094    "; }))
      << t.dump();
  t.send(kEnter);
  ASSERT_TRUE(t.wait_text(13, 7, "Name 94")) << t.dump();
  EndProgram(t);
  ExpectSound(dir);
  EXPECT_EQ(ReadUsers(dir).size(), 100u);
  EXPECT_TRUE(LogsIn(dir, "u094"));
}

// Started without --create where there is no dictionary (a wrong directory, say), usermaint
// asks first: N ends with exit code 1 and creates nothing, Y makes the pair and goes on.
TEST(UsermaintScene, AnEmptyDirectoryAsksBeforeADictionaryIsMade) {
  for (const char* answer : {"N", "Y"}) {
    SCOPED_TRACE(answer);
    vt::TempDir dir;
    vt::Spawn s = Usermaint(dir);
    s.argv = {kUsermaint};
    vt::Terminal t;
    ASSERT_TRUE(t.start(s)) << t.error();
    ASSERT_TRUE(t.wait_contains("There is no USER DICTIONARY in this")) << t.dump();
    EXPECT_EQ(t.text_at(37, 2, 17), " *** WARNING *** ") << t.dump();
    EXPECT_TRUE(std::filesystem::is_empty(dir.path));
    t.send(std::string(answer) + kEnter);
    if (answer[0] == 'N') {
      ASSERT_TRUE(t.wait_exit()) << t.dump();
      EXPECT_EQ(t.exit_status(), os::kExitNoFile);
      EXPECT_TRUE(t.contains("usermaint: USERDTY.DAT: No such file or directory (not created)")) << t.dump();
      EXPECT_TRUE(std::filesystem::is_empty(dir.path));
    } else {
      ASSERT_TRUE(WaitNewCycle(t)) << t.dump();
      EXPECT_TRUE(std::filesystem::exists(dir.file("USERDTY.DAT")));
      EXPECT_TRUE(std::filesystem::exists(dir.file("USERDTY.IDX")));
      EndProgram(t);
    }
  }
}

TEST(UsermaintScene, ASecondUsermaintIsTurnedAwayWhileTheFirstRuns) {
  vt::TempDir dir;
  WriteUsers(dir, 3);
  vt::Terminal first;
  ASSERT_TRUE(first.start(Usermaint(dir))) << first.error();
  ASSERT_TRUE(WaitNewCycle(first)) << first.dump();
  std::string before = dir.read("USERDTY.DAT") + dir.read("USERDTY.IDX");
  vt::Terminal second;
  ASSERT_TRUE(second.start(Usermaint(dir))) << second.error();
  ASSERT_TRUE(second.wait_contains("in use")) << second.dump();
  second.send(" ");
  ASSERT_TRUE(second.wait_exit()) << second.dump();
  EXPECT_EQ(second.exit_status(), os::kExitNoFile);
  EXPECT_TRUE(second.contains("usermaint: USERDTY.DAT: in use by another usermaint")) << second.dump();
  EXPECT_EQ(dir.read("USERDTY.DAT") + dir.read("USERDTY.IDX"), before);
  // The first one goes on working.
  first.send(AddKeys("new", "New User", "5"));
  ASSERT_TRUE(WaitNewCycle(first)) << first.dump();
  EndProgram(first);
  EXPECT_EQ(ReadUsers(dir).size(), 4u);
  ExpectSound(dir);
  EXPECT_TRUE(LogsIn(dir, "new"));
}

TEST(UsermaintScene, LoneFilesAreRebuiltOrRefusedInABox) {
  vt::TempDir dir;
  WriteUsers(dir, 25);
  std::filesystem::remove(dir.file("USERDTY.IDX"));
  {
    vt::Terminal t;
    ASSERT_TRUE(t.start(Usermaint(dir))) << t.error();
    ASSERT_TRUE(t.wait_contains("rebuilt")) << t.dump();
    t.send(" ");
    ASSERT_TRUE(WaitNewCycle(t)) << t.dump();
    EndProgram(t);
  }
  EXPECT_EQ(ReadUsers(dir).size(), 25u);
  ExpectSound(dir);
  EXPECT_TRUE(LogsIn(dir, "u025"));
  std::filesystem::remove(dir.file("USERDTY.DAT"));
  vt::Terminal t;
  ASSERT_TRUE(t.start(Usermaint(dir))) << t.error();
  ASSERT_TRUE(t.wait_contains("USERDTY.DAT")) << t.dump();
  t.send(" ");
  ASSERT_TRUE(t.wait_exit()) << t.dump();
  EXPECT_EQ(t.exit_status(), os::kExitNoFile);
  EXPECT_FALSE(std::filesystem::exists(dir.file("USERDTY.DAT")));
}

}  // namespace

namespace {

// The executor opens the dictionary before its log-in prompt; a usermaint that changes it while
// the prompt waits replaces USERDTY.IDX by a rename. The lookup must see the dictionary as it is
// when the id is entered: a deleted user refused like any unknown id (not a damaged-file fault
// from a record freed or reused since), a user added meanwhile let in.
TEST(UsermaintScene, AnExecutorWaitingAtItsLogInSeesTheChangesMadeMeanwhile) {
  vt::TempDir dir;
  WriteUsers(dir, 3);
  ASSERT_TRUE(LogsIn(dir, "u001"));
  vt::Terminal exec;
  vt::Spawn s;
  s.argv = {kMenuexec, "MAIN"};
  s.cwd = dir.path;
  ASSERT_TRUE(exec.start(s)) << exec.error();
  ASSERT_TRUE(exec.wait_contains("PLEASE ENTER YOUR USER IDENTIFICATION CODE")) << exec.dump();
  {
    vt::Terminal um;
    ASSERT_TRUE(um.start(Usermaint(dir))) << um.error();
    ASSERT_TRUE(WaitNewCycle(um)) << um.dump();
    um.send(std::string("u001") + kF5);
    ASSERT_TRUE(um.wait_contains("DELETE")) << um.dump();
    um.send(std::string("Y") + kEnter);
    ASSERT_TRUE(um.wait_for([&] { return !um.contains("WARNING"); })) << um.dump();
    um.send(kCtrlHome);
    // The new user takes the record the deleted one left.
    um.send(AddKeys("new", "New User", "5"));
    ASSERT_TRUE(WaitNewCycle(um)) << um.dump();
    EndProgram(um);
  }
  exec.send(std::string("u001") + kEnter);
  ASSERT_TRUE(exec.wait_for([&] { return exec.contains("* WARNING *") || exec.contains("Error"); })) << exec.dump();
  EXPECT_TRUE(exec.contains("NOT")) << exec.dump();  // the invalid-id box, not a fault
  exec.send(" ");
  ASSERT_TRUE(exec.wait_for([&] { return !exec.contains("* WARNING *"); })) << exec.dump();
  exec.send(std::string(kCtrlHome) + "new" + kEnter);
  EXPECT_TRUE(exec.wait_contains("Leave the menu")) << exec.dump();
  ExpectSound(dir);
}

}  // namespace

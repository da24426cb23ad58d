// The log-in in the real executor: ids typed in either case, a leading blank, wrong ids kept in
// the field, the ways out (Esc, F10, a signal), the menu filtered by the user's level, a missing
// dictionary file, and a dictionary the running user may only read. Every scene also checks that
// the dictionary's bytes are unchanged afterwards.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "tests/e2e/login_scene.h"

namespace {

using login_scene::Scene;
using namespace vt::keys;

int Centre(const std::string& s) { return (80 - static_cast<int>(s.size())) / 2 + 2; }

std::string Padded(const std::string& s, size_t n) {
  std::string r = s;
  r.resize(n, ' ');
  return r;
}

bool WarningUp(const vt::Terminal& t) {
  return t.row_text(12).find("* WARNING *") != std::string::npos &&
         t.contains("Sorry, that USER ID CODE is NOT");
}

TEST_F(Scene, TheTestDictionaryIndexHasThreeLevels) {
  KeyIndex x;
  OpenIndexRead(x, dir_.file(kUserIndexFile), kUserKeyLength, kUserDuplicates);
  ASSERT_TRUE(AccessOK);
  int32_t ref = 0;
  std::string key = "ABC     ";
  FindKey(x, ref, key);
  EXPECT_TRUE(AccessOK);
  EXPECT_EQ(x.PathDepth, 3);
  CloseIndex(x);
}

TEST_F(Scene, AnIdTypedInAnyCaseLogsTheSameUserInWithTheNameOnRow4) {
  for (const char* typed : {"abc", "ABC", "aBc"}) {
    vt::Terminal t;
    ASSERT_TRUE(StartAtLogIn(t)) << typed;
    EXPECT_TRUE(t.text_at(23, 2, 36) == "PELNOR TECHNOLOGIES SECURITY MANAGER") << t.dump();
    t.send(std::string(typed) + kEnter);
    ASSERT_TRUE(t.wait_for([&] { return MenuUp(t, "Jo Smith"); })) << typed << "\n" << t.dump();
    EXPECT_EQ(t.text_at(3, 4, 30), Padded("Jo Smith", 30)) << typed;
    t.send(std::string(kEnd) + kEnter);  // the last item, END
    EXPECT_TRUE(EndedCleared(t)) << typed;
  }
}

TEST_F(Scene, WrongIdsShowTheWarningEachTimeAndStayInTheField) {
  vt::Terminal t;
  ASSERT_TRUE(StartAtLogIn(t));
  // A leading blank makes another id; then two unknown ones. Each overwrites the one before.
  for (const char* typed : {" abc", "nobody", "abc1    "}) {
    t.send(std::string(kCtrlHome) + typed + kEnter);
    ASSERT_TRUE(t.wait_for([&] { return WarningUp(t); })) << typed << "\n" << t.dump();
    EXPECT_EQ(t.cell(20, 12).bg, 4) << t.dump(true);
    EXPECT_EQ(t.cell(20, 12).fg, 11) << t.dump(true);
    t.send("x");  // any key closes the box; it is not typed into the field
    ASSERT_TRUE(t.wait_for([&] { return !WarningUp(t); })) << typed << "\n" << t.dump();
    std::string shown = typed;
    for (char& c : shown) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    EXPECT_TRUE(t.wait_text(36, 8, Padded(shown, 8))) << typed << "\n" << t.dump();
  }
  t.send(std::string(kCtrlHome) + "boss" + kEnter);
  ASSERT_TRUE(t.wait_for([&] { return MenuUp(t, "Mary Boss"); })) << t.dump();
  t.send(std::string(kEnd) + kEnter);
  EXPECT_TRUE(EndedCleared(t));
}

TEST_F(Scene, EscAtTheIdEndsOnAClearedScreen) {
  vt::Terminal t;
  ASSERT_TRUE(StartAtLogIn(t));
  t.send(std::string("ab") + kEsc);
  EXPECT_TRUE(EndedCleared(t));
}

TEST_F(Scene, F10ThenYEndsOnAClearedScreen) {
  vt::Terminal t;
  ASSERT_TRUE(StartAtLogIn(t));
  t.send(kF10);
  ASSERT_TRUE(t.wait_contains("Are You Sure You Want To End This Program?")) << t.dump();
  t.send(std::string("y") + kEnter);
  EXPECT_TRUE(EndedCleared(t));
}

TEST_F(Scene, TheUsersLevelDecidesWhichItemsShowAndTheyAreNumberedWithoutGaps) {
  struct Case {
    const char* id;
    const char* name;
    std::vector<std::string> items;
  } cases[] = {
      {"abc", "Jo Smith", {"Everyone", "Clerks", "Level Ten", "Leave"}},
      {"zed", "Zed Nought", {"Everyone", "Leave"}},
      {"boss", "Mary Boss",
       {"Everyone", "Clerks", "Managers", "Level Ten", "Supervisors", "Top Level", "Leave"}},
  };
  for (const Case& c : cases) {
    vt::Terminal t;
    ASSERT_TRUE(StartAtLogIn(t)) << c.id;
    t.send(std::string(c.id) + kEnter);
    ASSERT_TRUE(t.wait_for([&] { return MenuUp(t, c.name); })) << c.id << "\n" << t.dump();
    for (size_t i = 0; i < c.items.size(); ++i) {
      int row = 9 + static_cast<int>(i);
      const std::string& d = c.items[i];
      EXPECT_EQ(t.text_at(Centre(d), row, static_cast<int>(d.size())), d) << c.id << " item " << i + 1;
      // Nothing else on the item's row inside the box.
      std::string inside = t.text_at(11, row, 61);
      EXPECT_EQ(inside.find_first_not_of(' '), static_cast<size_t>(Centre(d) - 11)) << c.id;
    }
    for (int row = 9 + static_cast<int>(c.items.size()); row <= 21; ++row)
      EXPECT_TRUE(login_scene::Blank(t.text_at(11, row, 61))) << c.id << " row " << row << "\n" << t.dump();
    // End reaches the last shown item, END, which ends the executor.
    t.send(std::string(kEnd) + kEnter);
    EXPECT_TRUE(EndedCleared(t)) << c.id;
  }
}

TEST_F(Scene, EitherDictionaryFileMissingEndsWithTheNotFoundLineOnAClearedScreen) {
  const std::string dat = dir_.file(kUserDataFile), idx = dir_.file(kUserIndexFile);
  const std::string dat_bytes = dat_, idx_bytes = idx_;
  for (const std::string& gone : {dat, idx}) {
    ASSERT_EQ(std::rename(gone.c_str(), (gone + ".away").c_str()), 0);
    vt::Terminal t;
    ASSERT_TRUE(t.start(Executor()));
    ASSERT_TRUE(t.wait_exit()) << gone << "\n" << t.dump();
    EXPECT_EQ(t.exit_status(), os::kExitNoFile) << gone;
    EXPECT_EQ(t.row_text(1), Padded("USER DICTIONARY NOT FOUND!!!", 80)) << gone << "\n" << t.dump();
    // Below it the reason line names the file that is missing.
    EXPECT_EQ(t.row_text(2), Padded(std::string("menuexec: ") + (gone == dat ? kUserDataFile : kUserIndexFile) + ": No such file or directory", 80)) << t.dump();
    EXPECT_TRUE(login_scene::ScreenBlankFrom(t, 3)) << gone << "\n" << t.dump();
    // The file that was there is left as it was, and no empty one was made for the missing one.
    EXPECT_EQ(dict::Bytes(gone == dat ? idx : dat), gone == dat ? idx_bytes : dat_bytes) << gone;
    struct stat st;
    EXPECT_NE(stat(gone.c_str(), &st), 0) << gone;
    ASSERT_EQ(std::rename((gone + ".away").c_str(), gone.c_str()), 0);
  }
}

// A dictionary file that is there but cannot be one: the screen keeps the not-found line, and the
// reason line says what is wrong with it.
TEST_F(Scene, ADictionaryFileThatIsADirectoryOrAFifoIsNamedWithItsReason) {
  struct Case {
    const char* what;
    bool fifo;
    const char* reason;
  } cases[] = {
      {"a directory", false, "menuexec: USERDTY.IDX: Is a directory"},
      {"a FIFO", true, "menuexec: USERDTY.IDX: not a regular file"},
  };
  const std::string idx = dir_.file(kUserIndexFile);
  check_files_ = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(idx);
    if (c.fifo)
      ASSERT_EQ(mkfifo(idx.c_str(), 0644), 0);
    else
      std::filesystem::create_directory(idx);
    vt::Terminal t;
    ASSERT_TRUE(t.start(Executor()));
    ASSERT_TRUE(t.wait_exit()) << t.dump();
    EXPECT_EQ(t.exit_status(), os::kExitNoFile);
    EXPECT_EQ(t.row_text(1), Padded("USER DICTIONARY NOT FOUND!!!", 80)) << t.dump();
    EXPECT_EQ(t.row_text(2), Padded(c.reason, 80)) << t.dump();
  }
  std::filesystem::remove_all(idx);
}

TEST_F(Scene, ADictionaryTheUserMayOnlyReadStillLetsUsersLogIn) {
  // Root may write a file of mode 444: the executor runs as nobody, so that the files can only
  // be opened for reading, in a directory nobody cannot write to either.
  ASSERT_EQ(chmod(dir_.file(kUserDataFile).c_str(), 0444), 0);
  ASSERT_EQ(chmod(dir_.file(kUserIndexFile).c_str(), 0444), 0);
  vt::Spawn s = Executor();
  s.uid = 65534;
  s.gid = 65534;
  vt::Terminal t;
  ASSERT_TRUE(t.start(s));
  ASSERT_TRUE(t.wait_text(20, 6, "PLEASE ENTER YOUR USER IDENTIFICATION CODE")) << t.dump();
  t.send(std::string("nobody") + kEnter);
  ASSERT_TRUE(t.wait_for([&] { return WarningUp(t); })) << t.dump();
  t.send(" ");
  t.send(std::string(kCtrlHome) + "boss" + kEnter);
  ASSERT_TRUE(t.wait_for([&] { return MenuUp(t, "Mary Boss"); })) << t.dump();
  t.send(std::string(kEnd) + kEnter);
  EXPECT_TRUE(EndedCleared(t));
  EXPECT_NE(access(dir_.file("KACCESS.ERR").c_str(), F_OK), 0) << "a keyed-file fault was reported";
}

TEST_F(Scene, AKeyedFileFaultAtTheLookUpEndsThroughTheExitProcedure) {
  // USERDTY.DAT cut back to its header: the index still leads ABC to its record (3001, behind
  // the generated users), which the read cannot find. The fault's box takes one key, then the
  // end clears the screen.
  check_files_ = false;
  dir_.write(kUserDataFile, dat_.substr(0, kUserRecordSize));
  vt::Terminal t;
  ASSERT_TRUE(StartAtLogIn(t));
  t.send(std::string("abc") + kEnter);
  ASSERT_TRUE(t.wait_contains("Keyed Access Error")) << t.dump();
  EXPECT_TRUE(t.contains("100: Disk read error")) << t.dump();
  t.send(" ");
  EXPECT_TRUE(EndedWithReason(t, os::kExitKeyedFatal, "menuexec: USERDTY.DAT: error 100"));
  std::string report = dir_.read("KACCESS.ERR");
  EXPECT_NE(report.find("File: USERDTY.DAT\r\nRecord: 3001"), std::string::npos) << report;
  EXPECT_EQ(dict::Bytes(dir_.file(kUserIndexFile)), idx_);
}

TEST_F(Scene, AHangUpOrTerminationEndsThroughTheExitProcedure) {
  for (int sig : {SIGTERM, SIGHUP}) {
    vt::Terminal t;
    ASSERT_TRUE(StartAtLogIn(t)) << sig;
    t.send(std::string("abc") + kEnter);
    ASSERT_TRUE(t.wait_for([&] { return MenuUp(t, "Jo Smith"); })) << sig << "\n" << t.dump();
    ASSERT_EQ(kill(t.pid(), sig), 0);
    ASSERT_TRUE(t.wait_exit()) << sig;
    EXPECT_FALSE(t.killed_by_signal()) << sig;
    EXPECT_TRUE(login_scene::ScreenBlankFrom(t, 1)) << sig << "\n" << t.dump();
  }
}

}  // namespace

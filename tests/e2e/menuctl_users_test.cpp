// menuctl users against the other programs: a staff list of 2,000 imported and logged in with by
// the real menuexec; the dictionary lock shared with a running usermaint, both ways; and the
// import killed at random moments leaving sound files that hold a prefix of its changes.
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <random>
#include <thread>

#include "tests/e2e/usermaint_scene.h"

namespace {

using namespace umscene;

// n users S0000.. named "Staff i", level i mod 256, from the first one on.
std::string StaffCsv(int first, int n, int levelShift = 0) {
  std::string csv = "id,name,level\n";
  for (int i = first; i < first + n; ++i) {
    char line[64];
    std::snprintf(line, sizeof line, "s%04d,Staff %d,%d\n", i, i, (i + levelShift) % 256);
    csv += line;
  }
  return csv;
}

std::string Account() {
  const struct passwd* pw = getpwuid(geteuid());
  return pw != nullptr ? pw->pw_name : std::to_string(geteuid());
}

TEST(MenuctlUsers, TwoThousandImportedUsersLogIn) {
  vt::TempDir dir;
  dir.write("staff.csv", StaffCsv(0, 2000));
  ASSERT_EQ(Menuctl(dir, "users import staff.csv"), 0);
  std::string out;
  EXPECT_TRUE(DictionarySound(dir, out)) << out;
  std::map<std::string, UserRecord> users = ReadUsers(dir);
  ASSERT_EQ(users.size(), 2000u);
  EXPECT_EQ(users["S1234   "].UserName, "Staff 1234" + std::string(20, ' '));
  EXPECT_EQ(users["S1234   "].SecurityLevel, 1234 % 256);
  for (const char* id : {"s0000", "S0999", "s1999"}) EXPECT_TRUE(LogsIn(dir, id)) << id;
  EXPECT_FALSE(LogsIn(dir, "s2000"));
}

TEST(MenuctlUsers, TheLockIsUsermaintsBothWays) {
  vt::TempDir dir;
  WriteUsers(dir, 5);
  dir.write("staff.csv", StaffCsv(0, 3));
  const std::string before = dir.read(kUserIndexFile);
  {
    vt::Terminal t;
    ASSERT_TRUE(t.start(Usermaint(dir))) << t.error();
    ASSERT_TRUE(WaitNewCycle(t)) << t.dump();
    EXPECT_EQ(Menuctl(dir, "users import staff.csv"), 1);
    EXPECT_EQ(Menuctl(dir, "users import staff.csv --dry-run"), 1);
    // The export reads between usermaint's changes; a change under way (its lock on the data
    // file) is waited for, never shown half made.
    const std::string exportCmd = "cd '" + dir.path + "' && " + kMenuctl + " users export >.csv 2>&1";
    EXPECT_EQ(WEXITSTATUS(std::system(exportCmd.c_str())), 0) << dir.read(".csv");
    const std::string whole = dir.read(".csv");
    EXPECT_EQ(std::count(whole.begin(), whole.end(), '\n'), 6) << whole;
    const int dat = open(dir.file(kUserDataFile).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(dat, 0);
    ASSERT_EQ(flock(dat, LOCK_EX), 0);
    unlink(dir.file(".csv").c_str());
    std::thread reader([&] { std::system(exportCmd.c_str()); });
    usleep(300000);
    EXPECT_EQ(dir.read(".csv"), "") << "read in the middle of a change";
    close(dat);
    reader.join();
    EXPECT_EQ(dir.read(".csv"), whole);
    // The refusal names who holds the dictionary.
    const int st = std::system(("cd '" + dir.path + "' && " + kMenuctl + " users set s0000 --level 1 2>.err").c_str());
    EXPECT_EQ(WEXITSTATUS(st), 1);
    const std::string err = dir.read(".err");
    EXPECT_NE(err.find("in use by usermaint or another menuctl (account " + Account() + ", pid " +
                       std::to_string(t.pid()) + "); nothing changed"),
              std::string::npos)
        << err;
    EXPECT_EQ(dir.read(kUserIndexFile), before);
    EndProgram(t);
  }
  EXPECT_EQ(Menuctl(dir, "users import staff.csv"), 0);
  // Held by another process (as menuctl holds it while it imports), usermaint refuses to start.
  const int fd = open(dir.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
  vt::Terminal t;
  ASSERT_TRUE(t.start(Usermaint(dir))) << t.error();
  EXPECT_TRUE(t.wait_for([&] { return t.contains("in use by another"); })) << t.dump();
  close(fd);
}

// The model of a dictionary: id -> (name, level).
using Model = std::map<std::string, std::pair<std::string, int>>;

Model Read(const vt::TempDir& dir) {
  Model m;
  for (auto& [id, u] : ReadUsers(dir)) m[id] = {u.UserName, u.SecurityLevel};
  return m;
}

TEST(MenuctlUsers, EveryKillLeavesSoundFilesHoldingAPrefixOfTheChanges) {
  // 600 users; the import changes the levels of the first 300, deletes the other 300 and adds
  // 1500. The import changes records in place in file order, then adds and deletes every key at
  // once (one new index), so the states a kill may leave are: k of the changes, or all of it.
  const int kRuns = 20;
  const std::string csv = StaffCsv(0, 300, 1) + StaffCsv(600, 1500).substr(14);
  Model base;
  for (int i = 0; i < 600; ++i) {
    char id[16];
    std::snprintf(id, sizeof id, "S%04d   ", i);
    base[id] = {"Staff " + std::to_string(i) + std::string(30 - 6 - std::to_string(i).size(), ' '), i % 256};
  }
  std::vector<Model> states(1, base);
  for (int i = 0; i < 300; ++i) {
    states.push_back(states.back());
    char id[16];
    std::snprintf(id, sizeof id, "S%04d   ", i);
    states.back()[id].second = (i + 1) % 256;
  }
  Model done = states.back();
  for (int i = 300; i < 600; ++i) {
    char id[16];
    std::snprintf(id, sizeof id, "S%04d   ", i);
    done.erase(id);
  }
  for (int i = 600; i < 2100; ++i) {
    char id[16];
    std::snprintf(id, sizeof id, "S%04d   ", i);
    done[id] = {"Staff " + std::to_string(i) + std::string(30 - 6 - std::to_string(i).size(), ' '), i % 256};
  }

  // How long a whole import takes sets the range of the kill moments.
  using Clock = std::chrono::steady_clock;
  long long wholeUs = 0;
  {
    vt::TempDir dir;
    dir.write("base.csv", StaffCsv(0, 600));
    dir.write("staff.csv", csv);
    ASSERT_EQ(Menuctl(dir, "users import base.csv"), 0);
    const Clock::time_point start = Clock::now();
    ASSERT_EQ(Menuctl(dir, "users import staff.csv --delete-missing"), 0);
    wholeUs = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count();
    ASSERT_TRUE(Read(dir) == done);
  }
  std::mt19937 rng(5);
  int cut = 0;
  for (int run = 0; run < kRuns; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    vt::TempDir dir;
    dir.write("base.csv", StaffCsv(0, 600));
    dir.write("staff.csv", csv);
    ASSERT_EQ(Menuctl(dir, "users import base.csv"), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      if (chdir(dir.path.c_str()) != 0) _exit(99);
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, 1);
      dup2(null, 2);
      execl(kMenuctl.c_str(), "menuctl", "users", "import", "staff.csv", "--delete-missing", nullptr);
      _exit(98);
    }
    std::this_thread::sleep_for(std::chrono::microseconds(rng() % static_cast<unsigned>(wholeUs + 1)));
    kill(pid, SIGKILL);
    int st = 0;
    ASSERT_EQ(waitpid(pid, &st, 0), pid);
    if (WIFSIGNALED(st)) ++cut;
    std::string out;
    EXPECT_TRUE(DictionarySound(dir, out)) << out;
    const Model now = Read(dir);
    bool prefix = now == done;
    for (const Model& s : states) prefix = prefix || now == s;
    EXPECT_TRUE(prefix) << now.size() << " users";
    // Run again, it finishes the work, and a third run finds nothing to do.
    EXPECT_EQ(Menuctl(dir, "users import staff.csv --delete-missing"), 0);
    EXPECT_TRUE(Read(dir) == done);
    EXPECT_TRUE(DictionarySound(dir, out)) << out;
  }
  // Most kills land inside the import.
  EXPECT_GE(cut, kRuns / 2);
}

}  // namespace

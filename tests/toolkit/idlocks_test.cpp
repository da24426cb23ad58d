// The lock list read from disk as untrusted: every damaged form named with its line (a log-in
// then refuses every id), the sound forms read as written, and a list written and read back.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "tests/common/kit.h"
#include "toolkit/idlocks.h"

namespace {

// The temporary stream is destroyed at the end of the statement, so the bytes are flushed and the
// file closed before the next read. Opening it truncates what the previous case wrote.
void Write(const std::string& bytes) { std::ofstream(kIdLockFile, std::ios::binary) << bytes; }

class IdLocks : public testkit::ProcessTest {
 protected:
  // GoogleTest builds a new fixture object for each test, so no test shares this directory object
  // with another.
  testkit::TempDir dir_{true};
};

TEST_F(IdLocks, ADamagedListIsNamedWithItsLineAndRefusesEveryId) {
  struct Case {
    const char* what;
    std::string text;
    const char* why;
  };
  // Each why is only the start of the expected message. The zero-byte text gives its length, 10,
  // because a plain literal would end at the \0 and lose the "y" and the line end.
  const std::vector<Case> cases = {
      {"no tab", "ANN\n", "line 1: not an id, an end and a reason split by tabs"},
      {"one tab", "ANN\t-\n", "line 1: not an id"},
      {"lower case id", "ann\t-\t\n", "line 1: not an id"},
      {"id of 9", "ABCDEFGHI\t-\t\n", "line 1: not an id"},
      {"blank id", "\t-\t\n", "line 1: not an id"},
      {"trailing blank", "ANN \t-\t\n", "line 1: not an id"},
      {"end not a number", "ANN\tsoon\t\n", "line 1: not an id"},
      {"end negative", "ANN\t-5\t\n", "line 1: not an id"},
      {"end zero", "ANN\t0\t\n", "line 1: not an id"},
      {"end too long", "ANN\t99999999999999999999\t\n", "line 1: not an id"},
      {"control in reason", "ANN\t-\tbell\a\n", "line 1: not an id"},
      {"reason of 201", "ANN\t-\t" + std::string(201, 'r') + "\n", "line 1: not an id"},
      {"cut short", "ANN\t-\t\nBOB\t-\t", "line 2: no line end (the file is cut short)"},
      {"twice", "ANN\t-\t\nBOB\t-\t\nANN\t1\t\n", "line 3: the id ANN is there twice"},
      {"a zero byte", std::string("ANN\t-\tx\0y\n", 10), "line 1: not an id"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Write(c.text);
    std::vector<IdLock> locks;
    std::string why;
    EXPECT_EQ(ReadIdLocks(locks, why), 1);
    EXPECT_EQ(why.substr(0, std::string(c.why).size()), c.why) << why;
    // ZED stands in none of the lists, so this refusal can only come from the damage, not from a
    // lock of its own.
    EXPECT_STREQ(LockRefusal("ZED     "), "lock_list_unreadable");
  }
  // The last case's file has to go first, since mkdir fails on a name that exists.
  unlink(kIdLockFile);
  ASSERT_EQ(mkdir(kIdLockFile, 0755), 0);
  EXPECT_STREQ(LockRefusal("ZED     "), "lock_list_unreadable") << "a directory under the name";
  rmdir(kIdLockFile);
}

TEST_F(IdLocks, WrittenListsReadBackAndOnlyLocksInForceRefuse) {
  std::vector<IdLock> none;
  std::string why;
  EXPECT_EQ(ReadIdLocks(none, why), 0) << "no file, no lock";
  EXPECT_EQ(LockRefusal("ANN     "), nullptr);
  // Until 0 is a lock without an end, 4102444800 needs more than a signed 32-bit integer, and 1 is
  // long past.
  const std::vector<IdLock> locks = {{"ANN", 0, "on leave: back in May"}, {"B-2", 4102444800, ""}, {" LEAD", 1, "x"}};
  ASSERT_EQ(WriteIdLocks(locks), 0);
  std::vector<IdLock> back;
  ASSERT_EQ(ReadIdLocks(back, why), 0) << why;
  ASSERT_EQ(back.size(), 3u);
  EXPECT_EQ(back[0].Reason, "on leave: back in May");
  EXPECT_EQ(back[1].Until, 4102444800);
  EXPECT_EQ(back[2].Id, " LEAD");
  EXPECT_STREQ(LockRefusal("ANN     "), "locked");
  EXPECT_STREQ(LockRefusal("B-2     "), "locked") << "until 2100";
  EXPECT_EQ(LockRefusal(" LEAD   "), nullptr) << "ended in 1970";
  EXPECT_EQ(LockRefusal("LEAD    "), nullptr) << "a leading blank makes another id";
  EXPECT_EQ(LockRefusal("ANNE    "), nullptr);
  // An id without a lock is no error. Of three entries only ANN goes, so B-2 and the expired "
  // LEAD" remain, and the reread replaces the old contents of back.
  ASSERT_EQ(EndIdLocks({"ANN     ", "NOBODY  "}), 0);
  ASSERT_EQ(ReadIdLocks(back, why), 0);
  EXPECT_EQ(back.size(), 2u);
  ASSERT_EQ(EndIdLocks({"B-2     ", " LEAD   "}), 0);
  EXPECT_NE(access(kIdLockFile, F_OK), 0) << "an empty list leaves no file";
}

}  // namespace

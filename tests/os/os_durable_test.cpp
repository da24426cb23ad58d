// Durable replacement (the old file or the new one, links replaced and never written through)
// and the directory lock.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "os/os.h"
#include "tests/os/os_fixture.h"

namespace {

// Runs in the base fixture's scratch directory, with the failure seam put back to rest after each
// test.
class Durable : public ostest::ScratchDir {
 protected:
  // Disarmed first, so a failure armed but not used up cannot hit a later test.
  void TearDown() override {
    os::disarm_failures();
    ScratchDir::TearDown();
  }
  // lstat looks at the name itself; stat would follow the link and report its target.
  bool is_link(const std::string& rel) const {
    struct stat st;
    return lstat(at(rel).c_str(), &st) == 0 && S_ISLNK(st.st_mode);
  }
  // Entries of the scratch directory other than the ones named: leftovers of a replace.
  int entries() const {
    int n = 0;
    for (const char* name : {"A", "B", "T", "R", "OTHER"}) n += access(at(name).c_str(), F_OK) == 0 ? 1 : 0;
    return n;
  }
};

TEST_F(Durable, ReplaceFileRenamesOverTheTargetAndFailsWithNothingRenamed) {
  write("A", "new");
  write("B", "old");
  // The armed failure is spent by one call: the first replace gives 5, and the same call repeated
  // goes through.
  os::fail_nth(os::Op::Replace, 1);
  EXPECT_EQ(os::replace_file(at("A"), at("B")), 5);
  EXPECT_EQ(read("A"), "new");
  EXPECT_EQ(read("B"), "old");
  EXPECT_EQ(os::replace_file(at("A"), at("B")), 0);
  EXPECT_EQ(read("B"), "new");
  EXPECT_FALSE(os::file_exists(at("A")));
  EXPECT_EQ(os::replace_file(at("A"), at("B")), 2) << "nothing to rename";
}

TEST_F(Durable, WriteFileReplacingGivesTheWholeNewTextAndLeavesNoTemporaryFile) {
  // The old text is longer than the new one, so bytes left over from it would show.
  write("R", "an older and longer report");
  ASSERT_EQ(os::write_file_replacing(at("R"), "short\r\n"), 0);
  EXPECT_EQ(read("R"), "short\r\n");
  ASSERT_EQ(os::write_file_replacing(at("T"), "fresh"), 0);
  EXPECT_EQ(read("T"), "fresh");
  EXPECT_EQ(entries(), 2) << "only R and T";
}

// Text written through R would land in OTHER, so OTHER must keep its own.
TEST_F(Durable, WriteFileReplacingReplacesALinkAndNeverWritesThroughIt) {
  write("OTHER", "someone else's file");
  ASSERT_EQ(symlink(at("OTHER").c_str(), at("R").c_str()), 0);
  ASSERT_EQ(os::write_file_replacing(at("R"), "report"), 0);
  EXPECT_FALSE(is_link("R"));
  EXPECT_EQ(read("R"), "report");
  EXPECT_EQ(read("OTHER"), "someone else's file");
}

TEST_F(Durable, AFailingReplaceLeavesTheOldFileAndNoFreshOne) {
  write("R", "old");
  // Fails the making of the new file, then the rename; R stays the sole entry both times.
  for (os::Op op : {os::Op::Create, os::Op::Replace}) {
    os::fail_nth(op, 1);
    EXPECT_EQ(os::write_file_replacing(at("R"), "new"), 5);
    EXPECT_EQ(read("R"), "old");
    EXPECT_EQ(entries(), 1);
  }
}

TEST_F(Durable, ADirectoryLockIsExclusiveUntilGivenBack) {
  os::DirLock first, second;
  ASSERT_EQ(os::lock_dir(first, dir_), 0);
  EXPECT_EQ(os::lock_dir(first, dir_), 0) << "held already through this lock";
  // The lock belongs to the DirLock, not the process: a second one is refused with 33 even here.
  EXPECT_EQ(os::lock_dir(second, dir_), 33);
  EXPECT_EQ(second.fd, -1);
  os::unlock_dir(first);
  EXPECT_EQ(os::lock_dir(second, dir_), 0);
  os::unlock_dir(second);
  os::fail_nth(os::Op::Lock, 1);
  EXPECT_EQ(os::lock_dir(first, dir_), 33);
  EXPECT_EQ(os::lock_dir(first, dir_), 0);
  os::unlock_dir(first);
  // first was given back above; while still held, it could answer 0 as it did before.
  EXPECT_EQ(os::lock_dir(first, at("NOWHERE")), 3);
}

}  // namespace

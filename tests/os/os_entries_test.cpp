// The entries of a held directory: made with exactly their mode and never through a planted
// link, read, renamed, listed, removed; the refusals of the directory itself; and each failure
// the seam can make leaves the directory as it was.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "os/entries.h"
#include "os/os.h"
#include "tests/os/os_fixture.h"

namespace {

using ostest::ScratchDir;

// Each test works on the directory "run" through the one handle d_, while the fixture's path
// helpers look at the same files from outside to check the result.
class Entries : public ScratchDir {
 protected:
  // The scratch directory has to exist before "run" can be made in it and held.
  void SetUp() override {
    ScratchDir::SetUp();
    mkdir("run");
    std::string why;
    ASSERT_EQ(os::hold_dir(at("run"), d_, why), 0) << why;
  }
  // The handle is released before the base fixture clears up the directory it refers to.
  void TearDown() override {
    os::disarm_failures();
    os::release_dir(d_);
    ScratchDir::TearDown();
  }
  // Sorted, since a directory gives its entries in no fixed order.
  std::vector<std::string> listed() {
    std::vector<std::string> names;
    std::string why;
    EXPECT_TRUE(os::list_entries(d_, names, why)) << why;
    std::sort(names.begin(), names.end());
    return names;
  }
  os::HeldDir d_;
};

TEST_F(Entries, MadeWithTheirModeReadRenamedListedAndRemoved) {
  // Under this mask a plain create with 0640 would end up as 0600. The old mask is put back before
  // the first ASSERT, which could leave the test early with the mask still changed.
  const mode_t old_mask = umask(077);  // would take the group's read bit
  std::string why;
  EXPECT_EQ(os::make_entry(d_, "s.one", "pid=1\n", 0640, why), 0) << why;
  umask(old_mask);
  struct stat st;
  ASSERT_EQ(stat(at("run/s.one").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  std::string text;
  ASSERT_TRUE(os::read_entry(d_, "s.one", text, 8192));
  EXPECT_EQ(text, "pid=1\n");
  // The last argument caps what is read: of the six bytes "pid=1\n" a limit of 3 gives "pid", and
  // the cut still counts as success.
  ASSERT_TRUE(os::read_entry(d_, "s.one", text, 3));
  EXPECT_EQ(text, "pid");

  os::PathInfo info;
  ASSERT_TRUE(os::entry_info(d_, "s.one", info));
  EXPECT_TRUE(info.regular);
  EXPECT_EQ(info.uid, geteuid());
  EXPECT_EQ(info.mode, 0640u);
  EXPECT_FALSE(os::entry_info(d_, "s.none", info));

  EXPECT_EQ(os::make_entry(d_, "s.two", "", 0600, why), 0);
  EXPECT_EQ(listed(), (std::vector<std::string>{"s.one", "s.two"}));
  // Renaming onto a taken name replaces it: the empty s.two becomes s.one, and the old text is
  // gone. Reading an empty entry answers false, just as a failed read does.
  ASSERT_TRUE(os::rename_entry(d_, "s.two", "s.one"));
  EXPECT_EQ(listed(), std::vector<std::string>{"s.one"});
  EXPECT_FALSE(os::read_entry(d_, "s.one", text, 8192));  // empty now
  EXPECT_TRUE(os::remove_entry(d_, "s.one"));
  EXPECT_FALSE(os::remove_entry(d_, "s.one"));
  EXPECT_TRUE(listed().empty());
}

// A name already taken, by a file or by a link planted to a file elsewhere: refused, and
// nothing is written through the link; a link or a pipe is not read either.
TEST_F(Entries, ATakenNameIsRefusedAndALinkNeverFollowed) {
  write("target", "kept");
  ASSERT_EQ(symlink(at("target").c_str(), at("run/s.link").c_str()), 0);
  // Nobody writes to this pipe, so a plain blocking open for reading would hang the test.
  ASSERT_EQ(mkfifo(at("run/s.pipe").c_str(), 0600), 0);
  std::string why;
  // A taken name gives 80 whether a link or a file holds it, and what was there stays unchanged.
  EXPECT_EQ(os::make_entry(d_, "s.link", "planted", 0640, why), 80);
  EXPECT_EQ(read("target"), "kept");
  ASSERT_EQ(os::make_entry(d_, "s.file", "first", 0600, why), 0);
  EXPECT_EQ(os::make_entry(d_, "s.file", "second", 0600, why), 80);
  EXPECT_EQ(read("run/s.file"), "first");

  std::string text;
  EXPECT_FALSE(os::read_entry(d_, "s.link", text, 8192));
  EXPECT_FALSE(os::read_entry(d_, "s.pipe", text, 8192));  // returns at once
  os::PathInfo info;
  // entry_info describes the link itself, so it is not regular; path_info with true follows it to
  // the target, which is.
  ASSERT_TRUE(os::entry_info(d_, "s.link", info));
  EXPECT_FALSE(info.regular);
  ASSERT_TRUE(os::path_info(at("run/s.link"), info, true));
  EXPECT_TRUE(info.regular);
}

TEST_F(Entries, TheDirectoryItselfIsRefusedWithItsReason) {
  write("plain", "x");
  ASSERT_EQ(symlink(at("run").c_str(), at("link").c_str()), 0);
  mkdir("closed");
  // Mode 0300 lets the owner enter and write but not read, so holding it gives 5. Root is not
  // stopped by mode bits and gets 0.
  ASSERT_EQ(chmod(at("closed").c_str(), 0300), 0);
  struct Case {
    const char* name;
    // The expected answer also settles the rest: 0 comes with an empty reason and an open
    // descriptor, anything else with a reason and none. The link gives 3 although it leads to a
    // directory.
    int rc;
  } cases[] = {{"missing", 2}, {"plain", 3}, {"link", 3}, {"closed", ostest::running_as_root() ? 0 : 5}};
  for (const Case& c : cases) {
    os::HeldDir d;
    std::string why;
    EXPECT_EQ(os::hold_dir(at(c.name), d, why), c.rc) << c.name;
    EXPECT_EQ(why.empty(), c.rc == 0) << c.name;
    EXPECT_EQ(d.fd >= 0, c.rc == 0) << c.name;
    os::release_dir(d);
  }
  os::HeldDir d;
  std::string why;
  ASSERT_EQ(os::hold_dir(at("run"), d, why), 0);
  EXPECT_TRUE(d.info.directory);
  EXPECT_EQ(d.info.mode, 0755u);
  os::release_dir(d);
}

TEST_F(Entries, EachFailureLeavesTheDirectoryAsItWas) {
  std::string why;
  ASSERT_EQ(os::make_entry(d_, "s.old", "old", 0600, why), 0);
  ASSERT_EQ(os::make_entry(d_, "s.new", "new", 0600, why), 0);

  // Each failure is armed just before the call meant to meet it, since one spent on another call
  // would leave that step untested.
  os::fail_nth(os::Op::Create, 1);
  EXPECT_EQ(os::make_entry(d_, "s.more", "x", 0600, why), 5);
  EXPECT_FALSE(why.empty());
  os::fail_nth(os::Op::Replace, 1);
  EXPECT_FALSE(os::rename_entry(d_, "s.new", "s.old"));
  EXPECT_EQ(read("run/s.old"), "old");
  os::fail_nth(os::Op::Read, 1);
  std::string text;
  EXPECT_FALSE(os::read_entry(d_, "s.old", text, 8192));
  // Both entries are still there and s.more was not made.
  EXPECT_EQ(listed(), (std::vector<std::string>{"s.new", "s.old"}));

  os::fail_nth(os::Op::Open, 1);
  std::vector<std::string> names;
  EXPECT_FALSE(os::list_entries(d_, names, why));
  EXPECT_EQ(why, "Permission denied");
  // Armed again because list_entries used up the previous one. hold_dir answers this failure with
  // 2 and leaves no descriptor behind.
  os::fail_nth(os::Op::Open, 1);
  os::HeldDir other;
  EXPECT_EQ(os::hold_dir(at("run"), other, why), 2);
  EXPECT_LT(other.fd, 0);
}

}  // namespace

// User and group look-ups: an entry whose buffer is too small at first (the failure seam answers
// ERANGE, as a group of thousands of members does) is read whole all the same, never taken for
// a missing one.
#include <gtest/gtest.h>

#include <algorithm>

#include "os/os.h"
#include "os/account.h"

namespace {

class AccountLookUp : public ::testing::Test {
 protected:
  void TearDown() override { os::disarm_failures(); }
};

TEST_F(AccountLookUp, ABufferTooSmallIsGrownNotTakenForNoEntry) {
  for (bool short_first : {false, true}) {
    SCOPED_TRACE(short_first ? "buffer too small at first" : "buffer large enough");
    if (short_first) os::fail_nth(os::Op::Lookup, 1);
    const os::Account root = os::account_of(0);
    EXPECT_TRUE(root.found);
    EXPECT_EQ(root.name, "root");
    EXPECT_EQ(root.gid, 0u);
    if (short_first) os::fail_nth(os::Op::Lookup, 1);
    EXPECT_EQ(os::group_name(0), "root");
    if (short_first) os::fail_nth(os::Op::Lookup, 1);
    const std::vector<unsigned> groups = os::groups_of("root", 0);
    EXPECT_NE(std::find(groups.begin(), groups.end(), 0u), groups.end());
  }
}

TEST_F(AccountLookUp, NoSuchEntry) {
  constexpr unsigned kNobodyHasIt = 3999999999u;
  EXPECT_FALSE(os::account_of(kNobodyHasIt).found);
  EXPECT_EQ(os::group_name(kNobodyHasIt), "");
  const std::vector<unsigned> groups = os::groups_of("no-such-account-here", 12345);
  EXPECT_EQ(groups, std::vector<unsigned>{12345u});
}

TEST_F(AccountLookUp, GroupsByNameAndTheHomeDirectory) {
  for (bool short_first : {false, true}) {
    SCOPED_TRACE(short_first ? "buffer too small at first" : "buffer large enough");
    if (short_first) os::fail_nth(os::Op::Lookup, 1);
    EXPECT_TRUE(os::group_exists("root"));
    EXPECT_FALSE(os::group_exists("no-such-group-here"));
  }
  EXPECT_EQ(os::account_of(0).home, "/root");
}

}  // namespace

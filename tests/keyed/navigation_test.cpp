// FindKey, SearchKey, NextKey, PrevKey and ResetKey: results, AccessOK, what they leave in the
// caller's variables, and the position they leave behind.
#include "keyed_fixture.h"

namespace {

// The position lives in the KeyIndex, so successive Next and Prev calls continue from one another,
// while AccessOK is shared and must be read before another keyed call overwrites it.
class NavigationTest : public KeyedTest {
 protected:
  void Add(KeyIndex& x, const std::string& k, int32_t ref) {
    std::string key = k;
    AddKey(x, ref, key);
    // A failed ASSERT here leaves only this helper; the calling test runs on with the key missing.
    ASSERT_TRUE(AccessOK) << k;
  }
  // A failed step comes back as "<end>", whatever the call left in k. The reference is copied out
  // even then, so it means something only when a key was returned.
  std::string Next(KeyIndex& x, int32_t* ref = nullptr) {
    int32_t r = -5;
    std::string k = "?";
    NextKey(x, r, k);
    if (ref) *ref = r;
    return AccessOK ? k : "<end>";
  }
  std::string Prev(KeyIndex& x) {
    int32_t r = -5;
    std::string k = "?";
    PrevKey(x, r, k);
    return AccessOK ? k : "<end>";
  }
};

TEST_F(NavigationTest, EmptyIndexFindsNothingAndChangesNothing) {
  KeyIndex x;
  MakeIndex(x, "E.IDX", 4, 0);
  using Op = void (*)(KeyIndex&, int32_t&, std::string&);
  const Op ops[] = {FindKey, SearchKey, NextKey, PrevKey};
  for (Op op : ops) {
    // Fresh values for each operation, so a change made by one cannot be blamed on the next.
    int32_t ref = 99;
    std::string key = "ABCDEF";
    op(x, ref, key);
    EXPECT_FALSE(AccessOK);
    EXPECT_EQ(ref, 99);
    // The key length is 4: a call that cuts the caller's key to fit leaves "ABCD", one that
    // doesn't leaves all six characters, and both are accepted.
    EXPECT_TRUE(key == "ABCDEF" || key == "ABCD") << key;
  }
  CloseIndex(x);
}

TEST_F(NavigationTest, WalksBothWaysAndStartsOverAfterTheEnd) {
  KeyIndex x;
  MakeIndex(x, "N.IDX", 8, 0);
  Add(x, "AC", 2);
  Add(x, "AB", 1);
  Add(x, "AD", 3);
  ResetKey(x);
  EXPECT_EQ(Next(x), "AB");
  EXPECT_EQ(Next(x), "AC");
  EXPECT_EQ(Next(x), "AD");
  EXPECT_EQ(Next(x), "<end>");
  EXPECT_EQ(Next(x), "AB");
  // The last step landed on AB, so without this reset the first Prev would give "<end>" instead of
  // AD.
  ResetKey(x);
  EXPECT_EQ(Prev(x), "AD");
  EXPECT_EQ(Prev(x), "AC");
  EXPECT_EQ(Prev(x), "AB");
  EXPECT_EQ(Prev(x), "<end>");
  EXPECT_EQ(Prev(x), "AD");

  int32_t ref = 77;
  std::string key = "ABC";
  FindKey(x, ref, key);
  EXPECT_FALSE(AccessOK);
  EXPECT_EQ(key, "ABC");
  EXPECT_EQ(ref, 77);
  EXPECT_EQ(Next(x), "AC") << "a miss positions after the greatest key below";
  key = "AA";
  FindKey(x, ref, key);
  EXPECT_EQ(Next(x), "AB") << "a miss before every key leaves no position";
  key = "AC";
  FindKey(x, ref, key);
  EXPECT_TRUE(AccessOK);
  EXPECT_EQ(ref, 2);
  EXPECT_EQ(Prev(x), "AB");

  key = "ABC";
  // Unlike FindKey, which missed on this same key above, SearchKey succeeds with the first entry
  // at or after it; ZZ below has none, so it fails and keeps its text.
  SearchKey(x, ref, key);
  EXPECT_TRUE(AccessOK);
  EXPECT_EQ(key, "AC");
  EXPECT_EQ(ref, 2);
  key = "ZZ";
  SearchKey(x, ref, key);
  EXPECT_FALSE(AccessOK);
  EXPECT_EQ(key, "ZZ");

  key = "ABCDEFGHIJ";
  FindKey(x, ref, key);
  EXPECT_EQ(key, "ABCDEFGH") << "the caller's key is cut to the key length";
  CloseIndex(x);
}

TEST_F(NavigationTest, DuplicatesOrderByDataReference) {
  KeyIndex x;
  MakeIndex(x, "D.IDX", 4, 1);
  Add(x, "K", 7);
  Add(x, "K", 3);
  Add(x, "K", 5);
  // 40000 doesn't fit a signed 16-bit integer: cut to that size it would become -25536 and sort
  // before 2.
  Add(x, "L", 40000);
  Add(x, "L", 2);
  int32_t ref = 0;
  std::string key = "K";
  FindKey(x, ref, key);
  EXPECT_TRUE(AccessOK);
  // The lowest reference under K, not the first one added, which was 7.
  EXPECT_EQ(ref, 3);
  int32_t r = 0;
  EXPECT_EQ(Next(x, &r), "K");
  EXPECT_EQ(r, 5);
  EXPECT_EQ(Next(x, &r), "K");
  EXPECT_EQ(r, 7);
  EXPECT_EQ(Next(x, &r), "L");
  EXPECT_EQ(r, 2) << "references compare over 32 bits";
  EXPECT_EQ(Next(x, &r), "L");
  EXPECT_EQ(r, 40000);

  key = "KA";
  ref = 0;
  FindKey(x, ref, key);
  EXPECT_FALSE(AccessOK);
  EXPECT_EQ(key, "L") << "with duplicates a miss delivers the next entry";
  EXPECT_EQ(ref, 2);
  key = "K";
  ref = 0;
  SearchKey(x, ref, key);
  EXPECT_TRUE(AccessOK);
  EXPECT_EQ(ref, 3);
  CloseIndex(x);
}

// A tree of three levels, walked whole both ways across every page boundary.
TEST_F(NavigationTest, StepsCrossPagesOnThreeLevels) {
  KeyIndex x;
  MakeIndex(x, "T.IDX", 8, 0);
  const int n = 600;
  // 7919 and 600 share no factor, so the products modulo 600 hit each number from 0 to 599 once,
  // in scattered order: i = 1 adds key 119 with reference 120, i = 2 adds 238 with 239.
  for (int i = 0; i < n; ++i) Add(x, Key8((i * 7919) % n), (i * 7919) % n + 1);
  CheckResult c;
  CheckIndex(x, c);
  ASSERT_TRUE(c.Sound());
  ASSERT_EQ(c.Height, 3);
  ResetKey(x);
  for (int i = 0; i < n; ++i) {
    int32_t r = 0;
    ASSERT_EQ(Next(x, &r), Key8(i));
    ASSERT_EQ(r, i + 1);
  }
  EXPECT_EQ(Next(x), "<end>");
  ResetKey(x);
  for (int i = n - 1; i >= 0; --i) ASSERT_EQ(Prev(x), Key8(i));
  EXPECT_EQ(Prev(x), "<end>");
  // Turning round in the middle, at a leaf's edge and at an inner entry.
  for (int at : {10, 11, 120, 121, 299}) {
    int32_t r = 0;
    std::string key = Key8(at);
    FindKey(x, r, key);
    ASSERT_TRUE(AccessOK);
    // For 10 the steps give 11, 10, 9, 10, so each change of direction must leave from the entry
    // last returned, neither repeating nor skipping one.
    EXPECT_EQ(Next(x), Key8(at + 1));
    EXPECT_EQ(Prev(x), Key8(at));
    EXPECT_EQ(Prev(x), Key8(at - 1));
    EXPECT_EQ(Next(x), Key8(at));
  }
  // The position holds page numbers: it survives a flush.
  int32_t r = 0;
  std::string key = Key8(250);
  FindKey(x, r, key);
  FlushIndex(x);
  EXPECT_EQ(Next(x), Key8(251));
  CloseIndex(x);
}

}  // namespace

// AddKey and DeleteKey: the pages a split, a borrow and a merge leave behind (part of the file
// format), the outcomes in AccessOK, and the pages freed and reused.
#include "keyed_fixture.h"

namespace {

std::string K(int n) {
  char buf[8];
  snprintf(buf, sizeof buf, "%04d", n);
  return buf;
}

class TreeTest : public KeyedTest {
 protected:
  void SetUp() override {
    KeyedTest::SetUp();
    MakeIndex(x_, "T.IDX", 4, 0);
  }
  void TearDown() override {
    CloseIndex(x_);
    KeyedTest::TearDown();
  }
  void Add(int n) {
    int32_t ref = n;
    std::string key = K(n);
    AddKey(x_, ref, key);
    ASSERT_TRUE(AccessOK) << n;
  }
  int32_t Delete(int n) {
    int32_t ref = -1;
    std::string key = K(n);
    DeleteKey(x_, ref, key);
    EXPECT_TRUE(AccessOK) << n;
    return ref;
  }
  // Keys of a page, "|" before each entry whose child is not 0.
  std::vector<int> Keys(int32_t page) {
    PageImage p;
    EXPECT_TRUE(PeekPage(x_, page, p));
    std::vector<int> keys;
    for (int i = 1; i <= p.ItemCount; ++i) keys.push_back(std::stoi(EntryKey(p.Entry[i])));
    return keys;
  }
  int32_t Child(int32_t page, int j) {
    PageImage p;
    EXPECT_TRUE(PeekPage(x_, page, p));
    return ChildOf(p, j);
  }
  static std::vector<int> Range(int from, int to, int step = 10) {
    std::vector<int> v;
    for (int i = from; i <= to; i += step) v.push_back(i);
    return v;
  }
  static std::vector<int> Join(std::vector<int> a, const std::vector<int>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  }
  // Root [110] over leaves 10..100 (page 1) and 120..210 (page 2); the root is page 3.
  void TwoLeaves() {
    for (int i = 1; i <= 21; ++i) Add(i * 10);
    ASSERT_EQ(x_.Root, 3);
    ASSERT_EQ(Keys(3), std::vector<int>{110});
  }
  KeyIndex x_;
};

TEST_F(TreeTest, FirstKeyMakesPageOneALeafRoot) {
  Add(5);
  EXPECT_EQ(x_.Root, 1);
  EXPECT_EQ(Keys(1), std::vector<int>{5});
  EXPECT_EQ(Child(1, 0), 0);
}

TEST_F(TreeTest, TwentyFirstKeySplitsTenUpTen) {
  struct Row {
    const char* name;
    bool descending;
  } rows[] = {{"ascending", false}, {"descending", true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    MakeIndex(x_, "T.IDX", 4, 0);
    for (int i = 1; i <= 21; ++i) Add(row.descending ? 22 - i : i);
    ASSERT_EQ(x_.Root, 3);
    EXPECT_EQ(Keys(3), std::vector<int>{11});
    EXPECT_EQ(Child(3, 0), 1) << "the split page keeps its number and place";
    EXPECT_EQ(Child(3, 1), 2) << "the entry going up points to the new right sibling";
    EXPECT_EQ(Keys(1), Range(1, 10, 1));
    EXPECT_EQ(Keys(2), Range(12, 21, 1));
    ExpectSound(x_);
  }
}

// The carried entry lands left of, on, or right of the middle of a full page.
TEST_F(TreeTest, SplitPlacesTheNewEntryByItsPosition) {
  struct Row {
    int added;
    std::vector<int> left, up, right;
  } rows[] = {
      {45, Join(Range(10, 40), Join({45}, Range(50, 90))), {100}, Range(110, 200)},
      {105, Range(10, 100), {105}, Range(110, 200)},
      {155, Range(10, 100), {110}, Join(Range(120, 150), Join({155}, Range(160, 200)))},
      {205, Range(10, 100), {110}, Join(Range(120, 200), {205})},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.added);
    MakeIndex(x_, "T.IDX", 4, 0);
    for (int i = 1; i <= 20; ++i) Add(i * 10);
    Add(row.added);
    EXPECT_EQ(Keys(1), row.left);
    EXPECT_EQ(Keys(3), row.up);
    EXPECT_EQ(Keys(2), row.right);
    ExpectSound(x_);
  }
}

TEST_F(TreeTest, ExistingKeyIsRefusedWithoutChangingAPage) {
  TwoLeaves();
  FlushIndex(x_);
  int32_t ref = 999;
  std::string key = K(50);
  AddKey(x_, ref, key);
  EXPECT_FALSE(AccessOK);
  EXPECT_EQ(x_.PathDepth, 0);
  os::reset_io_counts();
  FlushIndex(x_);
  EXPECT_EQ(os::io_counts().writes, 0) << "no page was marked dirty";

  KeyIndex d;
  MakeIndex(d, "DUP.IDX", 4, 1);
  std::string k = "K";
  int32_t r = 5;
  AddKey(d, r, k);
  EXPECT_TRUE(AccessOK);
  AddKey(d, r, k);
  EXPECT_FALSE(AccessOK) << "same key and reference";
  r = 6;
  AddKey(d, r, k);
  EXPECT_TRUE(AccessOK);
  CloseIndex(d);
}

TEST_F(TreeTest, DeletingTheOnlyKeyEmptiesTheIndex) {
  Add(7);
  EXPECT_EQ(Delete(7), 7);
  EXPECT_EQ(x_.Root, 0);
  EXPECT_EQ(x_.Pages.FreeHead, 1);
  FlushIndex(x_);
  Bytes b = ReadBytes("T.IDX");
  EXPECT_EQ(I32At(b, 8), 0) << "RootRec";
  EXPECT_EQ(I32At(b, 0), 1) << "FreeHead";
  Add(8);
  EXPECT_EQ(x_.Root, 1) << "the freed page is taken again";
  int32_t ref = 0;
  std::string key = K(9);
  DeleteKey(x_, ref, key);
  EXPECT_FALSE(AccessOK);
}

TEST_F(TreeTest, MergeWithRightSiblingCollapsesTheRoot) {
  TwoLeaves();
  EXPECT_EQ(Delete(10), 10);
  EXPECT_EQ(x_.Root, 1) << "the merged page becomes the root";
  EXPECT_EQ(Keys(1), Join(Range(20, 110), Range(120, 210)));
  EXPECT_EQ(x_.Pages.FreeHead, 3) << "root released after the sibling";
  EXPECT_EQ(x_.Pages.FreeTotal, 2);
  ExpectSound(x_);
  Add(5);  // page 1 is full: the split takes page 3 for the sibling, then page 2 for the root
  EXPECT_EQ(x_.Root, 2);
  EXPECT_EQ(Child(2, 1), 3);
  EXPECT_EQ(x_.Pages.RecordCount, 4) << "no page appended while free ones remained";
}

TEST_F(TreeTest, MergeWithLeftSiblingForTheLastChild) {
  TwoLeaves();
  Delete(210);
  EXPECT_EQ(x_.Root, 1);
  EXPECT_EQ(Keys(1), Join(Range(10, 110), Range(120, 200)));
  EXPECT_EQ(x_.Pages.FreeHead, 3);
  ExpectSound(x_);
}

TEST_F(TreeTest, BorrowFromRightSiblingEvensThePages) {
  TwoLeaves();
  for (int n : {215, 220, 225, 230}) Add(n);  // right leaf: 14 entries
  Delete(10);
  // m = (14 - 9) div 2 = 2: the separator comes down, one entry follows it, the next goes up.
  EXPECT_EQ(Keys(1), Join(Range(20, 110), {120}));
  EXPECT_EQ(Keys(3), std::vector<int>{130});
  EXPECT_EQ(Keys(2), Join(Range(140, 210), {215, 220, 225, 230}));
  ExpectSound(x_);
}

TEST_F(TreeTest, BorrowFromLeftSiblingForTheLastChild) {
  TwoLeaves();
  for (int n : {11, 12, 13, 14}) Add(n);  // left leaf: 14 entries
  Delete(210);
  EXPECT_EQ(Keys(1), Join({10, 11, 12, 13, 14}, Range(20, 80)));
  EXPECT_EQ(Keys(3), std::vector<int>{90});
  EXPECT_EQ(Keys(2), Join({100, 110}, Range(120, 200)));
  ExpectSound(x_);
}

TEST_F(TreeTest, InnerKeyIsReplacedByItsPredecessor) {
  TwoLeaves();
  for (int n : {11, 12, 13, 14}) Add(n);
  EXPECT_EQ(Delete(110), 110) << "the deleted key's reference comes back";
  EXPECT_EQ(Keys(3), std::vector<int>{100});
  EXPECT_EQ(Child(3, 1), 2) << "the replaced entry keeps its child";
  EXPECT_EQ(Keys(1), Join({10, 11, 12, 13, 14}, Range(20, 90)));
  ExpectSound(x_);
}

TEST_F(TreeTest, DeleteWithoutDuplicatesIgnoresTheGivenReference) {
  Add(40);
  int32_t ref = 12345;
  std::string key = K(40);
  DeleteKey(x_, ref, key);
  EXPECT_TRUE(AccessOK);
  EXPECT_EQ(ref, 40);

  KeyIndex d;
  MakeIndex(d, "DUP.IDX", 4, 1);
  for (int32_t r : {4, 8}) {
    std::string k = "K";
    AddKey(d, r, k);
  }
  int32_t r = 5;
  std::string k = "K";
  DeleteKey(d, r, k);
  EXPECT_FALSE(AccessOK) << "with duplicates the reference chooses the entry";
  r = 8;
  DeleteKey(d, r, k);
  EXPECT_TRUE(AccessOK);
  r = 0;
  FindKey(d, r, k);
  EXPECT_EQ(r, 4);
  CloseIndex(d);
}

}  // namespace

// The page buffer, counted through the operating system layer: one read per page until it is
// evicted, one write per changed page at eviction or flush, least recently used replacement
// over 11 slots shared by all indexes (the buffer held at 11 slots), growth for changed pages
// only, and handle identity (a copy is another owner).
#include <new>

#include "keyed_fixture.h"

namespace {

class BufferTest : public KeyedTest {
 protected:
  void SetUp() override {
    KeyedTest::SetUp();
    keyed::Buffer.MaxSlots = BufferSlots;
    InitPageBuffer();
  }
  // An index of 300 keys added in order: pages 1..RecordCount-1 all live, none free.
  void Build(KeyIndex& x, const std::string& name) {
    MakeIndex(x, name, 8, 0);
    for (int i = 0; i < 300; ++i) {
      int32_t ref = i + 1;
      std::string key = Key8(i);
      AddKey(x, ref, key);
    }
    CloseIndex(x);
    OpenIndex(x, name, 8, 0);
    ASSERT_GE(x.Pages.RecordCount, 14);
    os::reset_io_counts();
  }
  static long Reads() { return os::io_counts().reads; }
  static long Writes() { return os::io_counts().writes; }
};

TEST_F(BufferTest, ElevenPagesStayTheTwelfthEvictsTheLeastRecentlyUsed) {
  KeyIndex x;
  Build(x, "B.IDX");
  // Twelve pages touched in turn: the twelfth evicts the first.
  for (int n = 1; n <= 12; ++n) FetchPage(x, n);
  EXPECT_EQ(Reads(), 12);
  FetchPage(x, 2);
  EXPECT_EQ(Reads(), 12);
  FetchPage(x, 1);
  EXPECT_EQ(Reads(), 13);
  FlushIndex(x);
  os::reset_io_counts();
  for (int n = 1; n <= 11; ++n) FetchPage(x, n);
  EXPECT_EQ(Reads(), 11);
  for (int n = 11; n >= 1; --n) FetchPage(x, n);
  EXPECT_EQ(Reads(), 11) << "all eleven served from memory";
  // Use order now 11, 10, ..., 1: page 11 is the least recently used.
  FetchPage(x, 12);
  EXPECT_EQ(Reads(), 12);
  EXPECT_EQ(Writes(), 0) << "a clean page is dropped, not written";
  FetchPage(x, 1);
  EXPECT_EQ(Reads(), 12) << "page 1 was not the one evicted";
  FetchPage(x, 11);
  EXPECT_EQ(Reads(), 13) << "page 11 was";
  EXPECT_TRUE(PageBufferIsSound());
  CloseIndex(x);
}

TEST_F(BufferTest, AChangedPageIsWrittenOnceAtEvictionOrFlush) {
  KeyIndex x;
  Build(x, "B.IDX");
  const int s = FetchPage(x, 1);
  MarkDirty(s);
  MarkDirty(s);
  for (int n = 2; n <= 11; ++n) FetchPage(x, n);
  EXPECT_EQ(Writes(), 0) << "changes wait in the buffer";
  FetchPage(x, 12);  // evicts page 1
  EXPECT_EQ(Writes(), 1);
  MarkDirty(FetchPage(x, 5));
  MarkDirty(FetchPage(x, 6));
  os::reset_io_counts();
  FlushIndex(x);
  EXPECT_EQ(Writes(), 2) << "the two changed pages; the header did not change";
  EXPECT_EQ(os::io_counts().commits, 1);
  // The flush dropped the clean pages too: they are read again.
  FetchPage(x, 7);
  FetchPage(x, 5);
  EXPECT_EQ(Reads(), 2);
  EXPECT_TRUE(PageBufferIsSound());
  CloseIndex(x);
}

TEST_F(BufferTest, FlushThenAWalkReadsEveryPageOfThePathAgain) {
  KeyIndex x;
  Build(x, "B.IDX");
  int32_t ref = 0;
  std::string key;
  NextKey(x, ref, key);
  const long path = Reads();
  EXPECT_GE(path, 1);
  EXPECT_LE(path, 3) << "one page per level";
  ResetKey(x);
  NextKey(x, ref, key);
  EXPECT_EQ(Reads(), path);
  FlushIndex(x);
  ResetKey(x);
  NextKey(x, ref, key);
  EXPECT_EQ(Reads(), 2 * path);
  CloseIndex(x);
}

// A look-up searches the pages where the file's mapping holds them, reading none into the
// buffer, except a page the buffer holds changed: that one is searched as changed.
TEST_F(BufferTest, ALookUpSearchesThePagesWhereTheFileHoldsThem) {
  KeyIndex x;
  Build(x, "B.IDX");
  ReadUntilMapped(x.Pages.File);
  os::reset_io_counts();
  int32_t ref = 0;
  std::string key = Key8(123);
  FindKey(x, ref, key);
  EXPECT_TRUE(AccessOK);
  EXPECT_EQ(ref, 124);
  EXPECT_EQ(Reads(), 0);
  key = "K000012Z";  // after Key8(129), before Key8(130)
  ref = 999;
  AddKey(x, ref, key);
  ASSERT_TRUE(AccessOK);
  ref = 0;
  FindKey(x, ref, key);
  EXPECT_TRUE(AccessOK) << "the changed leaf, not the file's";
  EXPECT_EQ(ref, 999);
  EXPECT_TRUE(PageBufferIsSound());
  CloseIndex(x);
}

TEST_F(BufferTest, AllocPageNeverReadsTheNewPage) {
  KeyIndex x;
  MakeIndex(x, "A.IDX", 8, 0);
  int32_t n = 0;
  const int s = AllocPage(x, n);
  EXPECT_EQ(n, 1);
  EXPECT_EQ(Reads(), 0);
  SlotPage(s).ItemCount = 0;
  ReleasePage(s);  // page 1 on the free chain
  os::reset_io_counts();
  AllocPage(x, n);
  EXPECT_EQ(n, 1) << "the free chain's head is reused";
  EXPECT_EQ(Reads(), 1) << "only the free record's link, into the work record";
  CloseIndex(x);
}

TEST_F(BufferTest, TwoIndexesShareTheSlots) {
  KeyIndex a, b;
  Build(a, "A.IDX");
  Build(b, "B.IDX");
  MarkDirty(FetchPage(a, 1));
  for (int n = 1; n <= 10; ++n) FetchPage(b, n);
  EXPECT_EQ(Writes(), 0);
  FetchPage(b, 11);
  EXPECT_EQ(Writes(), 1) << "b's fetch wrote back a's changed page";
  os::reset_io_counts();
  FetchPage(a, 1);
  EXPECT_EQ(Reads(), 1);
  EXPECT_TRUE(PageBufferIsSound());
  CloseIndex(a);
  CloseIndex(b);
}

TEST_F(BufferTest, ChangedPagesGrowTheBufferReadingNeverDoes) {
  KeyIndex x;
  Build(x, "B.IDX");
  const int pages = x.Pages.RecordCount - 1;
  keyed::Buffer.MaxSlots = kMaxSlots;
  // Reading every page twice in turn: eleven slots, so each fetch reads.
  for (int round = 0; round < 2; ++round)
    for (int n = 1; n <= pages; ++n) FetchPage(x, n);
  EXPECT_EQ(Reads(), 2 * pages);
  EXPECT_EQ(keyed::Buffer.SlotCount, BufferSlots);
  // Changing them: nothing is written before the flush, which writes each once, in a row.
  os::reset_io_counts();
  for (int n = 1; n <= pages; ++n) MarkDirty(FetchPage(x, n));
  EXPECT_EQ(Writes(), 0);
  EXPECT_GT(keyed::Buffer.SlotCount, BufferSlots);
  EXPECT_LE(keyed::Buffer.SlotCount, kMaxSlots);
  const long callsBefore = os::io_counts().calls;
  FlushIndex(x);
  EXPECT_EQ(Writes(), pages);
  EXPECT_LE(os::io_counts().calls - callsBefore, 3) << "one write of the run, the commit";
  EXPECT_TRUE(PageBufferIsSound());
  CloseIndex(x);
}

// A copy is another owner; pages buffered under a handle that has ended are never taken for
// the pages of a later handle, even one at the same address.
TEST_F(BufferTest, CopiesAreOtherOwnersAndEndedHandlesLeaveNoPages) {
  KeyIndex x;
  Build(x, "B.IDX");
  FetchPage(x, 1);
  alignas(KeyIndex) unsigned char storage[sizeof(KeyIndex)];
  KeyIndex* copy = new (storage) KeyIndex(x);
  FetchPage(*copy, 1);
  EXPECT_EQ(Reads(), 2) << "the copy does not see the original's page";
  copy->~KeyIndex();
  EXPECT_TRUE(PageBufferIsSound());

  // A one-page index whose root is page 1, the page the ended copy had buffered.
  KeyIndex other;
  MakeIndex(other, "C.IDX", 8, 0);
  {
    int32_t ref = 1;
    std::string k = "ZZZZZZZZ";
    AddKey(other, ref, k);
    CloseIndex(other);
  }
  KeyIndex* later = new (storage) KeyIndex();
  OpenIndex(*later, "C.IDX", 8, 0);
  os::reset_io_counts();
  int32_t ref = 0;
  std::string key = "ZZZZZZZZ";
  NextKey(*later, ref, key);
  EXPECT_TRUE(AccessOK);
  EXPECT_EQ(key, "ZZZZZZZZ") << "pages of its own file, not those left at this address";
  EXPECT_GE(Reads(), 1);
  CloseIndex(*later);
  later->~KeyIndex();
  CloseIndex(x);
}

TEST_F(BufferTest, AMovedHandleKeepsItsPages) {
  KeyIndex x;
  Build(x, "B.IDX");
  MarkDirty(FetchPage(x, 2));
  std::vector<KeyIndex> v;
  v.push_back(std::move(x));
  EXPECT_TRUE(PageBufferIsSound());
  FetchPage(v[0], 2);
  EXPECT_EQ(Reads(), 1) << "still buffered after the move";
  FlushIndex(v[0]);
  EXPECT_EQ(Writes(), 1) << "the change is written through the moved handle";
  CloseIndex(v[0]);
}

}  // namespace

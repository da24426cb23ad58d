// AddKey and DeleteKey: the pages a split, a borrow and a merge leave behind (part of the file
// format), the outcomes in AccessOK, and the pages freed and reused.
#include <algorithm>
#include <cstring>
#include <map>
#include <random>

#include "keyed_fixture.h"

namespace {

std::string K(int n) {
  char buf[16];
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

// The pages the documented steps give, followed on plain vectors: a split cuts the 21 entries
// 10 / 1 / 10, a borrow takes (sibling count - 9) div 2 through the parent (the right sibling
// first, the left one for the last child), a merge makes 20, pages come from the free chain's
// head or the end of the file and go back to its head. Every page of the file, the root and the
// free chain must come out the same after random changes deep enough for inner pages to split,
// borrow and merge.
namespace ref {

struct E {
  int32_t ref, child;
  std::string key;
};
struct P {
  int32_t first = 0;
  std::vector<E> e;  // entry i is e[i - 1]
};

struct Tree {
  bool dups = false;
  std::map<int32_t, P> pages;
  int32_t root = 0, records = 1;
  std::vector<int32_t> free;  // head last
  bool carry = false, shortPage = false, ok = true;
  E carried;

  int32_t Alloc() {
    if (free.empty()) return records++;
    const int32_t n = free.back();
    free.pop_back();
    return n;
  }
  void Release(int32_t n) {
    pages.erase(n);
    free.push_back(n);
  }
  static int32_t ChildAt(const P& p, int j) { return j == 0 ? p.first : p.e[j - 1].child; }
  int Cmp(const std::string& a, int32_t ra, const E& b) const {
    if (a != b.key) return a < b.key ? -1 : 1;
    if (!dups || ra == b.ref) return 0;
    return ra < b.ref ? -1 : 1;
  }
  // hi: the entries at or before the key; found: an equal entry is entry hi + 1.
  bool Search(const P& p, const std::string& key, int32_t r, int& hi) const {
    hi = 0;
    while (hi < static_cast<int>(p.e.size()) && Cmp(key, r, p.e[hi]) > 0) ++hi;
    return hi < static_cast<int>(p.e.size()) && Cmp(key, r, p.e[hi]) == 0;
  }

  void Insert(int32_t p, const std::string& key, int32_t r) {
    if (p == 0) {
      carry = true;
      carried = {r, 0, key};
      return;
    }
    int hi = 0;
    if (Search(pages[p], key, r, hi)) {
      ok = false;
      return;
    }
    Insert(ChildAt(pages[p], hi), key, r);
    if (!carry) return;
    P& page = pages[p];
    page.e.insert(page.e.begin() + hi, carried);
    if (page.e.size() <= 20) {
      carry = false;
      return;
    }
    const int32_t q = Alloc();
    P right;
    right.e.assign(page.e.begin() + 11, page.e.end());
    E up = page.e[10];
    page.e.resize(10);
    right.first = up.child;
    up.child = q;
    pages[q] = right;
    carried = up;
  }
  bool Add(const std::string& key, int32_t r) {
    ok = true;
    carry = false;
    Insert(root, key, r);
    if (carry) {
      const int32_t n = Alloc();
      pages[n] = P{root, {carried}};
      root = n;
    }
    return ok;
  }

  void Rebalance(int32_t pp, int32_t pg, int s) {
    P& parent = pages[pp];
    P& page = pages[pg];
    if (s < static_cast<int>(parent.e.size())) {
      E& sep = parent.e[s];
      const int32_t b = sep.child;
      P& sib = pages[b];
      const int m = (static_cast<int>(sib.e.size()) - 9) / 2;
      page.e.push_back({sep.ref, sib.first, sep.key});
      if (m > 0) {
        page.e.insert(page.e.end(), sib.e.begin(), sib.e.begin() + (m - 1));
        sep = {sib.e[m - 1].ref, b, sib.e[m - 1].key};
        sib.first = sib.e[m - 1].child;
        sib.e.erase(sib.e.begin(), sib.e.begin() + m);
        shortPage = false;
      } else {
        page.e.insert(page.e.end(), sib.e.begin(), sib.e.end());
        parent.e.erase(parent.e.begin() + s);
        Release(b);
        shortPage = parent.e.size() < 10;
      }
    } else {
      E& sep = parent.e[s - 1];
      const int32_t b = ChildAt(parent, s - 1);
      P& sib = pages[b];
      const int bc = static_cast<int>(sib.e.size());
      const int m = (bc - 9) / 2;
      E down{sep.ref, page.first, sep.key};
      if (m > 0) {
        std::vector<E> moved(sib.e.begin() + (bc - m + 1), sib.e.end());
        moved.push_back(down);
        page.e.insert(page.e.begin(), moved.begin(), moved.end());
        const E up = sib.e[bc - m];
        page.first = up.child;
        sep = {up.ref, pg, up.key};
        sib.e.resize(bc - m);
        shortPage = false;
      } else {
        sib.e.push_back(down);
        sib.e.insert(sib.e.end(), page.e.begin(), page.e.end());
        parent.e.pop_back();
        Release(pg);
        shortPage = parent.e.size() < 10;
      }
    }
  }
  void TakePredecessor(int32_t q, int32_t p, int k) {
    const int c = static_cast<int>(pages[q].e.size());
    const int32_t r = pages[q].e.back().child;
    if (r != 0) {
      TakePredecessor(r, p, k);
      if (shortPage) Rebalance(q, r, c);
      return;
    }
    E last = pages[q].e.back();
    last.child = pages[p].e[k - 1].child;
    pages[p].e[k - 1] = last;
    pages[q].e.pop_back();
    shortPage = pages[q].e.size() < 10;
  }
  void Remove(int32_t p, const std::string& key, int32_t r, int32_t& out) {
    if (p == 0) {
      ok = false;
      shortPage = false;
      return;
    }
    int hi = 0;
    const bool found = Search(pages[p], key, r, hi);
    const int32_t child = ChildAt(pages[p], hi);
    if (found) {
      out = pages[p].e[hi].ref;
      if (child == 0) {
        pages[p].e.erase(pages[p].e.begin() + hi);
        shortPage = pages[p].e.size() < 10;
        return;
      }
      TakePredecessor(child, p, hi + 1);
    } else {
      Remove(child, key, r, out);
    }
    if (shortPage) Rebalance(p, child, hi);
  }
  bool Delete(const std::string& key, int32_t r, int32_t& out) {
    ok = true;
    shortPage = false;
    Remove(root, key, r, out);
    if (shortPage && pages[root].e.empty()) {
      const int32_t old = root;
      root = pages[old].first;
      Release(old);
    }
    return ok;
  }
};

}  // namespace ref

TEST_F(TreeTest, PagesAreThoseTheDocumentedStepsGive) {
  struct Row {
    const char* name;
    bool dups;
    int keys;  // distinct keys drawn from
    int refs;  // data references drawn from (with duplicates)
  } rows[] = {{"unique keys", false, 3000, 1}, {"duplicates", true, 40, 60}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    KeyIndex x;
    MakeIndex(x, "R.IDX", 4, row.dups ? 1 : 0);
    ref::Tree model;
    model.dups = row.dups;
    std::mt19937 rng(7);
    int maxHeight = 0;
    for (int step = 1; step <= 12000; ++step) {
      // Grow first, then shrink back past the start so that the root collapses too.
      const int addPercent = step <= 6000 ? 70 : 25;
      std::string key = K(static_cast<int>(rng() % static_cast<unsigned>(row.keys)));
      int32_t r = row.dups ? 1 + static_cast<int32_t>(rng() % static_cast<unsigned>(row.refs)) : step;
      if (static_cast<int>(rng() % 100) < addPercent) {
        const bool added = model.Add(key, r);
        AddKey(x, r, key);
        ASSERT_EQ(AccessOK, added) << step;
      } else {
        int32_t expect = r, got = r;
        const bool removed = model.Delete(key, r, expect);
        DeleteKey(x, got, key);
        ASSERT_EQ(AccessOK, removed) << step;
        ASSERT_EQ(got, expect) << step;
      }
      if (step % 500 != 0) continue;
      FlushIndex(x);
      ASSERT_EQ(x.Root, model.root) << step;
      ASSERT_EQ(x.Pages.RecordCount, model.records) << step;
      // The free chain, newest first, each record's first 4 bytes linking to the next.
      const Bytes file = ReadBytes("R.IDX");
      int32_t link = x.Pages.FreeHead;
      for (auto it = model.free.rbegin(); it != model.free.rend(); ++it) {
        ASSERT_EQ(link, *it) << step;
        link = I32At(file, static_cast<size_t>(link) * layout::PageBytes(4));
      }
      ASSERT_EQ(link, -1) << step;
      int height = 0;
      for (int32_t p = model.root; p != 0; p = model.pages[p].first) ++height;
      maxHeight = std::max(maxHeight, height);
      for (const auto& [n, want] : model.pages) {
        PageImage got;
        ASSERT_TRUE(PeekPage(x, n, got)) << n;
        ASSERT_EQ(got.ItemCount, want.e.size()) << "page " << n << " at step " << step;
        ASSERT_EQ(got.FirstChild, want.first) << "page " << n << " at step " << step;
        for (int i = 1; i <= got.ItemCount; ++i) {
          const ref::E& w = want.e[static_cast<size_t>(i - 1)];
          ASSERT_EQ(EntryKey(got.Entry[i]), w.key) << "page " << n << " entry " << i << " step " << step;
          ASSERT_EQ(got.Entry[i].RecordRef, w.ref) << "page " << n << " entry " << i << " step " << step;
          ASSERT_EQ(got.Entry[i].Child, w.child) << "page " << n << " entry " << i << " step " << step;
        }
      }
    }
    EXPECT_GE(maxHeight, 3) << "inner pages split, borrowed and merged";
    CloseIndex(x);
  }
}

// A sibling link that leads back to the parent is damage, found before the merge would release
// the parent's own page while it is still being changed.
TEST_F(TreeTest, ASiblingLinkBackToTheParentIsDamage) {
  // Keys in ascending order until the root holds 10 entries over 11 inner pages of 10.
  int n = 0;
  PageImage root;
  for (;;) {
    Add(++n);
    ASSERT_TRUE(PeekPage(x_, x_.Root, root));
    PageImage inner;
    if (root.ItemCount < 10 || !PeekPage(x_, root.Entry[10].Child, inner)) continue;
    if (inner.FirstChild != 0 && inner.ItemCount >= 10) break;
  }
  const int32_t rootNo = x_.Root;
  const int32_t first = root.FirstChild;
  ASSERT_NE(Child(first, 0), 0) << "three levels";
  ASSERT_EQ(Keys(first).size(), 10u);
  CloseIndex(x_);
  Bytes b = ReadBytes("T.IDX");
  layout::PutI32(&b[static_cast<size_t>(rootNo) * layout::PageBytes(4) + 5 + 4], rootNo);
  WriteBytes("T.IDX", b);
  OpenIndex(x_, "T.IDX", 4, 0);
  FatalOutcome o = ExpectFatal([&] {
    for (int k = 1; k <= n; ++k) {
      int32_t ref = 0;
      std::string key = K(k);
      DeleteKey(x_, ref, key);
      ASSERT_TRUE(PageBufferIsSound()) << k;
    }
  });
  ASSERT_TRUE(o.halted);
  EXPECT_NE(o.report.find("Error 1006: Index file is damaged"), std::string::npos) << o.report;
  EXPECT_NE(o.report.find("Record: " + std::to_string(rootNo) + "\r\n"), std::string::npos) << o.report;
  OpenIndex(x_, "T.IDX", 4, 0);
}

// A chain of `levels` full pages, every child link of page k leading to page k + 1 (only the
// insertion path is ever read), written as H.IDX with key length 4.
void WriteFullChain(int levels) {
  constexpr int kPage = layout::PageBytes(4);
  Bytes b(static_cast<size_t>(levels + 1) * kPage, 0);
  layout::PutI32(&b[0], -1);
  layout::PutI32(&b[8], 1);
  layout::PutI16(&b[12], kPage);
  for (int p = 1; p <= levels; ++p) {
    uint8_t* page = &b[static_cast<size_t>(p) * kPage];
    const int32_t child = p == levels ? 0 : p + 1;
    page[0] = 20;
    layout::PutI32(page + 1, child);
    for (int i = 1; i <= 20; ++i) {
      uint8_t* e = page + layout::EntryOffset(4, i);
      layout::PutI32(e, i);
      layout::PutI32(e + 4, child);
      e[8] = 4;
      std::memcpy(e + 9, K(100 + i).c_str(), 4);
    }
  }
  WriteBytes("H.IDX", b);
}

// The position path holds twelve levels: a full path of eleven grows a twelfth, a full path of
// twelve is refused with the layer's own code before any page changes.
TEST_F(TreeTest, AnInsertionThatWouldNeedAThirteenthLevelIsRefusedUnchanged) {
  for (int levels : {11, 12}) {
    SCOPED_TRACE(levels);
    WriteFullChain(levels);
    const Bytes before = ReadBytes("H.IDX");
    KeyIndex h;
    OpenIndex(h, "H.IDX", 4, 0);
    int32_t ref = 7;
    std::string key = "0001";
    if (levels == 11) {
      AddKey(h, ref, key);
      EXPECT_TRUE(AccessOK);
      EXPECT_NE(h.Root, 1) << "the root split";
      ref = 0;
      FindKey(h, ref, key);
      EXPECT_TRUE(AccessOK);
      EXPECT_EQ(ref, 7);
      CloseIndex(h);
      continue;
    }
    FatalOutcome o = ExpectFatal([&] { AddKey(h, ref, key); });
    ASSERT_TRUE(o.halted);
    EXPECT_EQ(o.code, os::kExitKeyedFatal);
    EXPECT_NE(o.report.find("\r\nError 1008: Index tree is too high\r\n"), std::string::npos) << o.report;
    EXPECT_NE(o.report.find("File: H.IDX"), std::string::npos) << o.report;
    EXPECT_NE(o.report.find("procedure/function AddKey\r\n"), std::string::npos) << o.report;
    EXPECT_EQ(ReadBytes("H.IDX"), before);
  }
}

// AddKey: top-down insertion with page splits. The page contents after a split are part of
// the file format: the first 10 of the 21 entries stay, the 11th goes up, the last 10 go to a
// new right sibling, exactly as below.
#include "keyed/internal.h"

namespace {

// State of one AddKey call.
struct Insertion {
  KeyIndex& x;
  int32_t ref;
  const std::string& key;
  bool carry;        // an entry waits to be placed in the parent
  KeyEntry carried;  // that entry
};

// Places the carried entry after entry hi of page p, splitting p when it is full.
void PutEntry(Insertion& in, int32_t p, int hi) {
  const int s = FetchPage(in.x, p);
  PageImage& page = SlotPage(s);
  if (page.ItemCount < PageCapacity) {
    for (int i = page.ItemCount; i >= hi + 1; --i) page.Entry[i + 1] = page.Entry[i];
    page.Entry[hi + 1] = in.carried;
    ++page.ItemCount;
    in.carry = false;
  } else {
    // 1. A new right sibling q. The slot of p, used last, is not the one AllocPage takes.
    int32_t q = 0;
    const int rs = AllocPage(in.x, q);
    PageImage& right = SlotPage(rs);
    KeyEntry saved;
    if (hi < 10) {
      // 2. The carried entry lands in the left half; entry 10 goes up.
      saved = page.Entry[10];
      for (int i = 9; i >= hi + 1; --i) page.Entry[i + 1] = page.Entry[i];
      page.Entry[hi + 1] = in.carried;
      for (int i = 1; i <= 10; ++i) right.Entry[i] = page.Entry[10 + i];
    } else if (hi == 10) {
      // 3. The carried entry itself goes up.
      saved = in.carried;
      for (int i = 1; i <= 10; ++i) right.Entry[i] = page.Entry[10 + i];
    } else {
      // 4. The carried entry lands in the right half; entry 11 goes up.
      const int h = hi - 10;
      saved = page.Entry[11];
      for (int i = 1; i <= h - 1; ++i) right.Entry[i] = page.Entry[11 + i];
      right.Entry[h] = in.carried;
      for (int i = h + 1; i <= 10; ++i) right.Entry[i] = page.Entry[hi + i - h];
    }
    // 5.-7. Ten entries each; the entry going up points to the new page.
    page.ItemCount = 10;
    right.ItemCount = 10;
    right.FirstChild = saved.Child;
    saved.Child = q;
    in.carried = saved;
    MarkDirty(rs);
  }
  MarkDirty(s);
}

// allFull: every page above p on the path is full, so a split of the leaf would reach the
// root and add a level; depth is the level p would occupy.
void InsertKey(Insertion& in, int32_t p, int depth, bool allFull) {
  if (p == 0) {
    if (allFull && depth - 1 >= PathLevels) {
      keyed::Status.AccessError = ErrTreeTooHigh;
      FatalError(in.x.Pages.Name, in.x.Root);
    }
    in.carry = true;
    in.carried.RecordRef = in.ref;
    in.carried.Child = 0;
    SetEntryKey(in.carried, in.key);
    return;
  }
  if (depth > PathLevels) Damaged(in.x.Pages, p);
  const int s = FetchPage(in.x, p);
  const PageImage& page = SlotPage(s);
  CheckChildPage(in.x, p, page);
  int hi = 0, k = 0;
  if (SearchPage(page, in.key, in.ref, in.x.Duplicates, hi, k)) {
    keyed::Status.AccessOK = false;
    in.carry = false;
    return;
  }
  const int32_t child = ChildOf(page, hi);
  const bool full = page.ItemCount == PageCapacity;
  InsertKey(in, child, depth + 1, allFull && full);
  if (in.carry) PutEntry(in, p, hi);
}

}  // namespace

void AddKey(KeyIndex& x, int32_t& ref, std::string& key) {
  EnsureLayer();
  EnterOp("AddKey");
  ClipKey(key, x.KeyLength);
  keyed::Status.AccessOK = true;
  Insertion in{x, ref, key, false, KeyEntry()};
  InsertKey(in, x.Root, 1, true);
  if (in.carry) {
    // The root split, or the index was empty: a new root above the old one.
    const int32_t old = x.Root;
    int32_t n = 0;
    const int s = AllocPage(x, n);
    x.Root = n;
    PageImage& page = SlotPage(s);
    page.ItemCount = 1;
    page.FirstChild = old;
    page.Entry[1] = in.carried;
    MarkDirty(s);
  }
  x.PathDepth = 0;
  LeaveOp();
}

// DeleteKey: top-down removal with borrowing from and merging with a sibling. An inner entry
// is replaced by the greatest key of its left subtree. The page contents after a borrow or a
// merge are part of the file format, so the steps below are followed exactly.
#include "keyed/internal.h"

namespace {

// State of one DeleteKey call.
struct Removal {
  KeyIndex& x;
  int32_t& ref;
  const std::string& key;
  bool shortPage;  // the page just changed holds fewer than 10 entries
};

// A sibling used to repair a short page: a full-sized page of the same kind (leaf or inner),
// and not the parent itself (a merge would release the parent's page while it is changed).
// The short page itself has 9 entries, so a link back to it fails the size test.
int FetchSibling(Removal& rm, int32_t b, const PageImage& pg, int32_t pp) {
  if (b == pp) Damaged(rm.x.Pages, b);
  const int bs = FetchPage(rm.x, b);
  const PageImage& sib = SlotPage(bs);
  if (sib.ItemCount < PageMinimum || (sib.FirstChild == 0) != (pg.FirstChild == 0))
    Damaged(rm.x.Pages, b);
  return bs;
}

// Repairs page pg, child s of page pp, which has just fallen to 9 entries: borrow from the
// right sibling (the left one for the last child) to even the two out, or merge with it when
// it has exactly 10.
void Rebalance(Removal& rm, int32_t pp, int32_t pg, int s) {
  const int pps = FetchPage(rm.x, pp);
  const int pgs = FetchPage(rm.x, pg);
  PageImage& parent = SlotPage(pps);
  PageImage& page = SlotPage(pgs);
  if (s < parent.ItemCount) {
    // Right sibling b, behind separator entry s of the parent.
    s = s + 1;
    const int32_t b = parent.Entry[s].Child;
    const int bs = FetchSibling(rm, b, page, pp);
    PageImage& sib = SlotPage(bs);
    const int m = (sib.ItemCount - 9) / 2;
    page.Entry[10] = parent.Entry[s];
    page.Entry[10].Child = sib.FirstChild;
    if (m > 0) {
      for (int i = 1; i <= m - 1; ++i) page.Entry[10 + i] = sib.Entry[i];
      parent.Entry[s] = sib.Entry[m];
      parent.Entry[s].Child = b;
      sib.FirstChild = sib.Entry[m].Child;
      sib.ItemCount = static_cast<uint8_t>(sib.ItemCount - m);
      for (int i = 1; i <= sib.ItemCount; ++i) sib.Entry[i] = sib.Entry[i + m];
      page.ItemCount = static_cast<uint8_t>(9 + m);
      rm.shortPage = false;
      MarkDirty(bs);
    } else {
      for (int i = 1; i <= 10; ++i) page.Entry[10 + i] = sib.Entry[i];
      for (int i = s; i <= parent.ItemCount - 1; ++i) parent.Entry[i] = parent.Entry[i + 1];
      page.ItemCount = 20;
      --parent.ItemCount;
      ReleasePage(bs);
      rm.shortPage = parent.ItemCount < PageMinimum;
    }
    MarkDirty(pgs);
  } else {
    // pg is the parent's last child: left sibling b, before separator entry s.
    const int32_t b = ChildOf(parent, s - 1);
    const int bs = FetchSibling(rm, b, page, pp);
    PageImage& sib = SlotPage(bs);
    const int bc = sib.ItemCount;
    const int m = (bc - 9) / 2;
    if (m > 0) {
      const int32_t oldFirst = page.FirstChild;
      for (int i = 9; i >= 1; --i) page.Entry[i + m] = page.Entry[i];
      page.Entry[m] = parent.Entry[s];
      page.Entry[m].Child = oldFirst;
      for (int j = 1; j <= m - 1; ++j) page.Entry[j] = sib.Entry[bc - m + 1 + j];
      const KeyEntry& up = sib.Entry[bc - m + 1];
      page.FirstChild = up.Child;
      parent.Entry[s] = up;
      parent.Entry[s].Child = pg;
      sib.ItemCount = static_cast<uint8_t>(bc - m);
      page.ItemCount = static_cast<uint8_t>(9 + m);
      rm.shortPage = false;
      MarkDirty(pgs);
    } else {
      sib.Entry[11] = parent.Entry[s];
      sib.Entry[11].Child = page.FirstChild;
      for (int i = 1; i <= 9; ++i) sib.Entry[11 + i] = page.Entry[i];
      sib.ItemCount = 20;
      --parent.ItemCount;
      ReleasePage(pgs);
      rm.shortPage = parent.ItemCount < PageMinimum;
    }
    MarkDirty(bs);
  }
  MarkDirty(pps);
}

// Replaces entry k of page p by the greatest entry of subtree q (keeping entry k's child).
void TakePredecessor(Removal& rm, int32_t q, int32_t p, int k, int depth) {
  if (depth > PathLevels) Damaged(rm.x.Pages, q);
  const int qs = FetchPage(rm.x, q);
  CheckChildPage(rm.x, q, SlotPage(qs));
  const int c = SlotPage(qs).ItemCount;
  const int32_t r = SlotPage(qs).Entry[c].Child;
  if (r != 0) {
    TakePredecessor(rm, r, p, k, depth + 1);
    if (rm.shortPage) Rebalance(rm, q, r, c);
    return;
  }
  // q is a leaf. Its slot, used last, survives fetching p again.
  const int ps = FetchPage(rm.x, p);
  PageImage& leaf = SlotPage(qs);
  PageImage& page = SlotPage(ps);
  leaf.Entry[c].Child = page.Entry[k].Child;
  page.Entry[k] = leaf.Entry[c];
  leaf.ItemCount = static_cast<uint8_t>(c - 1);
  rm.shortPage = leaf.ItemCount < PageMinimum;
  MarkDirty(ps);
  MarkDirty(qs);
}

void RemoveKey(Removal& rm, int32_t p, int depth) {
  if (p == 0) {
    keyed::Status.AccessOK = false;
    rm.shortPage = false;
    return;
  }
  if (depth > PathLevels) Damaged(rm.x.Pages, p);
  const int s = FetchPage(rm.x, p);
  CheckChildPage(rm.x, p, SlotPage(s));
  int hi = 0, k = 0;
  const bool found = SearchPage(SlotPage(s), rm.key, rm.ref, rm.x.Duplicates, hi, k);
  const int32_t child = ChildOf(SlotPage(s), hi);
  if (found) {
    PageImage& page = SlotPage(s);
    rm.ref = page.Entry[k].RecordRef;
    if (child == 0) {
      --page.ItemCount;
      rm.shortPage = page.ItemCount < PageMinimum;
      for (int i = k; i <= page.ItemCount; ++i) page.Entry[i] = page.Entry[i + 1];
      MarkDirty(s);
      return;
    }
    TakePredecessor(rm, child, p, k, depth + 1);
  } else {
    RemoveKey(rm, child, depth + 1);
  }
  if (rm.shortPage) Rebalance(rm, p, child, hi);
}

}  // namespace

void DeleteKey(KeyIndex& x, int32_t& ref, std::string& key) {
  EnsureLayer();
  EnterOp("DeleteKey");
  ClipKey(key, x.KeyLength);
  keyed::Status.AccessOK = true;
  Removal rm{x, ref, key, false};
  RemoveKey(rm, x.Root, 1);
  if (rm.shortPage) {
    const int s = FetchPage(x, x.Root);
    if (SlotPage(s).ItemCount == 0) {
      // The root emptied: the tree shrinks by one level (to nothing after the last key).
      x.Root = SlotPage(s).FirstChild;
      ReleasePage(s);
    }
  }
  x.PathDepth = 0;
  LeaveOp();
}

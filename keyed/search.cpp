// Key order, clipping and the search from the root, and the navigation operations FindKey,
// SearchKey, NextKey, PrevKey and ResetKey over the position path of a KeyIndex.
#include <cstring>

#include "keyed/internal.h"

namespace {

PathLevel& Last(KeyIndex& x) { return x.Path[x.PathDepth]; }

// One level deeper on the path; a tree deeper than the path exists only in a damaged file
// (a cycle among the child links shows the same way).
PathLevel& Descend(KeyIndex& x, int32_t p) {
  if (x.PathDepth >= PathLevels) Damaged(x.Pages, p);
  ++x.PathDepth;
  PathLevel& level = x.Path[x.PathDepth];
  level.PageNo = p;
  level.ItemNo = 0;
  return level;
}

// FetchPage of a page reached from the root downwards, checked for its entry count.
int FetchOnPath(KeyIndex& x, int32_t p) {
  const int s = FetchPage(x, p);
  CheckChildPage(x, p, SlotPage(s));
  return s;
}

// ---- Read-ahead of a walk's data records -------------------------------------------------

// A walk reads each entry's data record right after the step that delivered it, and in a
// large file those records lie anywhere: each would be a wait for memory, and for the
// translation of its address. So the steps ask for the records of the entries ahead of the
// walk in the data file that read the last delivered entry's record (keyed::Ahead, noted by
// GetRec), several at once, so that their waits overlap: whenever fewer than kWalkLead entries
// of the leaf ahead were asked for, up to kWalkBurst entries ahead; near a leaf's end, the
// first kWalkBurst of the next leaf, through the parent. A search asks for the rest of the
// leaf it ends in, which the steps after it deliver. The sibling page a walk enters next is
// asked for on the way down. In a data file of less than kAskedFileBytes only a walk that went
// on past the page of rows after a search asks (a first walk there still waits for memory,
// a page of rows finds the records in the processor's caches, and asking would only cost).
// What it buys: an ordered walk over a million users' dictionary about four times the records
// a second of stepping through the buffer (bench/keyed/run.sh).
constexpr int kWalkLead = 4;
constexpr int kWalkBurst = 16;

const uint8_t* EntryAt(const uint8_t* page, int keyLen, int i) { return page + layout::EntryOffset(keyLen, i); }

int32_t ChildAt(const uint8_t* page, int keyLen, int i) {
  return i == 0 ? layout::GetI32(page + layout::kOffFirstChild)
                : layout::GetI32(EntryAt(page, keyLen, i) + layout::kEntryChild);
}

// The data records of entries from .. to (to < from for a walk backwards) of a page in file
// form, within 1..20. This and AskForPage are always inlined, as os::rec_prefetch is: a call of
// a function that only prefetches is dropped.
[[gnu::always_inline]] inline void AskForRecords(const KeyIndex& x, const uint8_t* page, int from, int to) {
  if (keyed::Ahead.Data.base == nullptr) return;
  const int dir = from <= to ? 1 : -1;
  for (int i = from; i >= 1 && i <= PageCapacity && (i - to) * dir <= 0; i += dir)
    os::rec_prefetch(keyed::Ahead.Data, static_cast<uint32_t>(layout::GetI32(EntryAt(page, x.KeyLength, i))));
}

// The leaf of index owner whose entries' records were asked for up to entry Frontier.
void NoteLeaf(AskedLeaf& leaf, uint64_t owner, int32_t page, int frontier) {
  leaf.Owner = owner;
  leaf.Page = page;
  leaf.Frontier = frontier;
}

// Page c of the index, whose page n lies at in, on its way to the processor's cache.
[[gnu::always_inline]] inline void AskForPage(const uint8_t* in, int32_t n, int32_t c, int pageBytes, int32_t records) {
  if (c < 1 || c >= records || static_cast<size_t>(records) * static_cast<size_t>(pageBytes) < kAskedFileBytes) return;
  // Addresses computed as integers: a prefetch never faults, even past the mapping's end.
  const uintptr_t at = reinterpret_cast<uintptr_t>(in) +
                       (static_cast<uintptr_t>(c) - static_cast<uintptr_t>(n)) * static_cast<uintptr_t>(pageBytes);
  for (int off = 0; off < pageBytes; off += 64) __builtin_prefetch(reinterpret_cast<const void*>(at + static_cast<uintptr_t>(off)));
}

// ---- NextKey and PrevKey over the mapping ------------------------------------------------

// A step of NextKey or PrevKey through the pages where the file's mapping holds them, without
// a slot or a copy, in one run of rec_peek_run. It goes only as far as each page reads as sound
// as the buffer would find it: a page entered from above gets the whole check of a page fetched
// on the path (FilePageProblem and its entry count), a page the position already runs through
// the checks of what the step reads of it (its count, the child it follows and whether that
// agrees with the page being a leaf, the entry it delivers). Anything else (a page changed in
// the buffer, one the mapping lacks, a page that is not plainly sound, a fault) gives the step
// back untouched to the buffer's path, which reads and checks the pages as ever and reports any
// damage. The position changes only once the step has delivered an entry or run off the end.
struct WalkStep {
  KeyIndex* x;
  int dir;  // +1 NextKey, -1 PrevKey
  int pageBytes;
  int32_t page;    // the page the run reads next
  int depth;       // its level
  int32_t item;    // the ItemNo of that level as the step leaves it
  int32_t atItem;  // the ItemNo of the position's own level when the step goes down from it
  enum Phase { AtPosition, Up, Down, AskParent, AskLeaf } phase;
  enum Stop { Going, Delivered, End, Fallback } stop;
  struct Level {
    int32_t PageNo, ItemNo;
  } down[PathLevels + 1];  // the levels entered below the position (PathLevel would be zeroed)
  int32_t ref;
  int keyLen;
  uint8_t key[MaxKeyLen];  // copied as it is copied out again (eight bytes at a time, from 0)
};

// n bytes, eight at a time: a key is copied at every step of a walk, and memcpy of a length
// known only then costs more than the copy.
inline void CopyKey(uint8_t* to, const uint8_t* from, int n) {
  for (; n >= 8; to += 8, from += 8, n -= 8) std::memcpy(to, from, 8);
  for (; n > 0; --n) *to++ = *from++;
}

int64_t Fallback(WalkStep& w) {
  w.stop = WalkStep::Fallback;
  return -1;
}

// Entry i of the page at in (level w.depth) delivered.
int64_t Deliver(WalkStep& w, const uint8_t* in, int i, bool leaf, int count) {
  const KeyIndex& x = *w.x;
  const uint8_t* e = EntryAt(in, x.KeyLength, i);
  const int len = e[layout::kEntryKey];
  if (len > x.KeyLength || (layout::GetI32(e + layout::kEntryChild) == 0) != leaf) return Fallback(w);
  w.ref = layout::GetI32(e + layout::kEntryRecordRef);
  CopyKey(w.key, e + layout::kEntryKey + 1, len);
  w.keyLen = len;
  w.item = i;
  w.stop = WalkStep::Delivered;
  keyed::Ahead.Delivered = w.ref;
  if (!leaf) return -1;
  ReadAheadState& ahead = keyed::Ahead;
  if (ahead.Current.Owner != x.Owner || ahead.Current.Page != w.page) {
    ahead.Renote = true;
    if (ahead.Next.Owner == x.Owner && ahead.Next.Page == w.page)
      ahead.Current = ahead.Next;
    else
      NoteLeaf(ahead.Current, x.Owner, w.page, i);
  }
  const int end = w.dir > 0 ? count : 1;
  // In a small file only a walk that went on for a while (not the page of rows after a search)
  // asks: its first steps find the records in the processor's caches.
  const bool small = ahead.Data.len < kAskedFileBytes;
  if (ahead.Steps < kWalkBurst) ++ahead.Steps;
  if ((ahead.Current.Frontier - i) * w.dir < kWalkLead && ahead.Current.Frontier != end &&
      (!small || ahead.Steps >= kWalkBurst)) {
    int to = i + w.dir * kWalkBurst;
    if ((to - end) * w.dir > 0) to = end;
    AskForRecords(x, in, ahead.Current.Frontier + w.dir, to);
    ahead.Current.Frontier = to;
  }
  // Near the end of the leaf, once: the run goes on to the parent and the next leaf to ask for
  // that leaf's first records (the step's result stands whatever those pages hold).
  if ((i + w.dir * kWalkLead - end) * w.dir <= 0 || w.phase != WalkStep::AtPosition || w.depth < 2 ||
      small || (ahead.CrossedOwner == x.Owner && ahead.CrossedFrom == w.page))
    return -1;
  ahead.CrossedOwner = x.Owner;
  ahead.CrossedFrom = w.page;
  w.phase = WalkStep::AskParent;
  return x.Path[w.depth - 1].PageNo;
}

// The steps after a delivery that ask for the next leaf's first records: the parent (at in)
// names the leaf, and the leaf its records. Only a hint: whatever the pages hold, nothing but
// prefetches comes of it.
int64_t AskAhead(WalkStep& w, const uint8_t* in) {
  const KeyIndex& x = *w.x;
  const int count = in[layout::kOffItemCount] <= PageCapacity ? in[layout::kOffItemCount] : PageCapacity;
  if (w.phase == WalkStep::AskParent) {
    const int i = x.Path[w.depth - 1].ItemNo + w.dir;
    if (i < 0 || i > count) return -1;
    const int32_t c = ChildAt(in, x.KeyLength, i);
    if (c < 1 || c >= x.Pages.RecordCount) return -1;
    // The leaf after that one, read at the end of that one.
    if (i + w.dir >= 0 && i + w.dir <= count)
      AskForPage(in, x.Path[w.depth - 1].PageNo, ChildAt(in, x.KeyLength, i + w.dir), w.pageBytes, x.Pages.RecordCount);
    w.phase = WalkStep::AskLeaf;
    w.page = c;
    return c;
  }
  if (count == 0) return -1;
  const int first = w.dir > 0 ? 1 : count;
  int last = first + w.dir * (kWalkBurst - 1);
  if (last < 1) last = 1;
  if (last > count) last = count;
  AskForRecords(x, in, first, last);
  NoteLeaf(keyed::Ahead.Next, x.Owner, w.page, last);
  return -1;
}

int64_t StepOver(const uint8_t* in, void* ctx) {
  WalkStep& w = *static_cast<WalkStep*>(ctx);
  if (w.phase == WalkStep::AskParent || w.phase == WalkStep::AskLeaf) return AskAhead(w, in);
  KeyIndex& x = *w.x;
  const int32_t n = w.page;
  const int keyLen = x.KeyLength;
  const int32_t records = x.Pages.RecordCount;
  if (n < 1 || n >= records || PageChangedInBuffer(x, n)) return Fallback(w);
  const int count = in[layout::kOffItemCount];
  if (count > PageCapacity) return Fallback(w);
  const bool leaf = layout::GetI32(in + layout::kOffFirstChild) == 0;
  if (w.phase == WalkStep::Down) {
    if (FilePageProblem(in, keyLen, records) != nullptr || count < (n == x.Root ? 1 : PageMinimum)) return Fallback(w);
    if (leaf) {
      w.down[w.depth] = {n, 0};
      return Deliver(w, in, w.dir > 0 ? 1 : count, true, count);
    }
    const int i = w.dir > 0 ? 0 : count;
    w.down[w.depth] = {n, i};
    if (w.depth >= PathLevels) return Fallback(w);
    // The sibling the walk enters after this subtree, and the record of the entry between.
    const int next = i + w.dir;
    if (next >= 0 && next <= count) {
      AskForPage(in, n, ChildAt(in, keyLen, next), w.pageBytes, records);
      AskForRecords(x, in, w.dir > 0 ? next : i, w.dir > 0 ? next : i);
    }
    ++w.depth;
    w.page = ChildAt(in, keyLen, i);
    return w.page;
  }
  int i = w.item;
  if (w.phase == WalkStep::AtPosition && w.dir < 0) --i;
  if (i < 0 || i > count) return Fallback(w);
  const int32_t c = ChildAt(in, keyLen, i);
  if ((c == 0) != leaf || (c != 0 && c >= records) || c < 0) return Fallback(w);
  if (w.phase == WalkStep::AtPosition && c != 0) {
    // Into the subtree after (before) the current entry.
    if (w.depth >= PathLevels) return Fallback(w);
    w.atItem = i;
    ++w.depth;
    w.phase = WalkStep::Down;
    w.page = c;
    return c;
  }
  if (w.dir > 0 ? i < count : i > 0) return Deliver(w, in, w.dir > 0 ? i + 1 : i, leaf, count);
  // This page is done: on in the level above, or off the end.
  if (w.depth <= 1) {
    w.stop = WalkStep::End;
    return -1;
  }
  --w.depth;
  w.phase = WalkStep::Up;
  w.item = x.Path[w.depth].ItemNo;
  w.page = x.Path[w.depth].PageNo;
  return w.page;
}

// NextKey (dir +1) or PrevKey (-1) over the mapping; false when the buffer's path is to take
// the step instead (nothing changed then).
bool StepInPlace(KeyIndex& x, int dir, int32_t& ref, std::string& key) {
  if (x.Pages.File.map_slot < 0 || (x.PathDepth == 0 && x.Root == 0)) return false;
  WalkStep w;
  w.x = &x;
  w.dir = dir;
  w.pageBytes = layout::PageBytes(x.KeyLength);
  w.stop = WalkStep::Going;
  if (x.PathDepth == 0) {
    w.depth = 1;
    w.page = x.Root;
    w.phase = WalkStep::Down;
  } else {
    w.depth = x.PathDepth;
    w.page = Last(x).PageNo;
    w.item = Last(x).ItemNo;
    w.phase = WalkStep::AtPosition;
  }
  const int from = x.PathDepth;
  if (!os::rec_peek_run(x.Pages.File, static_cast<uint32_t>(w.page), StepOver, &w)) return false;
  if (w.stop == WalkStep::End) {
    x.PathDepth = 0;
    return true;
  }
  if (w.stop != WalkStep::Delivered) return false;
  if (w.depth > from) {
    if (from > 0) x.Path[from].ItemNo = w.atItem;
    for (int d = from + 1; d <= w.depth; ++d) {
      x.Path[d].PageNo = w.down[d].PageNo;
      x.Path[d].ItemNo = w.down[d].ItemNo;
    }
  }
  x.PathDepth = w.depth;
  x.Path[w.depth].ItemNo = w.item;
  ref = w.ref;
  // Into the caller's variable as it stands where the length is the same (the walk's keys are).
  if (key.size() != static_cast<size_t>(w.keyLen)) key.resize(static_cast<size_t>(w.keyLen));
  CopyKey(reinterpret_cast<uint8_t*>(&key[0]), w.key, w.keyLen);
  return true;
}

// A look-up's way down the tree through the pages where the file's mapping holds them, without
// a copy or a buffer slot, all levels in one run of rec_peek_run: at each level the checks a page
// fetched on the path gets, then SearchPage's binary search. A step never ends the program: it
// stops the run and says why, and LocateKey acts on it.
struct PathSearch {
  KeyIndex* x;
  const std::string* key;
  int pageBytes;
  int32_t next;  // the page the search goes on with
  enum Stop { Going, Found, Bottom, ThroughBuffer, TooDeep, Outside, DamagedPage } stop;
  int32_t ref;   // Found: the entry's data reference
  bool walkAfter;  // a walk follows (SearchKey): the data records after the place are asked for
};

// One level: page ps.next, at in. The search runs before the checks, within the page whatever
// its bytes say (their results count only for a sound page), so that the child it leads to is
// already on its way from memory while the page is checked: in a large file each level is a
// cache miss. Nothing of ps or the path changes until the page is known sound, so a run cut
// short by a fault inside a step leaves the levels before it as they were.
int64_t SearchStep(const uint8_t* in, void* ctx) {
  PathSearch& ps = *static_cast<PathSearch*>(ctx);
  KeyIndex& x = *ps.x;
  const int32_t n = ps.next;
  if (x.PathDepth >= PathLevels) {
    ps.stop = PathSearch::TooDeep;
    return -1;
  }
  if (PageChangedInBuffer(x, n)) {
    ps.stop = PathSearch::ThroughBuffer;
    return -1;
  }
  if (n < 1 || n >= x.Pages.RecordCount) {
    ps.stop = PathSearch::Outside;
    return -1;
  }
  const int keyLen = x.KeyLength;
  const uint8_t* key = reinterpret_cast<const uint8_t*>(ps.key->data());
  const int len = static_cast<int>(ps.key->size());
  const int entryBytes = layout::EntryBytes(keyLen);
  const uint8_t* first = in + layout::EntryOffset(keyLen, 1);
  const int count = in[layout::kOffItemCount] <= PageCapacity ? in[layout::kOffItemCount] : PageCapacity;
  int lo = 1, hi = count, k = 0;
  while (hi >= lo) {
    k = (lo + hi) / 2;
    const uint8_t* e = first + (k - 1) * entryBytes;
    const int keyBytes = e[layout::kEntryKey] <= keyLen ? e[layout::kEntryKey] : keyLen;
    const int c = CompareKeys(key, len, e + layout::kEntryKey + 1, keyBytes, 0,
                              layout::GetI32(e + layout::kEntryRecordRef), x.Duplicates);
    if (c <= 0) hi = k - 1;
    if (c >= 0) lo = k + 1;
  }
  const bool found = lo - hi > 1;
  if (found) hi = k;
  const int32_t child = hi == 0 ? layout::GetI32(in + layout::kOffFirstChild)
                                : layout::GetI32(first + (hi - 1) * entryBytes + layout::kEntryChild);
  if (!found) AskForPage(in, n, child, ps.pageBytes, x.Pages.RecordCount);
  const int least = n == x.Root ? 1 : PageMinimum;
  if (FilePageProblem(in, keyLen, x.Pages.RecordCount) != nullptr || in[layout::kOffItemCount] < least) {
    ps.stop = PathSearch::DamagedPage;
    return -1;
  }
  ++x.PathDepth;
  x.Path[x.PathDepth].PageNo = n;
  x.Path[x.PathDepth].ItemNo = hi;
  if (ps.walkAfter && child == 0 && hi < count) {
    // The few steps after a search in a small file find its records in the processor's caches
    // (the records are noted as asked for all the same, so that those steps ask for none).
    if (keyed::Ahead.Data.len >= kAskedFileBytes) AskForRecords(x, in, hi + 1, count);
    NoteLeaf(keyed::Ahead.Current, x.Owner, n, count);
    keyed::Ahead.Steps = 0;
  }
  if (found) {
    ps.ref = layout::GetI32(first + (k - 1) * entryBytes + layout::kEntryRecordRef);
    ps.stop = PathSearch::Found;
    return -1;
  }
  ps.next = child;
  if (child == 0) {
    ps.stop = PathSearch::Bottom;
    return -1;
  }
  return child;
}

}  // namespace

void ClipKey(std::string& key, int keyLen) {
  if (key.size() > static_cast<size_t>(keyLen)) key.resize(static_cast<size_t>(keyLen));
}

namespace {

// memcmp's order over n bytes, eight at a time (a key is compared at every level of a search,
// and a call of memcmp for eight bytes costs more than the comparison).
inline int CompareBytes(const uint8_t* a, const uint8_t* b, int n) {
  for (; n >= 8; a += 8, b += 8, n -= 8) {
    uint64_t x, y;
    std::memcpy(&x, a, 8);
    std::memcpy(&y, b, 8);
    if (x != y) {
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
      x = __builtin_bswap64(x);
      y = __builtin_bswap64(y);
#endif
      return x < y ? -1 : 1;
    }
  }
  for (; n > 0; ++a, ++b, --n)
    if (*a != *b) return *a < *b ? -1 : 1;
  return 0;
}

}  // namespace

int CompareKeys(const uint8_t* a, int aLen, const uint8_t* b, int bLen, int32_t refA, int32_t refB,
                bool duplicates) {
  const int common = aLen < bLen ? aLen : bLen;
  const int c = CompareBytes(a, b, common);
  if (c != 0) return c;
  if (aLen != bLen) return aLen < bLen ? -1 : 1;
  if (!duplicates || refA == refB) return 0;
  return refA < refB ? -1 : 1;
}

void SetEntryKey(KeyEntry& e, const std::string& key) {
  const size_t n = key.size() > static_cast<size_t>(MaxKeyLen) ? MaxKeyLen : key.size();
  e.Key[0] = static_cast<uint8_t>(n);
  std::memcpy(e.Key + 1, key.data(), n);
}

bool SearchPage(const PageImage& p, const std::string& key, int32_t ref, bool dups, int& hi, int& k) {
  int lo = 1;
  hi = p.ItemCount;
  k = 0;
  while (hi >= lo) {
    k = (lo + hi) / 2;
    const int c = CompareWithEntry(key, ref, p.Entry[k], dups);
    if (c <= 0) hi = k - 1;
    if (c >= 0) lo = k + 1;
  }
  return lo - hi > 1;
}

// Every page but the root holds 10..20 entries at the start of each operation, and the root at
// least one; only pages already on the path of the running operation are ever short.
void CheckChildPage(KeyIndex& x, int32_t n, const PageImage& p) {
  const int least = n == x.Root ? 1 : PageMinimum;
  if (p.ItemCount < least) Damaged(x.Pages, n);
}

void LocateKey(KeyIndex& x, int32_t& ref, std::string& key, bool walkAfter) {
  ClipKey(key, x.KeyLength);
  keyed::Status.AccessOK = false;
  x.PathDepth = 0;
  int32_t p = x.Root;
  if (p != 0) {
    // Down through the mapping as far as it goes; from a page changed in the buffer (or one the
    // mapping does not hold) on through the buffer.
    PathSearch ps{&x, &key, layout::PageBytes(x.KeyLength), p, PathSearch::Going, 0, walkAfter};
    os::rec_peek_run(x.Pages.File, static_cast<uint32_t>(p), SearchStep, &ps);
    switch (ps.stop) {
      case PathSearch::Found:
        ref = ps.ref;
        keyed::Status.AccessOK = true;
        p = 0;
        break;
      case PathSearch::Bottom:
        p = 0;
        break;
      case PathSearch::TooDeep:
      case PathSearch::Outside:
      case PathSearch::DamagedPage:
        Damaged(x.Pages, ps.next);
      case PathSearch::Going:
      case PathSearch::ThroughBuffer:
        p = ps.next;
        break;
    }
  }
  while (p != 0 && !keyed::Status.AccessOK) {
    PathLevel& level = Descend(x, p);
    const PageImage& page = SlotPage(FetchOnPath(x, p));
    int hi = 0, k = 0;
    if (SearchPage(page, key, 0, x.Duplicates, hi, k)) {
      ref = page.Entry[k].RecordRef;
      hi = k;
      keyed::Status.AccessOK = true;
    }
    p = ChildOf(page, hi);
    level.ItemNo = hi;
  }
  if (!keyed::Status.AccessOK && x.PathDepth > 0) {
    while (x.PathDepth > 1 && Last(x).ItemNo == 0) --x.PathDepth;
    if (Last(x).ItemNo == 0) x.PathDepth = 0;
  }
}

void FindKey(KeyIndex& x, int32_t& ref, std::string& key) {
  EnsureLayer();
  EnterOp("FindKey");
  LocateKey(x, ref, key, false);
  if (!keyed::Status.AccessOK && x.Duplicates) {
    const std::string saved = key;
    NextKey(x, ref, key);
    keyed::Status.AccessOK = keyed::Status.AccessOK && key == saved;
  }
  LeaveOp();
}

void SearchKey(KeyIndex& x, int32_t& ref, std::string& key) {
  EnsureLayer();
  EnterOp("SearchKey");
  LocateKey(x, ref, key, true);
  if (!keyed::Status.AccessOK) NextKey(x, ref, key);
  LeaveOp();
}

void NextKey(KeyIndex& x, int32_t& ref, std::string& key) {
  EnsureLayer();
  EnterOp("NextKey");
  if (StepInPlace(x, 1, ref, key)) {
    keyed::Status.AccessOK = x.PathDepth != 0;
    LeaveOp();
    return;
  }
  int32_t p = x.Root;
  int s = -1;
  if (x.PathDepth != 0) {
    s = FetchPage(x, Last(x).PageNo);
    p = ChildOf(SlotPage(s), Last(x).ItemNo);
  }
  while (p != 0) {
    Descend(x, p);
    s = FetchOnPath(x, p);
    p = SlotPage(s).FirstChild;
  }
  if (x.PathDepth != 0) {
    while (x.PathDepth > 1 && Last(x).ItemNo >= SlotPage(s).ItemCount) {
      --x.PathDepth;
      s = FetchPage(x, Last(x).PageNo);
    }
    const PageImage& page = SlotPage(s);
    if (Last(x).ItemNo < page.ItemCount) {
      const KeyEntry& e = page.Entry[++Last(x).ItemNo];
      key = EntryKey(e);
      ref = e.RecordRef;
    } else {
      x.PathDepth = 0;
    }
  }
  keyed::Status.AccessOK = x.PathDepth != 0;
  LeaveOp();
}

void PrevKey(KeyIndex& x, int32_t& ref, std::string& key) {
  EnsureLayer();
  EnterOp("PrevKey");
  if (StepInPlace(x, -1, ref, key)) {
    keyed::Status.AccessOK = x.PathDepth != 0;
    LeaveOp();
    return;
  }
  int32_t p = x.Root;
  int s = -1;
  if (x.PathDepth != 0) {
    s = FetchPage(x, Last(x).PageNo);
    --Last(x).ItemNo;
    p = ChildOf(SlotPage(s), Last(x).ItemNo);
  }
  while (p != 0) {
    PathLevel& level = Descend(x, p);
    s = FetchOnPath(x, p);
    const PageImage& page = SlotPage(s);
    level.ItemNo = page.ItemCount;
    p = ChildOf(page, page.ItemCount);
  }
  if (x.PathDepth != 0) {
    while (x.PathDepth > 1 && Last(x).ItemNo <= 0) {
      --x.PathDepth;
      s = FetchPage(x, Last(x).PageNo);
    }
    const PageImage& page = SlotPage(s);
    const int i = Last(x).ItemNo;
    if (i > 0 && i <= PageCapacity) {
      key = EntryKey(page.Entry[i]);
      ref = page.Entry[i].RecordRef;
    } else {
      x.PathDepth = 0;
    }
  }
  keyed::Status.AccessOK = x.PathDepth != 0;
  LeaveOp();
}

void ResetKey(KeyIndex& x) { x.PathDepth = 0; }

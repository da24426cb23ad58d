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
  if (!found && child >= 1 && child < x.Pages.RecordCount) {
    // Addresses computed as integers: a prefetch never faults, even past the mapping's end.
    const uintptr_t at = reinterpret_cast<uintptr_t>(in) +
                         (static_cast<uintptr_t>(child) - static_cast<uintptr_t>(n)) * static_cast<uintptr_t>(ps.pageBytes);
    for (int off = 0; off < ps.pageBytes; off += 64) __builtin_prefetch(reinterpret_cast<const void*>(at + static_cast<uintptr_t>(off)));
  }
  const int least = n == x.Root ? 1 : PageMinimum;
  if (FilePageProblem(in, keyLen, x.Pages.RecordCount) != nullptr || in[layout::kOffItemCount] < least) {
    ps.stop = PathSearch::DamagedPage;
    return -1;
  }
  ++x.PathDepth;
  x.Path[x.PathDepth].PageNo = n;
  x.Path[x.PathDepth].ItemNo = hi;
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

void LocateKey(KeyIndex& x, int32_t& ref, std::string& key, bool inPlace) {
  ClipKey(key, x.KeyLength);
  keyed::Status.AccessOK = false;
  x.PathDepth = 0;
  int32_t p = x.Root;
  if (inPlace && p != 0) {
    // Down through the mapping as far as it goes; from a page changed in the buffer (or one the
    // mapping does not hold) on through the buffer.
    PathSearch ps{&x, &key, layout::PageBytes(x.KeyLength), p, PathSearch::Going, 0};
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
  LocateKey(x, ref, key, true);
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
  // Through the buffer: the walk that follows a search goes on from the pages of its path.
  LocateKey(x, ref, key, false);
  if (!keyed::Status.AccessOK) NextKey(x, ref, key);
  LeaveOp();
}

void NextKey(KeyIndex& x, int32_t& ref, std::string& key) {
  EnsureLayer();
  EnterOp("NextKey");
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

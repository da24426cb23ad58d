// The page buffer: 11 slots shared by all open indexes (more for bulk changes, see
// keyed/internal.h), least recently used replacement in constant time over a list of the
// slots, a hash of (owner, page) to find a page, lazy write-back of changed pages, and the
// conversion between a page's file form and the expanded form the slots hold. Searching and
// changing the tree reach pages only through here.
#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "keyed/internal.h"

namespace {

PageSlot& Slot(int s) { return keyed::Buffer.Slots[s]; }

// The file forms of the small pages held, one place per slot; a slot's place costs memory only
// once it is used.
uint8_t slot_copies[kMaxSlots][kCopyBytes];

int Bucket(uint64_t owner, int32_t pageNo) {
  uint64_t h = (owner * 0x9E3779B97F4A7C15ull) ^ (static_cast<uint64_t>(static_cast<uint32_t>(pageNo)) * 0xC2B2AE3D27D4EB4Full);
  return static_cast<int>((h >> 32) & (kHashBuckets - 1));
}

void HashIn(int s) {
  PageSlot& slot = Slot(s);
  int& head = keyed::Buffer.Buckets[Bucket(slot.Owner, slot.PageNo)];
  slot.HashNext = head;
  head = s;
}

void HashOut(int s) {
  PageSlot& slot = Slot(s);
  int* link = &keyed::Buffer.Buckets[Bucket(slot.Owner, slot.PageNo)];
  while (*link != -1 && *link != s) link = &Slot(*link).HashNext;
  if (*link == s) *link = slot.HashNext;
  slot.HashNext = -1;
}

// The slot of this index's page n, or -1.
int Find(uint64_t owner, int32_t n) {
  for (int s = keyed::Buffer.Buckets[Bucket(owner, n)]; s != -1; s = Slot(s).HashNext)
    if (Slot(s).Owner == owner && Slot(s).PageNo == n) return s;
  return -1;
}

// A slot given up: no owner, off its hash chain, clean. Its place in the use order stays.
void Free(int s) {
  PageSlot& slot = Slot(s);
  if (slot.Owner != 0) HashOut(s);
  slot.Owner = 0;
  slot.Handle = nullptr;
  if (slot.Dirty) --keyed::Buffer.DirtySlots;
  slot.Dirty = false;
  slot.Copy = nullptr;
}

void Unlink(int s) {
  PageSlot& slot = Slot(s);
  if (slot.Older != -1) Slot(slot.Older).Newer = slot.Newer; else keyed::Buffer.Oldest = slot.Newer;
  if (slot.Newer != -1) Slot(slot.Newer).Older = slot.Older; else keyed::Buffer.Newest = slot.Older;
  slot.Older = slot.Newer = -1;
}

// Moves s to the most recently used end of the use order.
void TouchSlot(int s) {
  if (keyed::Buffer.Newest == s) return;
  Unlink(s);
  PageSlot& slot = Slot(s);
  slot.Older = keyed::Buffer.Newest;
  slot.Newer = -1;
  if (keyed::Buffer.Newest != -1) Slot(keyed::Buffer.Newest).Newer = s; else keyed::Buffer.Oldest = s;
  keyed::Buffer.Newest = s;
}

// Puts s first in the use order: the next slot to be taken.
void MakeOldest(int s) {
  PageSlot& slot = Slot(s);
  slot.Older = -1;
  slot.Newer = keyed::Buffer.Oldest;
  if (keyed::Buffer.Oldest != -1) Slot(keyed::Buffer.Oldest).Older = s; else keyed::Buffer.Newest = s;
  keyed::Buffer.Oldest = s;
}

// One more block of free slots, put first in the use order; false when the bound is reached or
// the memory cannot be had (the buffer then goes on as it is).
bool Grow() {
  if (keyed::Buffer.SlotCount + kSlotBlock > keyed::Buffer.MaxSlots) return false;
  const int b = (keyed::Buffer.SlotCount - BufferSlots) / kSlotBlock;
  if (keyed::Buffer.Blocks[b] == nullptr) {
    keyed::Buffer.Blocks[b] = static_cast<PageImage*>(std::calloc(kSlotBlock, sizeof(PageImage)));
    if (keyed::Buffer.Blocks[b] == nullptr) return false;
  }
  const int first = keyed::Buffer.SlotCount;
  keyed::Buffer.SlotCount += kSlotBlock;
  for (int s = first + kSlotBlock - 1; s >= first; --s) {
    Slot(s) = PageSlot();
    Slot(s).Page = &keyed::Buffer.Blocks[b][s - first];
    Slot(s).HashNext = -1;
    MakeOldest(s);
  }
  return true;
}

// The slot to hold another page: the least recently used one, unless that one holds a change
// and the buffer can still grow.
int Victim() {
  int s = keyed::Buffer.Oldest;
  if (Slot(s).Dirty && Grow()) s = keyed::Buffer.Oldest;
  return s;
}

// A changed page goes back to its owner's file before its slot is reused.
void WriteBack(int s) {
  PageSlot& slot = Slot(s);
  if (!slot.Dirty) return;
  KeyIndex& owner = *slot.Handle;
  PackPage(*slot.Page, owner.KeyLength, keyed::Buffer.FileForm);
  slot.Dirty = false;
  --keyed::Buffer.DirtySlots;
  PutRec(owner.Pages, slot.PageNo, keyed::Buffer.FileForm);
}

bool LinkInFile(int32_t c, int32_t recordCount) { return c == 0 || (c >= 1 && c < recordCount); }

// The page in file form at from (keyed::Buffer.FileForm or the slot's own copy), page n of x,
// taken into slot s and checked.
void TakePage(KeyIndex& x, int32_t n, int s, const uint8_t* from = keyed::Buffer.FileForm) {
  PageSlot& slot = Slot(s);
  slot.Copy = nullptr;
  UnpackPage(from, x.KeyLength, *slot.Page);
  if (PageProblem(*slot.Page, x.KeyLength, x.Pages.RecordCount) != nullptr) Damaged(x.Pages, n);
  slot.Seen = keyed::Buffer.Epoch;
  const int pageLen = layout::PageBytes(x.KeyLength);
  if (pageLen <= kCopyBytes) {
    slot.Copy = slot_copies[s];
    if (from != slot.Copy) std::memcpy(slot.Copy, from, static_cast<size_t>(pageLen));
  }
}

// Page n of x read from the file into slot s, and checked. A small page is read straight into
// the slot's file form.
void ReadPage(KeyIndex& x, int32_t n, int s) {
  uint8_t* to = layout::PageBytes(x.KeyLength) <= kCopyBytes ? slot_copies[s] : keyed::Buffer.FileForm;
  GetRec(x.Pages, n, to);
  TakePage(x, n, s, to);
}

struct Comparison {
  const uint8_t* copy;
  size_t len;
  bool same;
};

// Whether the file still holds page n as copy shows it, compared where the mapping has it.
bool SameAsFile(KeyIndex& x, int32_t n, const uint8_t* copy) {
  Comparison c{copy, static_cast<size_t>(layout::PageBytes(x.KeyLength)), false};
  auto compare = [](const uint8_t* rec, void* ctx) {
    auto* k = static_cast<Comparison*>(ctx);
    k->same = std::memcmp(k->copy, rec, k->len) == 0;
  };
  return os::rec_peek_with(x.Pages.File, static_cast<uint32_t>(n), compare, &c) && c.same;
}

}  // namespace

void ResetPageBuffer(PageImage* pages) {
  for (int& b : keyed::Buffer.Buckets) b = -1;
  keyed::Buffer.DirtySlots = 0;
  keyed::Buffer.SlotCount = BufferSlots;
  if (keyed::Buffer.MaxSlots < BufferSlots) keyed::Buffer.MaxSlots = kMaxSlots;
  keyed::Buffer.Oldest = keyed::Buffer.Newest = -1;
  for (int s = BufferSlots - 1; s >= 0; --s) {
    Slot(s) = PageSlot();
    Slot(s).Page = &pages[s];
    Slot(s).HashNext = -1;
    Slot(s).Older = Slot(s).Newer = -1;
    MakeOldest(s);
  }
}

PageImage& SlotPage(int slot) { return *keyed::Buffer.Slots[slot].Page; }

void PackPage(const PageImage& p, int keyLen, uint8_t* out) {
  const int entryBytes = layout::EntryBytes(keyLen);
  out[layout::kOffItemCount] = p.ItemCount;
  layout::PutI32(out + layout::kOffFirstChild, p.FirstChild);
  // Leftovers (places beyond ItemCount, bytes after a key) are written as zeros, so that a
  // page's bytes depend only on its entries.
  const int count = p.ItemCount <= PageCapacity ? p.ItemCount : PageCapacity;
  std::memset(out + layout::kPageHead, 0, static_cast<size_t>(PageCapacity * entryBytes));
  for (int i = 1; i <= count; ++i) {
    uint8_t* e = out + layout::EntryOffset(keyLen, i);
    const KeyEntry& k = p.Entry[i];
    layout::PutI32(e + layout::kEntryRecordRef, k.RecordRef);
    layout::PutI32(e + layout::kEntryChild, k.Child);
    const int len = k.Key[0] <= keyLen ? k.Key[0] : keyLen;
    e[layout::kEntryKey] = static_cast<uint8_t>(len);
    std::memcpy(e + layout::kEntryKey + 1, k.Key + 1, static_cast<size_t>(len));
  }
}

// All 20 places are converted; their leftovers mean nothing.
void UnpackPage(const uint8_t* in, int keyLen, PageImage& p) {
  const int entryBytes = layout::EntryBytes(keyLen);
  p.ItemCount = in[layout::kOffItemCount];
  p.FirstChild = layout::GetI32(in + layout::kOffFirstChild);
  for (int i = 1; i <= PageCapacity; ++i) {
    const uint8_t* e = in + layout::EntryOffset(keyLen, i);
    KeyEntry& k = p.Entry[i];
    k.RecordRef = layout::GetI32(e + layout::kEntryRecordRef);
    k.Child = layout::GetI32(e + layout::kEntryChild);
    std::memcpy(k.Key, e + layout::kEntryKey, static_cast<size_t>(entryBytes - layout::kEntryKey));
  }
}

const char* PageProblem(const PageImage& p, int keyLen, int32_t recordCount) {
  if (p.ItemCount > PageCapacity) return "more than 20 entries";
  if (!LinkInFile(p.FirstChild, recordCount)) return "a child outside the file";
  const bool leaf = p.FirstChild == 0;
  for (int i = 1; i <= p.ItemCount; ++i) {
    const KeyEntry& e = p.Entry[i];
    if (e.Key[0] > keyLen) return "a key longer than the key length";
    if (!LinkInFile(e.Child, recordCount)) return "a child outside the file";
    if ((e.Child == 0) != leaf) return "leaf and inner links mixed";
  }
  return nullptr;
}

const char* FilePageProblem(const uint8_t* in, int keyLen, int32_t recordCount) {
  const int count = in[layout::kOffItemCount];
  if (count > PageCapacity) return "more than 20 entries";
  const int32_t first = layout::GetI32(in + layout::kOffFirstChild);
  if (!LinkInFile(first, recordCount)) return "a child outside the file";
  const bool leaf = first == 0;
  // Every entry of every page on a look-up's path is looked at: first in one pass that asks of
  // each entry only whether it is sound (a leaf's children all 0, an inner page's all inside the
  // file), and only a page that fails it again, to name the problem.
  const int entryBytes = layout::EntryBytes(keyLen);
  const uint8_t* e = in + layout::EntryOffset(keyLen, 1);
  bool sound = recordCount >= 1;
  const uint32_t inner = static_cast<uint32_t>(recordCount) - 1;  // an inner child is 1 .. inner
  if (leaf)
    for (int i = 0; i < count && sound; ++i, e += entryBytes)
      sound = e[layout::kEntryKey] <= keyLen && layout::GetI32(e + layout::kEntryChild) == 0;
  else
    for (int i = 0; i < count && sound; ++i, e += entryBytes)
      sound = e[layout::kEntryKey] <= keyLen &&
              static_cast<uint32_t>(layout::GetI32(e + layout::kEntryChild)) - 1 < inner;
  if (sound) return nullptr;
  for (int i = 1; i <= count; ++i) {
    e = in + layout::EntryOffset(keyLen, i);
    if (e[layout::kEntryKey] > keyLen) return "a key longer than the key length";
    const int32_t child = layout::GetI32(e + layout::kEntryChild);
    if (!LinkInFile(child, recordCount)) return "a child outside the file";
    if ((child == 0) != leaf) return "leaf and inner links mixed";
  }
  return nullptr;
}

bool PageChangedInBuffer(const KeyIndex& x, int32_t n) {
  if (keyed::Buffer.DirtySlots == 0) return false;
  const int s = Find(x.Owner, n);
  return s != -1 && Slot(s).Dirty;
}

int FetchPage(KeyIndex& x, int32_t n) {
  EnsureLayer();
  assert(PageBufferIsSound());
  int s = Find(x.Owner, n);
  if (s != -1) {
    PageSlot& slot = Slot(s);
    // A clean page from an earlier operation is checked against the file (through its mapping,
    // without a system call), so that it shows any change another program made to it.
    if (!slot.Dirty && slot.Seen != keyed::Buffer.Epoch) {
      if (slot.Copy != nullptr && SameAsFile(x, n, slot.Copy)) {
        slot.Seen = keyed::Buffer.Epoch;
      } else if (os::rec_peek(x.Pages.File, static_cast<uint32_t>(n), keyed::Buffer.FileForm)) {
        TakePage(x, n, s);
      } else {
        Free(s);
        ReadPage(x, n, s);
        slot.Owner = x.Owner;
        slot.Handle = &x;
        slot.PageNo = n;
        HashIn(s);
      }
    }
    TouchSlot(s);
    return s;
  }
  if (n < 1 || n >= x.Pages.RecordCount) Damaged(x.Pages, n);
  s = Victim();
  WriteBack(s);
  Free(s);
  PageSlot& slot = Slot(s);
  ReadPage(x, n, s);
  slot.Owner = x.Owner;
  slot.Handle = &x;
  slot.PageNo = n;
  slot.Dirty = false;
  HashIn(s);
  TouchSlot(s);
  assert(PageBufferIsSound());
  return s;
}

int AllocPage(KeyIndex& x, int32_t& n) {
  EnsureLayer();
  assert(PageBufferIsSound());
  const int s = Victim();
  WriteBack(s);
  Free(s);
  PageSlot& slot = Slot(s);
  AllocRecord(x.Pages, n, x.Root);
  // A page taken from the free chain that this index still holds in a slot is a live page on
  // the chain: using it would hold one page twice.
  if (Find(x.Owner, n) != -1) Damaged(x.Pages, n);
  // The caller fills in what it uses; the rest starts as zeros, not as another page's bytes.
  std::memset(static_cast<void*>(slot.Page), 0, sizeof(PageImage));
  slot.Owner = x.Owner;
  slot.Handle = &x;
  slot.PageNo = n;
  slot.Dirty = false;
  slot.Seen = keyed::Buffer.Epoch;
  HashIn(s);
  TouchSlot(s);
  assert(PageBufferIsSound());
  return s;
}

void ReleasePage(int s) {
  PageSlot& slot = Slot(s);
  DeleteRec(slot.Handle->Pages, slot.PageNo);
  Free(s);
  assert(PageBufferIsSound());
}

void MarkDirty(int s) {
  if (!Slot(s).Dirty) ++keyed::Buffer.DirtySlots;
  Slot(s).Dirty = true;
}

// The changed pages go out in page order, each run of consecutive pages in one write.
void FlushPages(KeyIndex& x) {
  EnsureLayer();
  assert(PageBufferIsSound());
  std::vector<int> dirty;
  for (int s = 0; s < keyed::Buffer.SlotCount; ++s) {
    PageSlot& slot = Slot(s);
    if (slot.Owner != x.Owner) continue;
    if (slot.Dirty)
      dirty.push_back(s);
    else
      Free(s);
  }
  std::sort(dirty.begin(), dirty.end(), [](int a, int b) { return Slot(a).PageNo < Slot(b).PageNo; });
  const size_t pageLen = static_cast<size_t>(layout::PageBytes(x.KeyLength));
  constexpr size_t kRunPages = 64;
  std::vector<uint8_t> run;
  for (size_t i = 0; i < dirty.size();) {
    size_t j = i + 1;
    while (j < dirty.size() && j - i < kRunPages && Slot(dirty[j]).PageNo == Slot(dirty[j - 1]).PageNo + 1) ++j;
    run.resize((j - i) * pageLen);
    for (size_t k = i; k < j; ++k) PackPage(*Slot(dirty[k]).Page, x.KeyLength, run.data() + (k - i) * pageLen);
    const int32_t first = Slot(dirty[i]).PageNo;
    for (size_t k = i; k < j; ++k) Free(dirty[k]);
    PutRecs(x.Pages, first, static_cast<int32_t>(j - i), run.data());
    i = j;
  }
  x.Pages.RootRec = x.Root;
}

void DropPages(uint64_t owner) {
  if (keyed::Buffer.Slots == nullptr) return;
  for (int s = 0; s < keyed::Buffer.SlotCount; ++s)
    if (Slot(s).Owner == owner) Free(s);
}

void RehomePages(uint64_t owner, KeyIndex* h) {
  if (keyed::Buffer.Slots == nullptr) return;
  for (int s = 0; s < keyed::Buffer.SlotCount; ++s)
    if (Slot(s).Owner == owner) Slot(s).Handle = h;
}

bool PeekPage(KeyIndex& x, int32_t n, PageImage& p, int64_t diskRecords) {
  if (n < 1 || n >= x.Pages.RecordCount) return false;
  EnsureLayer();
  const int s = Find(x.Owner, n);
  if (s != -1) {
    p = *Slot(s).Page;
    return true;
  }
  // A page never written yet (appended but still only in the buffer of another owner) reads
  // as past the end of the file.
  if (diskRecords < 0) {
    uint32_t records = 0;
    if (os::rec_size(x.Pages.File, records) != 0) return false;
    diskRecords = records;
  }
  if (n >= diskRecords) return false;
  static uint8_t raw[layout::PageBytes(MaxKeyLen)];
  if (os::rec_read_at(x.Pages.File, static_cast<uint32_t>(n), raw) != 0) return false;
  UnpackPage(raw, x.KeyLength, p);
  return true;
}

bool PageBufferIsSound() {
  if (keyed::Buffer.Slots == nullptr) return true;
  std::vector<bool> seen(static_cast<size_t>(keyed::Buffer.SlotCount));
  int listed = 0;
  int older = -1;
  for (int s = keyed::Buffer.Oldest; s != -1; s = Slot(s).Newer) {
    if (s < 0 || s >= keyed::Buffer.SlotCount || seen[static_cast<size_t>(s)] || Slot(s).Older != older) return false;
    seen[static_cast<size_t>(s)] = true;
    older = s;
    ++listed;
  }
  if (listed != keyed::Buffer.SlotCount || keyed::Buffer.Newest != older) return false;
  int hashed = 0;
  for (int b = 0; b < kHashBuckets; ++b)
    for (int s = keyed::Buffer.Buckets[b]; s != -1; s = Slot(s).HashNext) {
      if (Slot(s).Owner == 0 || Bucket(Slot(s).Owner, Slot(s).PageNo) != b || ++hashed > keyed::Buffer.SlotCount) return false;
    }
  int owned = 0, dirty = 0;
  for (int s = 0; s < keyed::Buffer.SlotCount; ++s) {
    const PageSlot& a = Slot(s);
    if (a.Owner == 0) {
      if (a.Dirty) return false;
      continue;
    }
    ++owned;
    dirty += a.Dirty ? 1 : 0;
    if (a.Handle == nullptr || a.Handle->Owner != a.Owner) return false;
    if (Find(a.Owner, a.PageNo) != s) return false;
  }
  return owned == hashed && dirty == keyed::Buffer.DirtySlots;
}

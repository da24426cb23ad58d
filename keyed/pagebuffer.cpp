// The page buffer: 11 slots shared by all open indexes, least recently used replacement, lazy
// write-back of changed pages, and the conversion between a page's file form and the expanded
// form the slots hold. Searching and changing the tree reach pages only through here.
#include <cassert>
#include <cstring>

#include "keyed/internal.h"

namespace {

PageSlot& Slot(int s) { return keyed::Buffer.Slots[s]; }

// Moves s to the most recently used end of the use order.
void TouchSlot(int s) {
  int j = BufferSlots - 1;
  for (int i = 0; i < BufferSlots; ++i)
    if (keyed::Buffer.UseOrder[i] == s) {
      j = i;
      break;
    }
  for (int i = j; i < BufferSlots - 1; ++i) keyed::Buffer.UseOrder[i] = keyed::Buffer.UseOrder[i + 1];
  keyed::Buffer.UseOrder[BufferSlots - 1] = s;
}

// A changed page goes back to its owner's file before its slot is reused.
void WriteBack(int s) {
  PageSlot& slot = Slot(s);
  if (!slot.Dirty) return;
  KeyIndex& owner = *slot.Handle;
  PackPage(slot.Page, owner.KeyLength, keyed::Buffer.FileForm);
  slot.Dirty = false;
  PutRec(owner.Pages, slot.PageNo, keyed::Buffer.FileForm);
}

bool LinkInFile(int32_t c, int32_t recordCount) { return c == 0 || (c >= 1 && c < recordCount); }

}  // namespace

PageImage& SlotPage(int slot) { return keyed::Buffer.Slots[slot].Page; }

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

int FetchPage(KeyIndex& x, int32_t n) {
  EnsureLayer();
  assert(PageBufferIsSound());
  for (int s = 0; s < BufferSlots; ++s)
    if (Slot(s).Owner == x.Owner && Slot(s).PageNo == n) {
      TouchSlot(s);
      return s;
    }
  if (n < 1 || n >= x.Pages.RecordCount) Damaged(x.Pages, n);
  const int s = keyed::Buffer.UseOrder[0];
  WriteBack(s);
  PageSlot& slot = Slot(s);
  slot.Owner = 0;
  GetRec(x.Pages, n, keyed::Buffer.FileForm);
  UnpackPage(keyed::Buffer.FileForm, x.KeyLength, slot.Page);
  if (PageProblem(slot.Page, x.KeyLength, x.Pages.RecordCount) != nullptr) Damaged(x.Pages, n);
  slot.Owner = x.Owner;
  slot.Handle = &x;
  slot.PageNo = n;
  slot.Dirty = false;
  TouchSlot(s);
  assert(PageBufferIsSound());
  return s;
}

int AllocPage(KeyIndex& x, int32_t& n) {
  EnsureLayer();
  assert(PageBufferIsSound());
  const int s = keyed::Buffer.UseOrder[0];
  WriteBack(s);
  PageSlot& slot = Slot(s);
  slot.Owner = 0;
  AllocRecord(x.Pages, n);
  // A page taken from the free chain that this index still holds in a slot is a live page on
  // the chain: using it would hold one page twice.
  for (int t = 0; t < BufferSlots; ++t)
    if (Slot(t).Owner == x.Owner && Slot(t).PageNo == n) Damaged(x.Pages, n);
  // The caller fills in what it uses; the rest starts as zeros, not as another page's bytes.
  std::memset(&slot.Page, 0, sizeof slot.Page);
  slot.Owner = x.Owner;
  slot.Handle = &x;
  slot.PageNo = n;
  slot.Dirty = false;
  TouchSlot(s);
  assert(PageBufferIsSound());
  return s;
}

void ReleasePage(int s) {
  PageSlot& slot = Slot(s);
  DeleteRec(slot.Handle->Pages, slot.PageNo);
  slot.Owner = 0;
  slot.Handle = nullptr;
  slot.Dirty = false;
  assert(PageBufferIsSound());
}

void MarkDirty(int s) { Slot(s).Dirty = true; }

void FlushPages(KeyIndex& x) {
  EnsureLayer();
  assert(PageBufferIsSound());
  for (int s = 0; s < BufferSlots; ++s) {
    PageSlot& slot = Slot(s);
    if (slot.Owner != x.Owner) continue;
    slot.Owner = 0;
    if (slot.Dirty) {
      PackPage(slot.Page, x.KeyLength, keyed::Buffer.FileForm);
      slot.Dirty = false;
      PutRec(x.Pages, slot.PageNo, keyed::Buffer.FileForm);
    }
    slot.Handle = nullptr;
  }
  x.Pages.RootRec = x.Root;
}

void DropPages(uint64_t owner) {
  if (keyed::Buffer.Slots == nullptr) return;
  for (int s = 0; s < BufferSlots; ++s)
    if (Slot(s).Owner == owner) {
      Slot(s).Owner = 0;
      Slot(s).Handle = nullptr;
      Slot(s).Dirty = false;
    }
}

void RehomePages(uint64_t owner, KeyIndex* h) {
  if (keyed::Buffer.Slots == nullptr) return;
  for (int s = 0; s < BufferSlots; ++s)
    if (Slot(s).Owner == owner) Slot(s).Handle = h;
}

bool PeekPage(KeyIndex& x, int32_t n, PageImage& p, int64_t diskRecords) {
  if (n < 1 || n >= x.Pages.RecordCount) return false;
  EnsureLayer();
  for (int s = 0; s < BufferSlots; ++s)
    if (Slot(s).Owner == x.Owner && Slot(s).PageNo == n) {
      p = Slot(s).Page;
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
  bool seen[BufferSlots] = {};
  for (int i = 0; i < BufferSlots; ++i) {
    const int s = keyed::Buffer.UseOrder[i];
    if (s < 0 || s >= BufferSlots || seen[s]) return false;
    seen[s] = true;
  }
  for (int s = 0; s < BufferSlots; ++s) {
    const PageSlot& a = Slot(s);
    if (a.Owner == 0) {
      if (a.Dirty) return false;
      continue;
    }
    if (a.Handle == nullptr || a.Handle->Owner != a.Owner) return false;
    for (int t = s + 1; t < BufferSlots; ++t)
      if (Slot(t).Owner == a.Owner && Slot(t).PageNo == a.PageNo) return false;
  }
  return true;
}

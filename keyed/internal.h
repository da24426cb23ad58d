// Internal state and steps of the keyed record files layer, shared by its source files: the
// process-wide state structs (status, error reporting, work record, page buffer), the expanded
// page, and the steps the public operations are built from. Not for callers of the layer.
#pragma once

#include <cstdint>
#include <string>

#include "keyed/keyed.h"
#include "keyed/layout.h"

// ---- Process-wide state, one struct per owner --------------------------------------------

struct KeyedStatus {
  bool AccessOK;        // result of the last operation that reports one
  int16_t AccessError;  // 0, or the code of the last failure
};
namespace keyed {
extern KeyedStatus Status;
}  // namespace keyed
void ResetStatus();

// An operation's name is kept as the layer's own literal where it is one (most operations of a
// session are, and copying the name at every entry cost more than a look-up's search of a
// page), else as a copy of the caller's name.
struct ErrorState {
  std::string CalledOpName;  // operation entered at depth 1 (at most 40 characters)
  std::string FailedOpName;  // operation most recently entered at depth >= 2; never cleared
  const char* CalledOpLiteral;  // the layer's own name instead of CalledOpName, or nullptr
  const char* FailedOpLiteral;  // likewise for FailedOpName
  uint8_t OpDepth;           // operations in progress, 0 outside the layer
  FatalProc FatalHook;       // called at the end of the fatal path; none at start
  bool InFatalHook;          // true while FatalHook runs
};
namespace keyed {
extern ErrorState Errors;
}  // namespace keyed
void ResetErrors();
// The names the report gives (at most 40 characters).
std::string CalledOp();
std::string FailedOp();

// A page in expanded form: each entry has room for a 255-character key whatever the key
// length. Entries are numbered 1..20 as in the file; Entry[0] is unused, Entry[21] is scratch.
struct KeyEntry {
  int32_t RecordRef;
  int32_t Child;
  uint8_t Key[MaxKeyLen + 1];  // Key[0] is the length
};
struct PageImage {
  uint8_t ItemCount;
  int32_t FirstChild;
  KeyEntry Entry[PageCapacity + 2];
};

// One buffer slot. Owner 0 = free. The pages live apart from the slots, so that a slot never
// used costs no memory.
struct PageSlot {
  PageImage* Page;
  uint64_t Owner;     // KeyIndex::Owner of the handle it was fetched through
  KeyIndex* Handle;   // that handle object (kept current when a handle moves)
  int32_t PageNo;
  bool Dirty;
  uint32_t Seen;      // the operation (Buffer.Epoch) in which a clean page was last read
  uint8_t* Copy;      // a small page's file form as last read (kCopyBytes), or nullptr
  int Older, Newer;   // neighbours in the use order (-1 at either end)
  int HashNext;       // next slot of its hash chain, -1 at the end
};

// The page buffer starts with 11 slots (taken at start-up) and grows, in blocks of
// kSlotBlock slots up to MaxSlots (about 4 MiB), only when the least recently used slot holds a
// changed page: reading work (a log-in, a look-up, a walk) never grows it, while bulk changes
// keep their changed pages until a flush instead of writing one back at every eviction. So
// what is on disk between two flushes of an index may differ from a buffer of 11 slots; at
// every FlushIndex and CloseIndex the file is the same, and nothing reads an index file while
// the program that changes it has changes unflushed (usermaint works on a copy and renames it).
// What an administrator gets for it: bulk changes (menuctl users import) write each changed page
// once instead of at every eviction, while a session keeps the 11 slots it needs.
//
// A clean page held across operations is checked against the file (its mapping) the first time
// an operation uses it, and read again when it differs, so that it shows what another program
// may have written meanwhile.
//
// Page buffer invariants (PageBufferIsSound checks them):
//   1. each slot is free or owned by one handle and page, and no (owner, page) pair occurs twice;
//      every owned slot is on the hash chain of its pair, and no free slot is on any;
//   2. the use order (Oldest .. Newest through Newer) holds every slot once, least recently
//      used first;
//   3. a free slot is never dirty, and DirtySlots counts the dirty ones.
constexpr int kSlotBlock = 64;
constexpr int kCopyBytes = 512;  // file forms kept for the check against the file: key length <= 16
constexpr int kHashBuckets = 1024;  // a power of two above the most slots there can be
struct PageBufferState {
  PageSlot* Slots;        // kMaxSlots slots (nullptr until the layer is set up)
  PageImage* Blocks[16];  // the pages of the blocks the buffer grew by, kept once taken
  int SlotCount;          // slots in use as buffer slots now
  int MaxSlots;           // bound of SlotCount (BufferSlots: the buffer never grows)
  int Oldest, Newest;     // ends of the use order
  int Buckets[kHashBuckets];  // first slot of each hash chain, -1 when none
  uint32_t Epoch;         // counts the operations called from outside the layer
  uint8_t* FileForm;      // one page in file form, on its way to or from the file
  uint8_t* WorkRecord;    // MaxDataRecSize bytes: header I/O and free-chain links
  uint64_t NextOwner;     // next handle identity to hand out (never reset, never 0)
  bool DenyMemory;        // tests: InitPageBuffer finds no memory
  int DirtySlots;         // slots holding a changed page (a look-up with none asks no slot)
};
// The bound of the grown buffer: as many slots as fit in 4 MiB.
constexpr int kSlotCost = static_cast<int>(sizeof(PageSlot) + sizeof(PageImage));
constexpr int kMaxSlots = BufferSlots + (4 * 1024 * 1024 - BufferSlots * kSlotCost) / (kSlotBlock * kSlotCost) * kSlotBlock;
static_assert(kMaxSlots <= BufferSlots + 16 * kSlotBlock, "blocks");
static_assert(kMaxSlots < kHashBuckets, "buckets");
namespace keyed {
extern PageBufferState Buffer;
}  // namespace keyed

// Makes sure InitPageBuffer has run (the layer's state exists); inline, since every operation
// asks it first.
void SetUpLayer();
inline void EnsureLayer() {
  if (keyed::Buffer.Slots == nullptr) SetUpLayer();
}
// The buffer in its start state: the 11 slots free, the use order 1..11, no hash chain.
void ResetPageBuffer(PageImage* pages);
uint64_t NewOwner();

// ---- Steps shared by the operations ------------------------------------------------------

void ReadHeader(RecordFile& f);
void WriteHeader(RecordFile& f);
// The head of the free chain (the whole chain walked first, once per open: root, the index's
// root page now, must not be on it) or a new record at the end.
void AllocRecord(RecordFile& f, int32_t& r, int32_t root = 0);
void CheckIO(RecordFile& f, int32_t r);
// PutRec of count records in a row from buf (first, first + 1, ...), in as few writes as the
// system allows; a failure names the record that was not written.
void PutRecs(RecordFile& f, int32_t first, int32_t count, const void* buf);
// A file whose contents break the layout: fatal 1006 (index) or 1007 (data) naming record r.
[[noreturn]] void Damaged(RecordFile& f, int32_t r);
// The common part of OpenFile / OpenFileRead.
void OpenRecords(RecordFile& f, const std::string& name, uint16_t recLen, bool readOnly);
std::string CutName(const std::string& name);
// Header fields of a file just opened, checked against the file (the free chain is not walked).
void CheckOpenedFile(RecordFile& f);
// Walks the whole free chain: fatal damage unless it is sound; ChainSound after.
void CheckFreeChain(RecordFile& f, int32_t root);

// ---- Appends gathered into runs (gather.cpp) ----------------------------------------------

// Whether AddRec may gather records of f's length.
bool CanGather(const RecordFile& f);
// Record r, appended at the end of f, taken into the run (the run before written first when r
// does not follow it); a write refused at once is fatal here, as PutRec's.
void GatherRecord(RecordFile& f, int32_t r, const void* buf);
// The run written now (a failure fatal, naming its file and record); of f only: when it is f's.
void WriteGathered();
void WriteGatheredOf(const RecordFile& f);
// The fatal path: the run written, a failure ignored; likewise before its descriptor is closed
// (os::rec_close's hook).
void WriteGatheredBeforeEnd();
void WriteGatheredBeforeClose(int fd);
// The run forgotten, unwritten (a fresh start of the layer).
void DropGathered();

// ---- Page buffer -------------------------------------------------------------------------

PageImage& SlotPage(int slot);
int FetchPage(KeyIndex& x, int32_t n);
int AllocPage(KeyIndex& x, int32_t& n);
void ReleasePage(int slot);
void MarkDirty(int slot);
void FlushPages(KeyIndex& x);
// The handle object with this identity ends: its slots become free, changes unwritten.
void DropPages(uint64_t owner);
// The handle with this identity now lives at h.
void RehomePages(uint64_t owner, KeyIndex* h);
void PackPage(const PageImage& p, int keyLen, uint8_t* out);
void UnpackPage(const uint8_t* in, int keyLen, PageImage& p);
// Why a page read from the file cannot be used, or nullptr: an ItemCount above 20, a key
// longer than the key length, a child outside the file, leaf and inner links mixed.
const char* PageProblem(const PageImage& p, int keyLen, int32_t recordCount);
// The same checks on a page in file form, as the file (its mapping) holds it.
const char* FilePageProblem(const uint8_t* in, int keyLen, int32_t recordCount);
// Whether the buffer holds page n of x changed and not yet written (the file's copy is then old).
bool PageChangedInBuffer(const KeyIndex& x, int32_t n);
// The page as the handle sees it now (buffered copy, else the file's) without touching the
// buffer or validating it; false when n is outside the file. For the checker.
// diskRecords: the file's size in records, when the caller knows it (-1: look it up).
bool PeekPage(KeyIndex& x, int32_t n, PageImage& p, int64_t diskRecords = -1);

// ---- Keys --------------------------------------------------------------------------------

inline int32_t ChildOf(const PageImage& p, int j) { return j == 0 ? p.FirstChild : p.Entry[j].Child; }
inline void SetChild(PageImage& p, int j, int32_t c) {
  if (j == 0)
    p.FirstChild = c;
  else
    p.Entry[j].Child = c;
}
void ClipKey(std::string& key, int keyLen);
// Unsigned bytes over the common length, then the shorter first; equal keys with duplicates
// by data reference.
int CompareKeys(const uint8_t* a, int aLen, const uint8_t* b, int bLen, int32_t refA, int32_t refB,
                bool duplicates);
inline int CompareWithEntry(const std::string& key, int32_t ref, const KeyEntry& e, bool dups) {
  return CompareKeys(reinterpret_cast<const uint8_t*>(key.data()), static_cast<int>(key.size()),
                     e.Key + 1, e.Key[0], ref, e.RecordRef, dups);
}
inline std::string EntryKey(const KeyEntry& e) {
  return std::string(reinterpret_cast<const char*>(e.Key + 1), e.Key[0]);
}
void SetEntryKey(KeyEntry& e, const std::string& key);
// Binary search of a page: lo, hi, k as the search leaves them; true when found (lo - hi > 1).
bool SearchPage(const PageImage& p, const std::string& key, int32_t ref, bool dups, int& hi, int& k);
// A page reached by descending from its parent: damaged unless it holds 10..20 entries.
void CheckChildPage(KeyIndex& x, int32_t n, const PageImage& p);
// The search from the root: pages not changed in the buffer are searched where the file's
// mapping holds them, without a slot, the others through the buffer. walkAfter: a walk follows
// (SearchKey), and the data records it reads next are asked for.
void LocateKey(KeyIndex& x, int32_t& ref, std::string& key, bool walkAfter);

// ---- Read-ahead of a walk ------------------------------------------------------------------

// The data file a walk reads: GetRec of the record that the last step or search delivered
// notes its file, and the next steps ask for the records they will deliver in it (search.cpp).
struct AskedLeaf {
  uint64_t Owner;    // the index
  int32_t Page;      // the leaf
  int32_t Frontier;  // the records of its entries up to this one were asked for
};
struct ReadAheadState {
  int32_t Delivered;  // the data reference last delivered, 0 none
  os::RecPlace Data;  // the file that read it
  int DataFd;         // its descriptor
  bool Renote;        // the walk entered another leaf since Data was noted
  AskedLeaf Current;  // the leaf the walk is in
  AskedLeaf Next;     // the leaf after it, once asked for from its end
  uint64_t CrossedOwner;  // the leaf from whose end the next one was asked for
  int32_t CrossedFrom;
  int Steps;  // entries delivered in leaves since the last search (counted up to a few)
};
// In a data file smaller than this a search and the end of a leaf ask for no records ahead
// (search.cpp): the few steps after a search find them in the processor's caches.
constexpr size_t kAskedFileBytes = size_t{4} << 20;
namespace keyed {
extern ReadAheadState Ahead;
}  // namespace keyed

// Index files: MakeIndex, OpenIndex, CloseIndex, FlushIndex, and the KeyIndex handle's identity
// for the page buffer (a copy is another owner; a move keeps the owner; an ending handle's
// pages leave the buffer with it).
#include "keyed/internal.h"

namespace {

// Owner is left out on purpose: each caller decides whether the target keeps, takes over or renews
// its identity in the page buffer.
void CopyFields(KeyIndex& to, const KeyIndex& from) {
  to.Pages = from.Pages;
  to.Duplicates = from.Duplicates;
  to.KeyLength = from.KeyLength;
  to.Root = from.Root;
  to.PathDepth = from.PathDepth;
  for (int i = 0; i <= PathLevels; ++i) to.Path[i] = from.Path[i];
}

// Every field zero; pages buffered under this handle for an earlier file are let go.
void ClearIndex(KeyIndex& x) {
  // Dropped pages are not written, so changes still buffered under this handle must be flushed
  // before it is used for another file.
  DropPages(x.Owner);
  CopyFields(x, KeyIndex());
  x.Pages.FreeHead = 0;
}

uint16_t PageLength(uint8_t keyLen) { return static_cast<uint16_t>(layout::PageBytes(keyLen)); }

void OpenIndexAs(KeyIndex& x, const std::string& name, uint8_t keyLen, uint8_t duplicates,
                 bool readOnly) {
  EnsureLayer();
  EnterOp("OpenIndex");
  ClearIndex(x);
  x.Pages.IsIndex = true;
  OpenRecords(x.Pages, name, PageLength(keyLen), readOnly);
  x.Pages.IsIndex = true;
  if (keyed::Status.AccessOK) {
    // The page size follows from the key length alone, so a file made with a key length that gives
    // another page size is refused here.
    if (PageLength(keyLen) != x.Pages.RecordLength) {
      keyed::Status.AccessError = ErrPageSize;
      CheckIO(x.Pages, 0);
    }
    CheckOpenedFile(x.Pages);
    x.Duplicates = duplicates != 0;
    x.KeyLength = keyLen;
    x.Root = x.Pages.RootRec;
    x.PathDepth = 0;
  }
  LeaveOp();
}

}  // namespace

KeyIndex::KeyIndex() : Owner(NewOwner()) {}

// Slots are found by owner and page, so the copy starts with none and does not see changes the
// other handle has yet to flush.
KeyIndex::KeyIndex(const KeyIndex& other) : Owner(NewOwner()) { CopyFields(*this, other); }

KeyIndex::KeyIndex(KeyIndex&& other) noexcept : Owner(other.Owner) {
  CopyFields(*this, other);
  RehomePages(Owner, this);
  // Without a new identity here, the destructor of the moved-from handle would drop the pages that
  // now belong to this one.
  other.Owner = NewOwner();
}

KeyIndex& KeyIndex::operator=(const KeyIndex& other) {
  if (this != &other) {
    // This must come before the new Owner is set, since the old slots can be found only by the old
    // identity.
    DropPages(Owner);
    Owner = NewOwner();
    CopyFields(*this, other);
  }
  return *this;
}

KeyIndex& KeyIndex::operator=(KeyIndex&& other) noexcept {
  if (this != &other) {
    DropPages(Owner);
    Owner = other.Owner;
    CopyFields(*this, other);
    RehomePages(Owner, this);
    other.Owner = NewOwner();
  }
  return *this;
}

KeyIndex::~KeyIndex() { DropPages(Owner); }

void MakeIndex(KeyIndex& x, const std::string& name, uint8_t keyLen, uint8_t duplicates) {
  EnsureLayer();
  EnterOp("MakeIndex");
  WriteGathered();
  ClearIndex(x);
  x.Pages.IsIndex = true;
  x.Pages.Name = CutName(name);
  keyed::Status.AccessError = static_cast<int16_t>(os::rec_create(x.Pages.File, name, PageLength(keyLen)));
  if (keyed::Status.AccessError != 0) x.Pages.File = os::RecFile();
  CheckIO(x.Pages, 0);
  os::rec_map(x.Pages.File);
  x.Pages.FreeHead = -1;
  // A new file has no free records, so there is no chain to walk.
  x.Pages.ChainSound = true;
  x.Pages.RecordLength = static_cast<int16_t>(PageLength(keyLen));
  WriteHeader(x.Pages);
  // Record 0 is the header. Root stays 0, which InsertKey takes as an empty tree, and the first
  // AddKey then allocates the root page.
  x.Pages.RecordCount = 1;
  keyed::Status.AccessOK = true;
  x.Duplicates = duplicates != 0;
  x.KeyLength = keyLen;
  LeaveOp();
}

void OpenIndex(KeyIndex& x, const std::string& name, uint8_t keyLen, uint8_t duplicates) {
  OpenIndexAs(x, name, keyLen, duplicates, false);
}

void OpenIndexRead(KeyIndex& x, const std::string& name, uint8_t keyLen, uint8_t duplicates) {
  OpenIndexAs(x, name, keyLen, duplicates, true);
}

void CloseIndex(KeyIndex& x) {
  EnsureLayer();
  EnterOp("CloseIndex");
  // Changed pages go out while the file is still open.
  FlushPages(x);
  CloseFile(x.Pages);
  LeaveOp();
}

void FlushIndex(KeyIndex& x) {
  EnsureLayer();
  EnterOp("FlushIndex");
  FlushPages(x);
  FlushFile(x.Pages);
  LeaveOp();
}

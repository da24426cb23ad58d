// The layer's process-wide state (status, error reporting state, page buffer and work record)
// and the start-up step that sets it up. The fatal path itself lives in fatal.cpp.

#include <cstdlib>
#include <cstring>
#include <new>

#include "keyed/internal.h"
#include "os/os.h"

namespace keyed {
KeyedStatus Status = {true, 0};
ErrorState Errors = {std::string(), std::string(), nullptr, nullptr, 0, nullptr, false};
PageBufferState Buffer = {nullptr, {}, 0, 0, -1, -1, {}, 0, nullptr, nullptr, 1, false, 0};
ReadAheadState Ahead = {0, os::RecPlace(), -1, true, {0, 0, 0}, {0, 0, 0}, 0, 0, 0};
}  // namespace keyed

bool& AccessOK = keyed::Status.AccessOK;
int16_t& AccessError = keyed::Status.AccessError;
FatalProc& FatalHook = keyed::Errors.FatalHook;
bool& InFatalHook = keyed::Errors.InFatalHook;

namespace {

// 11 slots, the file-form page and the work record, in one block taken once.
constexpr size_t kSlotBytes = sizeof(PageImage) * BufferSlots;
PageSlot slot_table[kMaxSlots];
constexpr size_t kFileFormBytes = layout::PageBytes(MaxKeyLen);
constexpr size_t kLayerBytes = kSlotBytes + kFileFormBytes + MaxDataRecSize;

void* layer_block = nullptr;
bool block_fresh = false;  // just taken: zero pages, none of them touched yet

}  // namespace

void ResetStatus() {
  keyed::Status.AccessOK = true;
  keyed::Status.AccessError = 0;
}

void ResetErrors() {
  keyed::Errors.CalledOpName.clear();
  keyed::Errors.FailedOpName.clear();
  keyed::Errors.CalledOpLiteral = nullptr;
  keyed::Errors.FailedOpLiteral = nullptr;
  keyed::Errors.OpDepth = 0;
  keyed::Errors.FatalHook = nullptr;
  keyed::Errors.InFatalHook = false;
}

namespace {

// Takes the layer's memory (once; kept to the end) and starts the buffer with every slot free
// and zero-filled and the use order 1..11. Shortage is fatal 1005 before any file operation.
void SetUpBuffer() {
  os::set_rec_close_hook(WriteGatheredBeforeClose);
  if (layer_block == nullptr && !keyed::Buffer.DenyMemory) {
    // Pages of their own, which cost memory only once touched (the heap may hand out pages
    // already touched, and calloc then clears them all).
    layer_block = os::try_get_mem(kLayerBytes);
    block_fresh = true;
  }
  if (layer_block == nullptr || keyed::Buffer.DenyMemory) {
    keyed::Buffer.Slots = nullptr;
    keyed::Status.AccessError = ErrNoMemory;
    FatalError(std::string(), 0);
  }
  // Zero pages of a fresh block are left untouched, so that a slot costs memory only once it
  // holds a page (a log-in touches four of the eleven).
  if (!block_fresh) std::memset(static_cast<uint8_t*>(layer_block) + kSlotBytes, 0, kLayerBytes - kSlotBytes);
  block_fresh = false;
  auto* bytes = static_cast<uint8_t*>(layer_block);
  keyed::Buffer.Slots = slot_table;
  keyed::Buffer.FileForm = bytes + kSlotBytes;
  keyed::Buffer.WorkRecord = bytes + kSlotBytes + kFileFormBytes;
  ResetPageBuffer(reinterpret_cast<PageImage*>(bytes));
}

}  // namespace

void InitPageBuffer() {
  DropGathered();
  ResetStatus();
  ResetErrors();
  SetUpBuffer();
}

// A program that never ran InitPageBuffer gets the buffer at its first operation. The status
// and error state already hold their start values then, and a FatalHook the program set
// before that operation must survive, so only the buffer is set up here.
void SetUpLayer() { SetUpBuffer(); }

uint64_t NewOwner() { return keyed::Buffer.NextOwner++; }

std::string CutName(const std::string& name) { return name.substr(0, 66); }

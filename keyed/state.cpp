// The layer's process-wide state (status, error reporting state, page buffer and work record)
// and the start-up step that sets it up. The fatal path itself lives in fatal.cpp.
#include <cstdlib>
#include <cstring>
#include <new>

#include "keyed/internal.h"

namespace keyed {
KeyedStatus Status = {true, 0};
ErrorState Errors = {std::string(), std::string(), 0, nullptr, false};
PageBufferState Buffer = {nullptr, {}, nullptr, nullptr, 1, false};
}  // namespace keyed

bool& AccessOK = keyed::Status.AccessOK;
int16_t& AccessError = keyed::Status.AccessError;
FatalProc& FatalHook = keyed::Errors.FatalHook;
bool& InFatalHook = keyed::Errors.InFatalHook;

namespace {

// 11 slots, the file-form page and the work record, in one block taken once.
constexpr size_t kSlotBytes = sizeof(PageSlot) * BufferSlots;
constexpr size_t kFileFormBytes = layout::PageBytes(MaxKeyLen);
constexpr size_t kLayerBytes = kSlotBytes + kFileFormBytes + MaxDataRecSize;

void* layer_block = nullptr;

}  // namespace

void ResetStatus() {
  keyed::Status.AccessOK = true;
  keyed::Status.AccessError = 0;
}

void ResetErrors() {
  keyed::Errors.CalledOpName.clear();
  keyed::Errors.FailedOpName.clear();
  keyed::Errors.OpDepth = 0;
  keyed::Errors.FatalHook = nullptr;
  keyed::Errors.InFatalHook = false;
}

namespace {

// Takes the layer's memory (once; kept to the end) and starts the buffer with every slot free
// and zero-filled and the use order 1..11. Shortage is fatal 1005 before any file operation.
void SetUpBuffer() {
  if (layer_block == nullptr && !keyed::Buffer.DenyMemory) layer_block = std::calloc(1, kLayerBytes);
  if (layer_block == nullptr || keyed::Buffer.DenyMemory) {
    keyed::Buffer.Slots = nullptr;
    keyed::Status.AccessError = ErrNoMemory;
    FatalError(std::string(), 0);
  }
  std::memset(layer_block, 0, kLayerBytes);
  auto* bytes = static_cast<uint8_t*>(layer_block);
  keyed::Buffer.Slots = reinterpret_cast<PageSlot*>(bytes);
  keyed::Buffer.FileForm = bytes + kSlotBytes;
  keyed::Buffer.WorkRecord = bytes + kSlotBytes + kFileFormBytes;
  for (int i = 0; i < BufferSlots; ++i) keyed::Buffer.UseOrder[i] = i;
}

}  // namespace

void InitPageBuffer() {
  ResetStatus();
  ResetErrors();
  SetUpBuffer();
}

// A program that never ran InitPageBuffer gets the buffer at its first operation. The status
// and error state already hold their start values then, and a FatalHook the program set
// before that operation must survive, so only the buffer is set up here.
void EnsureLayer() {
  if (keyed::Buffer.Slots == nullptr) SetUpBuffer();
}

uint64_t NewOwner() { return keyed::Buffer.NextOwner++; }

std::string CutName(const std::string& name) { return name.substr(0, 66); }

// Records appended one by one (AddRec at the end of a data file) are gathered and written in one
// call, a run of up to kGatherBytes: adding users in bulk (menuctl users import, a long series
// of AddRec) then costs one system call per run instead of one per record: 10,000 users in
// half the time (bench/keyed/run.sh). The records reach the file, in the order they were asked for, before anything
// could look for them there: before any other record write of the process (an index page that
// names one of them included), any read of that file, a flush, a close, an open or create of
// any file, a check, and the fatal path. A write that the failure seam or a file open only for
// reading refuses fails where it was asked for, as an unbuffered one would; a failure of the
// run's own system call is reported at the write of the run, naming the file and the first
// record not written.
#include <cstring>

#include "keyed/internal.h"

namespace {

constexpr size_t kGatherBytes = 64 * 1024;

struct Gathered {
  os::RecFile File;  // the file's handle as the run began (the descriptor is what counts)
  std::string Name;  // the name the fatal report gives
  int32_t First = 0;
  int32_t Count = 0;
};
Gathered gathered;
uint8_t gathered_bytes[kGatherBytes];

// The run written: 0, or the code and the first record not written.
int WriteRun(uint32_t& failed) {
  const uint32_t first = static_cast<uint32_t>(gathered.First), count = static_cast<uint32_t>(gathered.Count);
  gathered.Count = 0;
  failed = first;
  return os::rec_write_run(gathered.File, first, count, gathered_bytes, failed, true);
}

}  // namespace

void WriteGathered() {
  if (gathered.Count == 0) return;
  EnterOp("PutRec");
  uint32_t failed = 0;
  const int rc = WriteRun(failed);
  if (rc != 0) {
    keyed::Status.AccessError = static_cast<int16_t>(rc);
    FatalError(gathered.Name, static_cast<int32_t>(failed));
  }
  LeaveOp();
}

void WriteGatheredBeforeEnd() {
  uint32_t failed = 0;
  if (gathered.Count != 0) WriteRun(failed);
}

// A descriptor closed without CloseFile (the fatal path's end, a handle closed by the system
// layer itself) gets its run first: the number may stand for another file next.
void WriteGatheredBeforeClose(int fd) {
  if (gathered.Count != 0 && gathered.File.fd == fd) WriteGatheredBeforeEnd();
}

void WriteGatheredOf(const RecordFile& f) {
  if (gathered.Count != 0 && gathered.File.fd == f.File.fd) WriteGathered();
}

void DropGathered() { gathered.Count = 0; }

void GatherRecord(RecordFile& f, int32_t r, const void* buf) {
  EnterOp("PutRec");
  keyed::Status.AccessError = 0;
  const size_t len = static_cast<size_t>(f.RecordLength);
  if (gathered.Count != 0 &&
      (gathered.File.fd != f.File.fd || r != gathered.First + gathered.Count ||
       (static_cast<size_t>(gathered.Count) + 1) * len > kGatherBytes))
    WriteGathered();
  keyed::Status.AccessError = static_cast<int16_t>(os::rec_write_later(f.File));
  CheckIO(f, r);
  if (gathered.Count == 0) {
    gathered.File = f.File;
    gathered.Name = f.Name;
    gathered.First = r;
  }
  std::memcpy(gathered_bytes + static_cast<size_t>(gathered.Count) * len, buf, len);
  ++gathered.Count;
  f.Unsynced = true;
  LeaveOp();
}

bool CanGather(const RecordFile& f) { return f.RecordLength > 0 && static_cast<size_t>(f.RecordLength) <= kGatherBytes; }

// Data files: MakeFile, OpenFile, CloseFile, FlushFile, AddRec, DeleteRec, GetRec, PutRec, and
// the steps they share (header I/O, taking a record from the free chain, the I/O check, and the
// checks that a file opened is not damaged).
#include <cstring>

#include "keyed/internal.h"

namespace {

void EncodeHeader(const RecordFile& f, uint8_t out[layout::kHeaderBytes]) {
  layout::PutI32(out + layout::kOffFreeHead, f.FreeHead);
  layout::PutI32(out + layout::kOffFreeTotal, f.FreeTotal);
  layout::PutI32(out + layout::kOffRootRec, f.RootRec);
  layout::PutI16(out + layout::kOffRecordLength, f.RecordLength);
}

// Record 0 from the handle's header fields, zero-filled to the record length.
void PutHeader(RecordFile& f) {
  std::memset(keyed::Buffer.WorkRecord, 0, MaxDataRecSize);
  EncodeHeader(f, keyed::Buffer.WorkRecord);
  PutRec(f, 0, keyed::Buffer.WorkRecord);
  std::memcpy(f.DiskHeader, keyed::Buffer.WorkRecord, layout::kHeaderBytes);
}

// Every field zero. A handle reused while open is not closed: a copy of it may share the file.
void ClearHandle(RecordFile& f) {
  f = RecordFile();
  f.FreeHead = 0;
}

bool InFile(const RecordFile& f, int32_t r) { return r >= 1 && r < f.RecordCount; }

}  // namespace

void CheckIO(RecordFile& f, int32_t r) {
  if (keyed::Status.AccessError != 0) FatalError(f.Name, r);
}

void Damaged(RecordFile& f, int32_t r) {
  keyed::Status.AccessError = f.IsIndex ? ErrIndexDamaged : ErrDataDamaged;
  FatalError(f.Name, r);
}

void ReadHeader(RecordFile& f) {
  GetRec(f, 0, keyed::Buffer.WorkRecord);
  const uint8_t* w = keyed::Buffer.WorkRecord;
  f.FreeHead = layout::GetI32(w + layout::kOffFreeHead);
  f.FreeTotal = layout::GetI32(w + layout::kOffFreeTotal);
  f.RootRec = layout::GetI32(w + layout::kOffRootRec);
  f.RecordLength = layout::GetI16(w + layout::kOffRecordLength);
  std::memcpy(f.DiskHeader, w, layout::kHeaderBytes);
  uint32_t records = 0;
  keyed::Status.AccessError = static_cast<int16_t>(os::rec_size(f.File, records));
  CheckIO(f, 0);
  if (records > static_cast<uint32_t>(INT32_MAX)) Damaged(f, 0);
  f.RecordCount = static_cast<int32_t>(records);
}

// Only a header that differs from the one the file holds is written: a program that only reads
// never writes, and cannot put a stale header over another program's changes.
void WriteHeader(RecordFile& f) {
  uint8_t now[layout::kHeaderBytes];
  EncodeHeader(f, now);
  if (f.File.fd >= 0 && std::memcmp(now, f.DiskHeader, sizeof now) == 0) return;
  PutHeader(f);
}

void AllocRecord(RecordFile& f, int32_t& r, int32_t root) {
  if (f.FreeHead == -1) {
    if (f.RecordCount == INT32_MAX) {
      keyed::Status.AccessError = ErrFileFull;
      CheckIO(f, 0);
    }
    r = f.RecordCount++;
    return;
  }
  if (!InFile(f, f.FreeHead) || f.FreeTotal <= 0) Damaged(f, 0);
  if (!f.ChainSound) CheckFreeChain(f, root);
  r = f.FreeHead;
  GetRec(f, r, keyed::Buffer.WorkRecord);
  const int32_t next = layout::GetI32(keyed::Buffer.WorkRecord + layout::kOffFreeLink);
  if (next != -1 && !InFile(f, next)) Damaged(f, r);
  f.FreeHead = next;
  --f.FreeTotal;
}

void OpenRecords(RecordFile& f, const std::string& name, uint16_t recLen, bool readOnly) {
  WriteGathered();
  const bool isIndex = f.IsIndex;
  ClearHandle(f);
  f.IsIndex = isIndex;
  f.Name = CutName(name);
  const int rc = readOnly ? os::rec_open_read(f.File, name, recLen) : os::rec_open(f.File, name, recLen);
  keyed::Status.AccessError = static_cast<int16_t>(rc);
  keyed::Status.AccessOK = rc == 0;
  if (rc != 0) {
    f.File = os::RecFile();
    return;
  }
  os::rec_map(f.File);
  if (recLen > MaxDataRecSize) keyed::Status.AccessError = ErrRecordTooBig;
  if (recLen < MinDataRecSize) keyed::Status.AccessError = ErrRecordTooSmall;
  CheckIO(f, 0);
  // A file shorter than one record of the length asked for may still hold a header of another
  // length (a new index opened with the wrong key length): that is the error to report, not
  // the short read.
  uint32_t records = 0;
  if (os::rec_size(f.File, records) == 0 && records == 0) {
    os::RecFile probe;
    uint8_t head[layout::kHeaderBytes];
    int16_t stored = 0;
    if (os::rec_open_read(probe, name, layout::kHeaderBytes) == 0) {
      if (os::rec_read_at(probe, 0, head) == 0) stored = layout::GetI16(head + layout::kOffRecordLength);
      os::rec_close(probe);
    }
    if (stored >= MinDataRecSize && stored != static_cast<int16_t>(recLen)) {
      keyed::Status.AccessError = f.IsIndex ? ErrPageSize : ErrRecordSize;
      CheckIO(f, 0);
    }
  }
  ReadHeader(f);
}

// The header's fields must describe this file. The free chain is not walked here: a reader
// never follows it, and a walk at every open made a log-in cost as much as the deleted records
// (AllocRecord walks it before the first record is taken from it).
void CheckOpenedFile(RecordFile& f) {
  if (f.FreeTotal < 0 || f.FreeTotal >= f.RecordCount) Damaged(f, 0);
  if ((f.FreeHead == -1) != (f.FreeTotal == 0)) Damaged(f, 0);
  if (f.FreeHead != -1 && !InFile(f, f.FreeHead)) Damaged(f, 0);
  if (f.IsIndex && f.RootRec != 0 && !InFile(f, f.RootRec)) Damaged(f, 0);
  f.ChainSound = f.FreeHead == -1;
}

// The free chain must run inside the file to its end in exactly FreeTotal steps (which also
// rules out a cycle, and a link into a live record unless the records after it happen to make
// up the count), and never through an index's root. Once sound, the handle's own changes keep
// it so.
void CheckFreeChain(RecordFile& f, int32_t root) {
  int32_t r = f.FreeHead;
  int32_t seen = 0;
  while (r != -1) {
    if (seen == f.FreeTotal) Damaged(f, r);
    GetRec(f, r, keyed::Buffer.WorkRecord);
    const int32_t next = layout::GetI32(keyed::Buffer.WorkRecord + layout::kOffFreeLink);
    if (next != -1 && !InFile(f, next)) Damaged(f, r);
    if (root != 0 && r == root) Damaged(f, r);
    r = next;
    // A long chain is walked holding no more of the file than the last stretch of it.
    if (++seen % 4096 == 0) os::rec_release_pages(f.File);
  }
  if (seen != f.FreeTotal) Damaged(f, 0);
  f.ChainSound = true;
}

void MakeFile(RecordFile& f, const std::string& name, uint16_t recLen) {
  EnsureLayer();
  keyed::Status.AccessError = 0;
  EnterOp("MakeFile");
  WriteGathered();
  ClearHandle(f);
  f.Name = CutName(name);
  const int rc = os::rec_create(f.File, name, recLen);
  keyed::Status.AccessOK = rc == 0;
  if (rc != 0) {
    f.File = os::RecFile();
    LeaveOp();
    return;
  }
  os::rec_map(f.File);
  if (recLen > MaxDataRecSize) keyed::Status.AccessError = ErrRecordTooBig;
  if (recLen < MinDataRecSize) keyed::Status.AccessError = ErrRecordTooSmall;
  CheckIO(f, 0);
  f.FreeHead = -1;
  f.ChainSound = true;
  f.RecordLength = static_cast<int16_t>(recLen);
  PutHeader(f);
  f.RecordCount = 1;
  keyed::Status.AccessOK = true;
  LeaveOp();
}

namespace {

void OpenDataFile(RecordFile& f, const std::string& name, uint16_t recLen, bool readOnly) {
  EnsureLayer();
  EnterOp("OpenFile");
  OpenRecords(f, name, recLen, readOnly);
  if (keyed::Status.AccessOK) {
    if (recLen != f.RecordLength) {
      keyed::Status.AccessError = ErrRecordSize;
      CheckIO(f, 0);
    }
    CheckOpenedFile(f);
  }
  LeaveOp();
}

}  // namespace

void OpenFile(RecordFile& f, const std::string& name, uint16_t recLen) {
  OpenDataFile(f, name, recLen, false);
}

void OpenFileRead(RecordFile& f, const std::string& name, uint16_t recLen) {
  OpenDataFile(f, name, recLen, true);
}

void CloseFile(RecordFile& f) {
  EnsureLayer();
  EnterOp("CloseFile");
  WriteGathered();
  WriteHeader(f);
  keyed::Status.AccessError = static_cast<int16_t>(os::rec_close(f.File));
  CheckIO(f, 0);
  f.File.fd = -1;
  LeaveOp();
}

void FlushFile(RecordFile& f) {
  EnsureLayer();
  EnterOp("FlushFile");
  WriteGathered();
  WriteHeader(f);
  if (f.Unsynced) {
    keyed::Status.AccessError = static_cast<int16_t>(os::rec_commit(f.File));
    CheckIO(f, 0);
    f.Unsynced = false;
  }
  LeaveOp();
}

void AddRec(RecordFile& f, int32_t& r, const void* buf) {
  EnsureLayer();
  EnterOp("AddRec");
  const int32_t head = f.FreeHead;
  AllocRecord(f, r);
  if (r == head) {
    // Bytes 0..3 keep the chain's next link (see keyed.h): the header on disk still names r.
    std::memcpy(keyed::Buffer.WorkRecord, buf, static_cast<size_t>(f.RecordLength));
    layout::PutI32(keyed::Buffer.WorkRecord + layout::kOffFreeLink, f.FreeHead);
    PutRec(f, r, keyed::Buffer.WorkRecord);
  } else if (CanGather(f)) {
    GatherRecord(f, r, buf);
  } else {
    PutRec(f, r, buf);
  }
  LeaveOp();
}

void AddRecs(RecordFile& f, int32_t count, const void* buf, int32_t* refs) {
  const uint8_t* rec = static_cast<const uint8_t*>(buf);
  const size_t len = static_cast<size_t>(f.RecordLength);
  int32_t i = 0;
  // Records from the free chain one by one (each carries the chain's next link), and one by
  // one too where the file would run full, so that it ends as AddRec ends it.
  for (; i < count && (f.FreeHead != -1 || f.RecordCount > INT32_MAX - (count - i)); ++i)
    AddRec(f, refs[i], rec + static_cast<size_t>(i) * len);
  if (i == count) return;
  EnsureLayer();
  EnterOp("AddRec");
  const int32_t first = f.RecordCount;
  for (int32_t k = i; k < count; ++k) refs[k] = first + (k - i);
  f.RecordCount += count - i;
  PutRecs(f, first, count - i, rec + static_cast<size_t>(i) * len);
  LeaveOp();
}

void DeleteRec(RecordFile& f, int32_t r) {
  EnsureLayer();
  EnterOp("DeleteRec");
  // Freeing the header or a record outside the file would break the file for good, and freeing
  // the head of the chain again would make it a cycle; such a number comes from a damaged index.
  if (!InFile(f, r) || r == f.FreeHead) Damaged(f, r);
  std::memset(keyed::Buffer.WorkRecord, 0, MaxDataRecSize);
  layout::PutI32(keyed::Buffer.WorkRecord + layout::kOffFreeLink, f.FreeHead);
  PutRec(f, r, keyed::Buffer.WorkRecord);
  f.FreeHead = r;
  ++f.FreeTotal;
  LeaveOp();
}

void GetRec(RecordFile& f, int32_t r, void* buf) {
  EnsureLayer();
  EnterOp("GetRec");
  WriteGatheredOf(f);
  keyed::Status.AccessError = 0;
  if (r < 0) keyed::Status.AccessError = 100;
  CheckIO(f, r);
  keyed::Status.AccessError = static_cast<int16_t>(os::rec_read_at(f.File, static_cast<uint32_t>(r), buf));
  CheckIO(f, r);
  // Noted again at each new leaf of the walk (a mapping that grew may have moved) and whenever
  // the walk reads another file.
  if (r == keyed::Ahead.Delivered && (keyed::Ahead.Renote || keyed::Ahead.DataFd != f.File.fd)) {
    keyed::Ahead.Renote = false;
    keyed::Ahead.DataFd = f.File.fd;
    os::rec_place(f.File, keyed::Ahead.Data);
  }
  LeaveOp();
}

void PutRec(RecordFile& f, int32_t r, const void* buf) {
  EnsureLayer();
  EnterOp("PutRec");
  WriteGathered();
  keyed::Status.AccessError = 0;
  if (r < 0) keyed::Status.AccessError = 101;
  CheckIO(f, r);
  keyed::Status.AccessError = static_cast<int16_t>(os::rec_write_at(f.File, static_cast<uint32_t>(r), buf));
  CheckIO(f, r);
  f.Unsynced = true;
  LeaveOp();
}

void PutRecs(RecordFile& f, int32_t first, int32_t count, const void* buf) {
  EnsureLayer();
  EnterOp("PutRec");
  WriteGathered();
  keyed::Status.AccessError = 0;
  if (first < 0) keyed::Status.AccessError = 101;
  CheckIO(f, first);
  uint32_t failed = 0;
  keyed::Status.AccessError = static_cast<int16_t>(
      os::rec_write_run(f.File, static_cast<uint32_t>(first), static_cast<uint32_t>(count), buf, failed));
  f.Unsynced = true;
  CheckIO(f, static_cast<int32_t>(failed));
  LeaveOp();
}

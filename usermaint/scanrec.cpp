// Packing and unpacking of scan dictionary records (layout in scanrec.h).
#include "usermaint/scanrec.h"

#include <cstring>

using namespace recbytes;
using namespace scanrec;

void PackScanRecord(const ScanRecord& s, uint8_t out[kScanRecordSize]) {
  std::memset(out, 0, kScanRecordSize);
  PutI32(out, kStatus, s.Status);
  PutStr(out, kKeyText, s.KeyText);
  PutI16(out, kColumnStart, s.ColumnStart);
  PutI16(out, kColumnWidth, s.ColumnWidth);
  PutStr(out, kTitle, s.Title);
  PutStr(out, kHeading, s.Heading);
}

void UnpackScanRecord(const uint8_t in[kScanRecordSize], ScanRecord& s) {
  s.Status = GetI32(in, kStatus);
  s.KeyText = GetStr(in, kKeyText);
  s.ColumnStart = GetI16(in, kColumnStart);
  s.ColumnWidth = GetI16(in, kColumnWidth);
  s.Title = GetStr(in, kTitle);
  s.Heading = GetStr(in, kHeading);
}

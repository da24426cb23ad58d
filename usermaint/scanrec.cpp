// Packing and unpacking of scan dictionary records (layout in scanrec.h).
#include "usermaint/scanrec.h"

#include <cstring>

#include "toolkit/menufile.h"

namespace {

void PutI32(uint8_t* p, int32_t value) {
  uint32_t v = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
int32_t GetI32(const uint8_t* p) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(p[i]) << (8 * i);
  return static_cast<int32_t>(v);
}
void PutI16(uint8_t* p, int16_t value) {
  uint16_t v = static_cast<uint16_t>(value);
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
int16_t GetI16(const uint8_t* p) { return static_cast<int16_t>(static_cast<uint16_t>(p[0] | p[1] << 8)); }

}  // namespace

void PackScanRecord(const ScanRecord& s, uint8_t out[kScanRecordSize]) {
  std::memset(out, 0, kScanRecordSize);
  PutI32(out, s.Status);
  PutPString(out + 4, 10, s.KeyText);
  PutI16(out + 16, s.ColumnStart);
  PutI16(out + 18, s.ColumnWidth);
  PutPString(out + 20, 80, s.Title);
  PutPString(out + 101, 80, s.Heading);
}

void UnpackScanRecord(const uint8_t in[kScanRecordSize], ScanRecord& s) {
  s.Status = GetI32(in);
  s.KeyText = GetPString(in + 4, 10);
  s.ColumnStart = GetI16(in + 16);
  s.ColumnWidth = GetI16(in + 18);
  s.Title = GetPString(in + 20, 80);
  s.Heading = GetPString(in + 101, 80);
}

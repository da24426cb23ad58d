// Packing and unpacking of scan dictionary records (layout in scanrec.h).
#include "usermaint/scanrec.h"

void PackScanRecord(const ScanRecord& s, uint8_t out[kScanRecordSize]) {
  recbytes::Pack(s, recbytes::kScanLayout, out);
}

void UnpackScanRecord(const uint8_t in[kScanRecordSize], ScanRecord& s) {
  recbytes::Unpack(in, recbytes::kScanLayout, s);
}

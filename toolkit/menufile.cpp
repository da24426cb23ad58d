// Packing and unpacking of menu definition records (layout in menufile.h).
#include "toolkit/menufile.h"

void PackMenuRecord(const MenuRecord& r, uint8_t out[kMenuRecordSize]) {
  recbytes::Pack(r, recbytes::kMenuLayout, out);
}

void UnpackMenuRecord(const uint8_t in[kMenuRecordSize], MenuRecord& r) {
  recbytes::Unpack(in, recbytes::kMenuLayout, r);
}

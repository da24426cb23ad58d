// Packing and unpacking of user dictionary records.
#include "toolkit/userrec.h"

void PackUserRecord(const UserRecord& u, uint8_t out[kUserRecordSize]) {
  recbytes::Pack(u, recbytes::kUserLayout, out);
}

void UnpackUserRecord(const uint8_t in[kUserRecordSize], UserRecord& u) {
  recbytes::Unpack(in, recbytes::kUserLayout, u);
}

std::string UserKey(const std::string& typed) {
  std::string k = typed.substr(0, 8);
  // Bytes outside a to z pass unchanged, whatever the locale.
  for (char& c : k)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  // The index keeps ids untrimmed, so "bob" must become "BOB" plus five blanks to match; an empty
  // id becomes eight blanks.
  k.resize(8, ' ');
  return k;
}

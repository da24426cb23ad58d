// Packing and unpacking of user dictionary records.
#include "toolkit/userrec.h"

#include "toolkit/menufile.h"

void PackUserRecord(const UserRecord& u, uint8_t out[kUserRecordSize]) {
  uint32_t s = static_cast<uint32_t>(u.Status);
  for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(s >> (8 * i));
  PutPString(out + 4, 8, u.UserId);
  out[13] = u.SecurityLevel;
  PutPString(out + 14, 80, u.UserName);
}

void UnpackUserRecord(const uint8_t in[kUserRecordSize], UserRecord& u) {
  uint32_t s = 0;
  for (int i = 0; i < 4; ++i) s |= static_cast<uint32_t>(in[i]) << (8 * i);
  u.Status = static_cast<int32_t>(s);
  u.UserId = GetPString(in + 4, 8);
  u.SecurityLevel = in[13];
  u.UserName = GetPString(in + 14, 80);
}

std::string UserKey(const std::string& typed) {
  std::string k = typed.substr(0, 8);
  for (char& c : k)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  k.resize(8, ' ');
  return k;
}

// Packing and unpacking of user dictionary records.
#include "toolkit/userrec.h"

using namespace recbytes;
using namespace userrec;

void PackUserRecord(const UserRecord& u, uint8_t out[kUserRecordSize]) {
  PutI32(out, kStatus, u.Status);
  PutStr(out, kUserId, u.UserId);
  PutU8(out, kSecurityLevel, u.SecurityLevel);
  PutStr(out, kUserName, u.UserName);
}

void UnpackUserRecord(const uint8_t in[kUserRecordSize], UserRecord& u) {
  u.Status = GetI32(in, kStatus);
  u.UserId = GetStr(in, kUserId);
  u.SecurityLevel = GetU8(in, kSecurityLevel);
  u.UserName = GetStr(in, kUserName);
}

std::string UserKey(const std::string& typed) {
  std::string k = typed.substr(0, 8);
  for (char& c : k)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  k.resize(8, ' ');
  return k;
}

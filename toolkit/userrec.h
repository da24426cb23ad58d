// The user dictionary record and the parameters with which every program opens the dictionary.
//
// USERDTY.DAT holds one 95-byte record per user; USERDTY.IDX indexes them by UserId (key length
// 8, no duplicates; the key is the id as stored, blank-padded, not trimmed). The record layout
// is the table below.
#pragma once

#include <cstdint>
#include <string>

#include "console/recbytes.h"

constexpr int kUserRecordSize = 95;

constexpr int kUserKeyLength = 8;
constexpr int kUserDuplicates = 0;
constexpr const char* kUserDataFile = "USERDTY.DAT";
constexpr const char* kUserIndexFile = "USERDTY.IDX";

struct UserRecord {
  int32_t Status = 0;
  std::string UserId;       // 8 characters as stored
  uint8_t SecurityLevel = 0;
  std::string UserName;     // at most 80
};

namespace recbytes {
// The user record, 95 bytes.
inline constexpr Member<UserRecord> kUserLayout[] = {
    I32(0, &UserRecord::Status),         // owned by the keyed-file layer (free-chain link when deleted)
    Str(4, 8, &UserRecord::UserId),      // length always 8, upper case, blank-padded
    U8(13, &UserRecord::SecurityLevel),  // 0..255
    Str(14, 80, &UserRecord::UserName),  // the maintenance form stores 30, blank-padded
};
static_assert(Tiles(kUserLayout, kUserRecordSize), "the user record's fields fill it exactly");
}  // namespace recbytes

void PackUserRecord(const UserRecord& u, uint8_t out[kUserRecordSize]);
void UnpackUserRecord(const uint8_t in[kUserRecordSize], UserRecord& u);
// The id as the dictionary keys it: upper case, cut or blank-padded to 8 characters.
std::string UserKey(const std::string& typed);

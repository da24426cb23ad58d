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

namespace userrec {
using recbytes::Field;
constexpr Field kStatus{0, 4};                        // int32, owned by the keyed-file layer
constexpr Field kUserId{4, recbytes::StrWidth(8)};    // length always 8, upper case, blank-padded
constexpr Field kSecurityLevel{13, 1};                // unsigned 0..255
constexpr Field kUserName{14, recbytes::StrWidth(80)};  // the maintenance form stores 30, blank-padded
static_assert(recbytes::Follows(kUserId, kStatus) && recbytes::Follows(kSecurityLevel, kUserId) &&
              recbytes::Follows(kUserName, kSecurityLevel), "user record fields follow one another");
static_assert(recbytes::End(kUserName) == kUserRecordSize, "the last field ends the user record");
}  // namespace userrec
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

void PackUserRecord(const UserRecord& u, uint8_t out[kUserRecordSize]);
void UnpackUserRecord(const uint8_t in[kUserRecordSize], UserRecord& u);
// The id as the dictionary keys it: upper case, cut or blank-padded to 8 characters.
std::string UserKey(const std::string& typed);

// The user dictionary record and the parameters with which every program opens the dictionary.
//
// USERDTY.DAT holds one 95-byte record per user; USERDTY.IDX indexes them by UserId (key length
// 8, no duplicates; the key is the id as stored, blank-padded, not trimmed).
//
//   offset size field          contents
//   0      4    Status         int32, owned by the keyed-file layer (free-chain link when deleted)
//   4      9    UserId         string: length always 8, upper case, blank-padded
//   13     1    SecurityLevel  unsigned 0..255
//   14     81   UserName       string, capacity 80 (the maintenance form stores 30, blank-padded)
#pragma once

#include <cstdint>
#include <string>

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

void PackUserRecord(const UserRecord& u, uint8_t out[kUserRecordSize]);
void UnpackUserRecord(const uint8_t in[kUserRecordSize], UserRecord& u);
// The id as the dictionary keys it: upper case, cut or blank-padded to 8 characters.
std::string UserKey(const std::string& typed);

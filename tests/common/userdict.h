// User dictionaries for tests, written with the project's own keyed layer and user record
// packer, the way the user maintenance program stores them: ids upper case and padded to 8,
// names padded to 30. The one dictionary writer of the tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "keyed/keyed.h"
#include "toolkit/userrec.h"

namespace dict {

struct User {
  std::string id;     // as typed; stored through UserKey
  int level;
  std::string name;   // stored padded to 30
};

inline UserRecord Record(const User& u) {
  UserRecord r;
  r.UserId = UserKey(u.id);
  r.SecurityLevel = static_cast<uint8_t>(u.level);
  r.UserName = u.name.substr(0, 30);
  r.UserName.resize(30, ' ');
  return r;
}

// Writes the pair dataName / indexName holding exactly these records, in this order, each keyed
// by its UserId as stored.
inline void WriteRecords(const std::string& dataName, const std::string& indexName,
                         const std::vector<UserRecord>& records) {
  RecordFile data;
  KeyIndex index;
  MakeFile(data, dataName, kUserRecordSize);
  MakeIndex(index, indexName, kUserKeyLength, kUserDuplicates);
  uint8_t buf[kUserRecordSize];
  for (const UserRecord& r : records) {
    PackUserRecord(r, buf);
    int32_t ref = 0;
    AddRec(data, ref, buf);
    std::string key = r.UserId;
    AddKey(index, ref, key);
  }
  CloseFile(data);
  CloseIndex(index);
}

// Writes dir/USERDTY.DAT and dir/USERDTY.IDX holding `users` and, in front of them, `filler`
// generated users F0000, F0001, ... of level 0, added in a fixed shuffled order: pages then fill
// the way a dictionary built up over time fills them, and 3000 give an index of three levels.
inline void Write(const std::string& dir, const std::vector<User>& users, int filler = 0) {
  std::vector<User> all;
  for (int i = 0; i < filler; ++i) {
    char id[16];
    std::snprintf(id, sizeof id, "F%04d", i);
    all.push_back({id, 0, std::string("Filler ") + id});
  }
  std::mt19937 shuffle(1988);
  for (size_t i = all.size(); i > 1; --i) std::swap(all[i - 1], all[shuffle() % i]);
  all.insert(all.end(), users.begin(), users.end());
  std::vector<UserRecord> records;
  for (const User& u : all) records.push_back(Record(u));
  WriteRecords(dir + "/" + kUserDataFile, dir + "/" + kUserIndexFile, records);
}

// Every user of an open pair in key order, into users (id -> record); a key that names a record
// holding another id fails the test.
inline void ReadInKeyOrder(RecordFile& f, KeyIndex& x, std::map<std::string, UserRecord>& users) {
  int32_t ref = 0;
  std::string key;
  ResetKey(x);
  for (NextKey(x, ref, key); AccessOK; NextKey(x, ref, key)) {
    uint8_t rec[kUserRecordSize];
    GetRec(f, ref, rec);
    UserRecord u;
    UnpackUserRecord(rec, u);
    EXPECT_EQ(u.UserId, key) << "record " << ref;
    users[key] = u;
  }
}

// A file's whole contents ("" when it cannot be read).
inline std::string Bytes(const std::string& path) {
  std::string out;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  std::fclose(f);
  return out;
}

}  // namespace dict

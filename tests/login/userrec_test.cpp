// The user record's bytes and the dictionary's key: the record of id abc / Jo Smith as the user
// maintenance program writes it, and lookups that only the exact 8-character key satisfies.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "tests/common/kit.h"
#include "tests/common/userdict.h"

namespace {

TEST(UserRecord, AbcJoSmithHasTheStoredLayoutAndReadsBackWhole) {
  UserRecord u = dict::Record({"abc", 10, "Jo Smith"});
  // Status is -1 so that its four stored bytes are all FF.
  u.Status = -1;
  uint8_t buf[kUserRecordSize];
  PackUserRecord(u, buf);
  std::string b(reinterpret_cast<const char*>(buf), kUserRecordSize);
  EXPECT_EQ(b.substr(0, 4), std::string(4, '\xFF'));  // Status, little-endian -1
  // The literal is split because a hex escape takes every hex digit after it, so \x08ABC in one
  // piece would be a single number.
  EXPECT_EQ(b.substr(4, 9), "\x08" "ABC     ");
  EXPECT_EQ(static_cast<int>(buf[13]), 10);
  // The length byte 0x1E says 30, the eight letters and 22 blanks, though the field itself can
  // hold 80.
  EXPECT_EQ(b.substr(14, 31), "\x1E" "Jo Smith" + std::string(22, ' '));
  EXPECT_EQ(b.size(), 95u);

  UserRecord back;
  UnpackUserRecord(buf, back);
  EXPECT_EQ(back.Status, -1);
  EXPECT_EQ(back.UserId, "ABC     ");
  EXPECT_EQ(back.SecurityLevel, 10);
  EXPECT_EQ(back.UserName, "Jo Smith" + std::string(22, ' '));
}

TEST(UserRecord, ALengthByteAboveTheCapacityReadsAsTheCapacity) {
  uint8_t buf[kUserRecordSize];
  PackUserRecord(dict::Record({"abc", 1, "x"}), buf);
  // Bytes 4 and 14 are the length bytes of id and name. The name starts at 15 and its 80 bytes end
  // with the record at 95, so a length of 255 taken as it stands would read past the buffer.
  buf[4] = 200;
  buf[14] = 255;
  UserRecord back;
  UnpackUserRecord(buf, back);
  EXPECT_EQ(back.UserId.size(), 8u);
  EXPECT_EQ(back.UserName.size(), 80u);
}

TEST(UserKey, IsTheIdUpperCaseCutOrPaddedToEight) {
  struct Case {
    const char* typed;
    const char* key;
  } cases[] = {
      {"abc", "ABC     "}, {"ABC     ", "ABC     "}, {" abc", " ABC    "},
      {"", "        "},   {"abcdefghij", "ABCDEFGH"}, {"a-1.z", "A-1.Z   "},
  };
  // Blanks in front count as part of the id, so " abc" becomes " ABC    " and is a different key
  // from "abc".
  for (const Case& c : cases) EXPECT_EQ(UserKey(c.typed), c.key) << '"' << c.typed << '"';
}

TEST(UserKey, OnlyTheExactStoredKeyFindsTheUser) {
  testkit::TempDir tmp;
  const std::string dir = tmp.path();
  testkit::ResetProcess();
  // The lookups below expect record numbers in the order written here: 1 for abc, 2 for abd.
  dict::Write(dir, {{"abc", 10, "Jo Smith"}, {"abd", 20, "Al Other"}});
  KeyIndex index;
  OpenIndexRead(index, dir + "/" + kUserIndexFile, kUserKeyLength, kUserDuplicates);
  ASSERT_TRUE(AccessOK);
  struct Case {
    std::string key;
    bool found;
  } cases[] = {
      {"ABC     ", true}, {"ABC", false}, {"abc     ", false}, {" ABC    ", false},
      {"ABC    ", false}, {"ABD     ", true},
  };
  for (const Case& c : cases) {
    int32_t ref = -7;
    std::string key = c.key;
    FindKey(index, ref, key);
    // AccessOK is shared by the index calls, so it is read straight after FindKey. The record
    // number is looked at just for keys that are found.
    EXPECT_EQ(AccessOK, c.found) << '"' << c.key << '"';
    if (c.found) {
      EXPECT_EQ(ref, c.key == "ABC     " ? 1 : 2) << '"' << c.key << '"';
    }
  }
  CloseIndex(index);
  testkit::FinishProcess();
}

}  // namespace

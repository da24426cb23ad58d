// The demo's user dictionary: GUEST (level 0), CLERK (10), SUPER (200) and ADMIN (255), stored
// the way the user maintenance program stores them (id upper case and padded to 8, name padded
// to 30), so that each of the demo menu's levels has a user who sees it and one who does not.
#include "tools/mkdemo/demousers.h"

#include <cstdint>

#include "keyed/keyed.h"
#include "toolkit/userrec.h"

namespace {

struct DemoUser {
  const char* id;
  uint8_t level;
  const char* name;
};

constexpr DemoUser kDemoUsers[] = {
    {"GUEST", 0, "Guest User"},
    {"CLERK", 10, "Chris Clerk"},
    {"SUPER", 200, "Sam Supervisor"},
    {"ADMIN", 255, "Ada Administrator"},
};

}  // namespace

bool WRITE_DEMO_USERS(const std::string& dir) {
  RecordFile data;
  KeyIndex index;
  MakeFile(data, dir + "/" + kUserDataFile, kUserRecordSize);
  if (!AccessOK) return false;
  MakeIndex(index, dir + "/" + kUserIndexFile, kUserKeyLength, kUserDuplicates);
  for (const DemoUser& d : kDemoUsers) {
    UserRecord u;
    u.UserId = UserKey(d.id);
    u.SecurityLevel = d.level;
    u.UserName = d.name;
    u.UserName.resize(30, ' ');
    uint8_t buf[kUserRecordSize];
    PackUserRecord(u, buf);
    int32_t ref = 0;
    AddRec(data, ref, buf);
    std::string key = u.UserId;
    AddKey(index, ref, key);
  }
  CloseFile(data);
  CloseIndex(index);
  return true;
}

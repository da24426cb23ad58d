// usermaint's saves, deletes and lock, made through the dictionary routines it shares with
// menuctl, on the program's own handles; each change once made goes to the audit log with the
// account that made it.
#include "toolkit/audit.h"
#include "toolkit/screen.h"
#include "userdict/userdict.h"
#include "usermaint/usermaint.h"

namespace {

UserDict Dict() { return UserDict{usermaint::UM.Users, usermaint::UM.UserIndex, usermaint::UM.IndexOpen}; }

}  // namespace

void SAVE_USER() {
  int old_level = -1;
  std::string old_name;
  if (usermaint::UM.Existing) {
    uint8_t buf[kUserRecordSize];
    GetRec(usermaint::UM.Users, usermaint::UM.Ref, buf);
    UserRecord old;
    UnpackUserRecord(buf, old);
    old_level = old.SecurityLevel;
    old_name = old.UserName;
  }
  SaveUserDurably(Dict(), usermaint::UM.Existing, usermaint::UM.Ref, usermaint::UM.Record);
  const std::string id = TRIM(usermaint::UM.Record.UserId), level = std::to_string(usermaint::UM.Record.SecurityLevel);
  if (old_level >= 0)
    audit::log(audit::Facility::User, "user_changed",
               audit::user_changed_fields(id, old_level, usermaint::UM.Record.SecurityLevel, old_name,
                                  usermaint::UM.Record.UserName));
  else
    audit::log(audit::Facility::User, "user_added",
               {{"by", audit::account()}, {"id", id}, {"level", level}});
}

bool DELETE_USER(const std::string& userId) {
  if (!DeleteUserDurably(Dict(), userId)) return false;
  audit::log(audit::Facility::User, "user_deleted", {{"by", audit::account()}, {"id", TRIM(userId)}});
  return true;
}

bool LOCK_DICTIONARY() { return LockDictionaryDir(usermaint::UM.Lock); }

// The program's process-wide state and its reset.
#include "usermaint/usermaint.h"

namespace usermaint {
UserMaintState UM;
}  // namespace usermaint

void RESET_USERMAINT() {
  os::unlock_dir(usermaint::UM.Lock);
  usermaint::UM.Users = RecordFile();
  usermaint::UM.UserIndex = KeyIndex();
  usermaint::UM.DataOpen = false;
  usermaint::UM.IndexOpen = false;
  // The level of a new user entered before any user has been read: 0, the least access.
  usermaint::UM.Record = UserRecord();
  usermaint::UM.Field = 1;
  usermaint::UM.Code = 0;
  usermaint::UM.AnswerField = 1;
  usermaint::UM.AnswerCode = 0;
  usermaint::UM.Ref = 0;
  usermaint::UM.SearchKey.clear();
  usermaint::UM.Answer = "N";
  usermaint::UM.Existing = false;
  for (std::string& h : usermaint::UM.Help) h.clear();
  usermaint::UM.StartAttr = 0x07;
  usermaint::UM.AskBeforeCreate = false;
}

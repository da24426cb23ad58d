// The program's process-wide state and its reset.
#include "usermaint/usermaint.h"

UserMaintState UM;

void RESET_USERMAINT() {
  os::unlock_dir(UM.Lock);
  UM.Users = RecordFile();
  UM.UserIndex = KeyIndex();
  UM.DataOpen = false;
  UM.IndexOpen = false;
  // The level of a new user entered before any user has been read: 0, the least access.
  UM.Record = UserRecord();
  UM.Field = 1;
  UM.Code = 0;
  UM.AnswerField = 1;
  UM.AnswerCode = 0;
  UM.Ref = 0;
  UM.SearchKey.clear();
  UM.Answer = "N";
  UM.Existing = false;
  for (std::string& h : UM.Help) h.clear();
  UM.StartAttr = 0x07;
}

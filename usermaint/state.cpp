// The program's process-wide state and its reset.
#include <unistd.h>

#include "usermaint/usermaint.h"

UserMaintState UM;

void RESET_USERMAINT() {
  if (UM.LockFd >= 0) close(UM.LockFd);  // gives the dictionary lock back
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
  UM.LockFd = -1;
  UM.AskBeforeCreate = false;
}

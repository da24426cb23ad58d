// The form cycle: the user id with its lookup (and the add question), the user name, the
// security level, the delete question on F5 from any field, and the save.
#include "console/console.h"
#include "toolkit/inform.h"
#include "toolkit/message.h"
#include "toolkit/screen.h"
#include "toolkit/windows.h"
#include "usermaint/usermaint.h"
#include "usermaint/viewfile.h"

namespace {

constexpr int kF2Code = 12;
constexpr int kF5Code = 15;

void AskYesNo(int x, int y, const std::string& help) {
  UM.Answer = "N";
  do {
    INFORM(x, y, &UM.Answer, 'U', 1, 0, UM.AnswerField, UM.AnswerCode, "H", help);
  } while (UM.Answer != "Y" && UM.Answer != "N");
}

void AddQuestion() {
  POP_MESSAGE(25, 2, 65, 10, 15, 4, "*** WARNING ***",
              "Sorry, that USER ID does not exist in the USER DICTIONARY FILE.  Do you want to add it at this time?");
  AskYesNo(31, con::cursor_row(), UM.Help[2]);
  RESTORE_WINDOW();
  UM.Field = UM.Answer == "Y" ? 2 : 1;
}

void EnterUserId() {
  // A blank id only repeats the entry: Esc on it must not leave field number 0 behind, or the
  // Enter that follows would come back to the id field instead of going on to the name.
  for (;;) {
    INFORM(11, 5, &UM.Record.UserId, 'U', 8, 0, UM.Field, UM.Code, "HX", UM.Help[1]);
    if (!TRIM(UM.Record.UserId).empty() || UM.Code == kF2Code) break;
    UM.Field = 1;
  }
  if (UM.Code == kF2Code) {
    VIEW_FILE(UM.Users, UM.UserIndex, "USERDTY ", UM.Record.UserId, UM.Record.UserId, 1);
    UM.Field = 1;
    return;
  }
  UM.SearchKey = UM.Record.UserId;
  FindKey(UM.UserIndex, UM.Ref, UM.SearchKey);
  if (AccessOK) {
    UM.Existing = true;
    uint8_t buf[kUserRecordSize];
    GetRec(UM.Users, UM.Ref, buf);
    UnpackUserRecord(buf, UM.Record);
  } else {
    UM.Existing = false;
    AddQuestion();
  }
}

// The level goes through a 16-bit scratch field so that a number above 255 is seen and refused
// instead of being stored as its low 8 bits (300 would make a user of level 44).
void EnterSecurityLevel() {
  int16_t level = UM.Record.SecurityLevel;
  for (;;) {
    INFORM(18, 9, &level, 'I', 3, 0, UM.Field, UM.Code, "HX", UM.Help[4]);
    if (level >= 0 && level <= 255) break;
    BEEP(1);
    UM.Field = 3;
  }
  UM.Record.SecurityLevel = static_cast<uint8_t>(level);
}

void DeleteQuestion() {
  POP_MESSAGE(50, 3, 78, 12, 14, 0, "* WARNING *",
              "Wait!  You are about to DELETE this user from the USER DICTIONARY.  Are you SURE you want to do this?");
  AskYesNo(14, 6, UM.Help[5]);
  RESTORE_WINDOW();
  if (UM.Answer == "N") return;
  if (!DELETE_USER(UM.Record.UserId)) {
    POP_MESSAGE(50, 3, 78, 12, 0, 14, "* WARNING *",
                "Sorry, that USER ID could not be found so that user could not be deleted from the USER DICTIONARY.");
    // The key stays unread: it is the first keystroke of the next entry.
    WAIT_FOR_KEY();
    RESTORE_WINDOW();
  }
  UM.Field = 1;
}

}  // namespace

void FORM_CYCLE() {
  DRAW_SCREEN();
  UM.Record.UserId = REPLICATE(' ', 8);
  UM.Record.UserName = REPLICATE(' ', 80);
  UM.Field = 1;
  while (UM.Field >= 1 && UM.Field <= 3) {
    switch (UM.Field) {
      case 1: EnterUserId(); break;
      case 2: INFORM(13, 7, &UM.Record.UserName, 'C', 30, 0, UM.Field, UM.Code, "HX", UM.Help[3]); break;
      case 3: EnterSecurityLevel(); break;
    }
    if (UM.Code == kF5Code) DeleteQuestion();
  }
  SAVE_USER();
}

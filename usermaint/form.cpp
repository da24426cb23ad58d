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
  usermaint::UM.Answer = "N";
  do {
    INFORM(x, y, &usermaint::UM.Answer, 'U', 1, 0, usermaint::UM.AnswerField, usermaint::UM.AnswerCode, "H", help);
  } while (usermaint::UM.Answer != "Y" && usermaint::UM.Answer != "N");
}

void AddQuestion() {
  POP_MESSAGE(25, 2, 65, 10, 15, 4, "*** WARNING ***",
              "Sorry, that USER ID does not exist in the USER DICTIONARY FILE.  Do you want to add it at this time?");
  AskYesNo(31, con::cursor_row(), usermaint::UM.Help[2]);
  RESTORE_WINDOW();
  usermaint::UM.Field = usermaint::UM.Answer == "Y" ? 2 : 1;
}

void EnterUserId() {
  // A blank id only repeats the entry: Esc on it must not leave field number 0 behind, or the
  // Enter that follows would come back to the id field instead of going on to the name.
  for (;;) {
    INFORM(11, 5, &usermaint::UM.Record.UserId, 'U', 8, 0, usermaint::UM.Field, usermaint::UM.Code, "HX", usermaint::UM.Help[1]);
    if (!TRIM(usermaint::UM.Record.UserId).empty() || usermaint::UM.Code == kF2Code) break;
    usermaint::UM.Field = 1;
  }
  if (usermaint::UM.Code == kF2Code) {
    VIEW_FILE(usermaint::UM.Users, usermaint::UM.UserIndex, "USERDTY ", usermaint::UM.Record.UserId, usermaint::UM.Record.UserId, 1);
    usermaint::UM.Field = 1;
    return;
  }
  usermaint::UM.SearchKey = usermaint::UM.Record.UserId;
  FindKey(usermaint::UM.UserIndex, usermaint::UM.Ref, usermaint::UM.SearchKey);
  if (AccessOK) {
    usermaint::UM.Existing = true;
    uint8_t buf[kUserRecordSize];
    GetRec(usermaint::UM.Users, usermaint::UM.Ref, buf);
    UnpackUserRecord(buf, usermaint::UM.Record);
  } else {
    usermaint::UM.Existing = false;
    AddQuestion();
  }
}

// The level goes through a 16-bit scratch field so that a number above 255 is seen and refused
// instead of being stored as its low 8 bits (300 would make a user of level 44); a lone "-" is
// refused too.
void EnterSecurityLevel() {
  int16_t level = usermaint::UM.Record.SecurityLevel;
  for (;;) {
    INFORM(18, 9, &level, 'I', 3, 0, usermaint::UM.Field, usermaint::UM.Code, "HX", usermaint::UM.Help[4]);
    const bool number = NUMBER_TEXT_OK(18, 9, 3);
    if (level >= 0 && level <= 255 && number) break;
    if (!number) level = usermaint::UM.Record.SecurityLevel;  // shown again, not the 0 it took
    BEEP(1);
    usermaint::UM.Field = 3;
  }
  usermaint::UM.Record.SecurityLevel = static_cast<uint8_t>(level);
}

void DeleteQuestion() {
  POP_MESSAGE(50, 3, 78, 12, 14, 0, "* WARNING *",
              "Wait!  You are about to DELETE this user from the USER DICTIONARY.  Are you SURE you want to do this?");
  AskYesNo(14, 6, usermaint::UM.Help[5]);
  RESTORE_WINDOW();
  if (usermaint::UM.Answer == "N") return;
  if (!DELETE_USER(usermaint::UM.Record.UserId)) {
    POP_MESSAGE(50, 3, 78, 12, 0, 14, "* WARNING *",
                "Sorry, that USER ID could not be found so that user could not be deleted from the USER DICTIONARY.");
    // The key stays unread: it is the first keystroke of the next entry.
    WAIT_FOR_KEY();
    RESTORE_WINDOW();
  }
  usermaint::UM.Field = 1;
}

}  // namespace

void FORM_CYCLE() {
  DRAW_SCREEN();
  usermaint::UM.Record.UserId = REPLICATE(' ', 8);
  usermaint::UM.Record.UserName = REPLICATE(' ', 80);
  usermaint::UM.Field = 1;
  while (usermaint::UM.Field >= 1 && usermaint::UM.Field <= 3) {
    switch (usermaint::UM.Field) {
      case 1: EnterUserId(); break;
      case 2: INFORM(13, 7, &usermaint::UM.Record.UserName, 'C', 30, 0, usermaint::UM.Field, usermaint::UM.Code, "HX", usermaint::UM.Help[3]); break;
      case 3: EnterSecurityLevel(); break;
    }
    if (usermaint::UM.Code == kF5Code) DeleteQuestion();
  }
  SAVE_USER();
}

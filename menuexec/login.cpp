// The log-in: the frame, the user dictionary opened for reading, and the id entry repeated until
// the id typed is one of the dictionary's.
//
// Ids match exactly: the entry field (type U, width 8) leaves the id upper case and blank-padded
// to 8 characters, the form in which the user maintenance program stores it, and that string,
// not trimmed, is the key. A leading blank therefore makes another id.
//
// Wrong ids are not counted against anyone (a lock-out would let anyone lock others out); after
// the third in a run each further one waits 1, 2, 4 ... 30 s before its box, which bounds the
// guessing. With --account-login the id is the account's name and no log-in screen is shown
// (account.cpp).
#include "menuexec/login.h"

#include "console/console.h"
#include "menuexec/exitproc.h"
#include "menuexec/menuexec.h"
#include "menuexec/session.h"
#include "menuexec/settings.h"
#include "toolkit/audit.h"
#include "toolkit/idlocks.h"
#include "toolkit/inform.h"
#include "toolkit/message.h"
#include "toolkit/screen.h"

namespace menuexec {
UserDictState UserDict;
}  // namespace menuexec
LogInState LogInForm;

int THROTTLE_DELAY_MS(int refused) {
  if (refused <= 3) return 0;
  const int step = refused - 4;
  return step >= 5 ? 30000 : 1000 << step;
}

namespace {

constexpr const char* kIdHelp =
    "Enter your USER ID CODE.  This will determine which menu selections you are authorized to "
    "choose.";

void DRAW_LOGIN_FRAME() {
  if (COLOR_SCREEN()) {
    con::set_text_color(11);
    con::set_background(1);
  } else {
    con::set_text_color(15);
    con::set_background(0);
  }
  // Rows of 80 characters written one after another: each fills its line, so the next starts
  // on the row below, and the cursor ends at the start of row 25.
  const std::string bar = std::string(78, '\xCD');
  con::move_cursor(1, 1);
  con::write_text("\xC9" + bar + "\xBB");
  con::write_text("\xBA" + std::string(21, ' ') + "PELNOR TECHNOLOGIES SECURITY MANAGER" +
                  std::string(21, ' ') + "\xBA");
  con::write_text("\xCC" + bar + "\xB9");
  for (int row = 4; row <= 23; ++row) con::write_text("\xBA" + std::string(78, ' ') + "\xBA");
  con::write_text("\xC8" + bar + "\xBC");
}

// The wait before the box of a wrong id; keys typed meanwhile are dropped (they were typed
// before the user saw the id refused).
void THROTTLE() {
  const int ms = THROTTLE_DELAY_MS(LogInForm.Refused);
  if (ms == 0) return;
  audit::log(audit::Facility::Auth, "login_throttled",
             {{"account", audit::account()}, {"refused", std::to_string(LogInForm.Refused)},
              {"delay_ms", std::to_string(ms)}},
             true);
  con::pause_ms(ms);
  while (con::key_waiting()) con::read_key();
}

}  // namespace

// Both files are tested: a missing USERDTY.DAT would otherwise pass the open and end the
// program in the first read with a keyed-file fault instead of the not-found line.
bool OPEN_USER_DICT() {
  OpenFileRead(menuexec::UserDict.Data, kUserDataFile, kUserRecordSize);
  if (!AccessOK) return false;
  menuexec::UserDict.DataOpen = true;
  OpenIndexRead(menuexec::UserDict.Index, kUserIndexFile, kUserKeyLength, kUserDuplicates);
  if (!AccessOK) return false;
  menuexec::UserDict.IndexOpen = true;
  menuexec::UserDict.DataStamp = os::rec_stamp(menuexec::UserDict.Data.File);
  menuexec::UserDict.IndexStamp = os::rec_stamp(menuexec::UserDict.Index.Pages.File);
  return true;
}

bool USER_DICT_UNCHANGED() {
  const UserDictState& d = menuexec::UserDict;
  return d.DataOpen && d.IndexOpen && os::same_stamp(os::file_stamp(kUserDataFile), d.DataStamp) &&
         os::same_stamp(os::file_stamp(kUserIndexFile), d.IndexStamp);
}

void SHOW_INVALID_ID() {
  if (COLOR_SCREEN())
    POP_MESSAGE(20, 12, 60, 20, 11, 4, "* WARNING *", kInvalidId);
  else
    POP_MESSAGE(20, 12, 60, 20, 0, 15, "* WARNING *", kInvalidId);
  WAIT_AND_CLOSE();
}

// Looks the id up; true with the user's record in CurrentUser. A blank id is never looked up:
// it is refused like an unknown one, whatever the dictionary holds under eight blanks.
bool FIND_USER(const std::string& id) {
  if (TRIM(id).empty()) return false;
  std::string key = id;
  int32_t ref = 0;
  FindKey(menuexec::UserDict.Index, ref, key);
  if (!AccessOK) return false;
  uint8_t buf[kUserRecordSize];
  GetRec(menuexec::UserDict.Data, ref, buf);
  UserRecord u;
  UnpackUserRecord(buf, u);
  // An index entry that leads to another id's record (or to a free one) is a damaged
  // dictionary; logging in with that record would hand out someone else's level.
  if (u.UserId != id) {
    AccessError = ErrDataDamaged;
    FatalError(kUserDataFile, ref);
  }
  menuexec::Exec.CurrentUser = u;
  return true;
}

void RESET_USER_DICT() {
  menuexec::UserDict.Data = RecordFile();
  menuexec::UserDict.Index = KeyIndex();
  menuexec::UserDict.DataOpen = false;
  menuexec::UserDict.IndexOpen = false;
}

void CLOSE_USER_DICT() {
  // Each flag is cleared before its close: a fault inside a close ends the program through the
  // exit procedures again, and the file must not be closed a second time then.
  if (menuexec::UserDict.DataOpen) {
    menuexec::UserDict.DataOpen = false;
    CloseFile(menuexec::UserDict.Data);
  }
  if (menuexec::UserDict.IndexOpen) {
    menuexec::UserDict.IndexOpen = false;
    CloseIndex(menuexec::UserDict.Index);
  }
}

void LOG_IN() {
  if (Settings.AccountLogin) {
    ACCOUNT_LOG_IN();
    return;
  }
  DRAW_LOGIN_FRAME();
  if (!OPEN_USER_DICT()) END_WITH_LINE("USER DICTIONARY NOT FOUND!!!");
  con::move_cursor(20, 6);
  con::write_text("PLEASE ENTER YOUR USER IDENTIFICATION CODE");
  LogInForm.Typed = std::string(kUserKeyLength, ' ');
  for (;;) {
    // A refused id stays in the field for the next try.
    INFORM(36, 8, &LogInForm.Typed, 'U', kUserKeyLength, 0, menuexec::Exec.Index, menuexec::Exec.Code, "HX",
           kIdHelp);
    if (menuexec::Exec.Index == 0) {
      SessionEndHow = "esc";
      os::halt(0);
    }
    // A usermaint running meanwhile replaces USERDTY.IDX by a rename at each change, and moves
    // the data file's header on: handles opened before the prompt would look the id up in the
    // old index and could be led to a record freed or reused since. Unless both names still
    // mean the files as they were opened, the pair is opened afresh for the lookup, and then
    // kept open as before; a log-in with nothing changed meanwhile opens the pair once.
    if (!USER_DICT_UNCHANGED()) {
      CLOSE_USER_DICT();
      if (!OPEN_USER_DICT()) END_WITH_LINE("USER DICTIONARY NOT FOUND!!!");
    }
    // A locked id is refused before it is looked up, exactly as an unknown one.
    const char* locked = LockRefusal(LogInForm.Typed);
    if (locked == nullptr && FIND_USER(LogInForm.Typed)) {
      NOTE_ACCEPTED(menuexec::Exec.CurrentUser.UserId);
      audit::log(audit::Facility::Auth, "login_accepted",
                 {{"account", audit::account()}, {"id", TRIM(menuexec::Exec.CurrentUser.UserId)},
                  {"level", std::to_string(menuexec::Exec.CurrentUser.SecurityLevel)}, {"how", "typed"}});
      return;
    }
    ++LogInForm.Refused;
    // The text typed is never logged: a mistyped id is often someone's real one.
    std::vector<audit::Field> why{{"account", audit::account()}, {"refused", std::to_string(LogInForm.Refused)},
                                  {"how", "typed"}};
    if (locked != nullptr) why.push_back({"reason", locked});
    audit::log(audit::Facility::Auth, "login_refused", why, true);
    THROTTLE();
    SHOW_INVALID_ID();
  }
}

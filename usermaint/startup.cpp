// Start-up and end of usermaint: the exit procedure, the window stack, the help texts, the
// dictionary lock, and opening (or creating) the user and scan dictionaries.
#include "console/console.h"
#include "os/os.h"
#include "toolkit/audit.h"
#include "toolkit/inform.h"
#include "toolkit/message.h"
#include "toolkit/screen.h"
#include "toolkit/windows.h"
#include "usermaint/usermaint.h"

namespace {

// The slots are fixed by their users in the form: 1 user id, 2 add question, 3 user name, 4
// security level, 5 delete question. They must be filled before the first FORM_CYCLE.
void SetHelpTexts() {
  usermaint::UM.Help[1] = std::string("Enter the USER ID code.  If it exists in the User Dictionary File, then you will be") +
               " allowed to edit the user name and security level, otherwise, you will be asked if " +
               "you would like to add the user to the User Dictionary File.";
  usermaint::UM.Help[2] = "Enter \"Y\" to add the NEW USER to the User Dictionary File.  Enter \"N\" to enter another USER ID.";
  usermaint::UM.Help[3] = "Enter the USER's FULL NAME.";
  usermaint::UM.Help[4] = std::string("Enter the SECURITY LEVEL for this user.  This may be any number from 1 to 255.  The higher level") +
               " codes have more access to programs than lower level codes.  255 has access to ALL programs.";
  usermaint::UM.Help[5] = "Enter \"Y\" to delete the USER from the USER DICTIONARY, otherwise, enter \"N\".";
}

}  // namespace

// The 1000 limits a single wait, not the whole: a wait that ends without a key is simply started
// again.
void WAIT_FOR_KEY() {
  while (!con::wait_key(1000)) {
  }
}

void WARNING_BOX(const std::string& text) {
  POP_MESSAGE(15, 8, 65, 18, 15, 4, "* WARNING *", text);
  WAIT_AND_CLOSE();
}

void USERMAINT_EXIT() {
  audit::log_failure();
  if (usermaint::UM.DataOpen) {
    usermaint::UM.DataOpen = false;
    CloseFile(usermaint::UM.Users);
  }
  if (usermaint::UM.IndexOpen) {
    usermaint::UM.IndexOpen = false;
    CloseIndex(usermaint::UM.UserIndex);
  }
  con::set_window(1, 1, con::kColumns, con::kRows);
  con::clear_window();
}

// The question before a new dictionary is made: true for Y.
bool CreateQuestion() {
  POP_MESSAGE(25, 2, 65, 10, 15, 4, "*** WARNING ***",
              "There is no USER DICTIONARY in this directory.  Do you want to create one at this time?");
  // N is preset, so accepting the field unchanged creates nothing; any answer other than Y or N,
  // such as a blank, asks again.
  usermaint::UM.Answer = "N";
  do {
    INFORM(31, con::cursor_row(), &usermaint::UM.Answer, 'U', 1, 0, usermaint::UM.AnswerField, usermaint::UM.AnswerCode, "H",
           "Enter \"Y\" to create an empty USER DICTIONARY in this directory.  Enter \"N\" to end the "
           "program without creating anything.");
  } while (usermaint::UM.Answer != "Y" && usermaint::UM.Answer != "N");
  RESTORE_WINDOW();
  return usermaint::UM.Answer == "Y";
}

// Which files exist decides the course: index alone is refused, neither means create, data alone
// means rebuild the index, both are opened. It returns only on a path that has set both open
// flags; each refusal halts. The caller must already hold the dictionary lock, since a rebuild
// replaces the index.
void OPEN_DICTIONARY() {
  // Only a regular file (or a link to one) is a dictionary file: anything else under either name
  // is neither read as missing nor replaced by a rebuilt one.
  for (const char* name : {kUserDataFile, kUserIndexFile}) {
    if (os::other_file_exists(name)) {
      WARNING_BOX(std::string("Sorry, the USER DICTIONARY cannot be used: ") + name +
                  " is not a regular file.  Nothing has been changed.");
      os::halt(1);
    }
  }
  bool haveData = os::file_exists(kUserDataFile);
  bool haveIndex = os::file_exists(kUserIndexFile);
  // An empty data file made beside an old index would leave keys naming records that do not exist,
  // so this case stops before anything is written.
  if (!haveData && haveIndex) {
    os::note_failure(kUserDataFile, "missing beside its index " + std::string(kUserIndexFile));
    WARNING_BOX(std::string("Sorry, the USER DICTIONARY cannot be used: its data file ") + kUserDataFile +
                " is missing.  Nothing has been changed.");
    os::halt(os::kExitNoFile);
  }
  if (!haveData && !haveIndex) {
    if (usermaint::UM.AskBeforeCreate && !CreateQuestion()) {
      os::note_failure(kUserDataFile, "No such file or directory (not created)");
      os::halt(os::kExitNoFile);
    }
    MakeFile(usermaint::UM.Users, kUserDataFile, kUserRecordSize);
    if (!AccessOK) {
      WARNING_BOX(std::string("Sorry, the USER DICTIONARY file ") + kUserDataFile + " could not be created.");
      os::halt(os::kExitNoFile);
    }
    // Set before the index is made, so that the exit procedure closes the data file if making the
    // index ends the program.
    usermaint::UM.DataOpen = true;
    MakeIndex(usermaint::UM.UserIndex, kUserIndexFile, kUserKeyLength, kUserDuplicates);
    usermaint::UM.IndexOpen = true;
    return;
  }
  // The data file is opened ahead of the index because REBUILD_USER_INDEX reads the live records
  // through this handle.
  OpenFile(usermaint::UM.Users, kUserDataFile, kUserRecordSize);
  usermaint::UM.DataOpen = AccessOK;
  if (!AccessOK) {
    WARNING_BOX(std::string("Sorry, the USER DICTIONARY file ") + kUserDataFile + " could not be opened.");
    os::halt(os::kExitNoFile);
  }
  if (!haveIndex) {
    // A negative result comes back before the scratch index is touched; 0 is a valid result for a
    // file without users. The count is of keys, not records: of five live records, one with a
    // blank id and two sharing an id, three get keys.
    int keys = REBUILD_USER_INDEX();
    if (keys < 0) {
      WARNING_BOX(std::string("Sorry, the USER DICTIONARY file ") + kUserDataFile +
                  " is damaged (its chain of free records is broken), so its index " + kUserIndexFile +
                  " could not be rebuilt.");
      os::halt(os::kExitNoFile);
    }
    WARNING_BOX(std::string("The index file ") + kUserIndexFile + " was missing.  It has been rebuilt from the " +
                std::to_string(keys) + (keys == 1 ? " user in " : " users in ") + kUserDataFile + ".");
  }
  OpenIndex(usermaint::UM.UserIndex, kUserIndexFile, kUserKeyLength, kUserDuplicates);
  if (!AccessOK) {
    WARNING_BOX(std::string("Sorry, the USER DICTIONARY file ") + kUserIndexFile + " could not be opened.");
    os::halt(os::kExitNoFile);
  }
  usermaint::UM.IndexOpen = true;
}

// The order matters: the exit procedure and the window stack come first because later steps may
// show a warning and halt, and the lock comes before any dictionary file is touched.
void START_UP() {
  os::push_exit_proc(USERMAINT_EXIT);
  // Taken before anything is drawn, since DRAW_SCREEN goes back to this attribute on a screen
  // without colour.
  usermaint::UM.StartAttr = con::text_attr();
  INIT_WINDOWS();
  SetHelpTexts();
  InitPageBuffer();
  // Without the lock, the removal of the scratch index below could delete the copy another running
  // program is about to rename into place.
  if (!LOCK_DICTIONARY()) {
    os::note_failure(kUserDataFile, "in use by another usermaint");
    WARNING_BOX("Sorry, the USER DICTIONARY is in use by another USER MAINTENANCE program.  "
                "Please try again when it has ended.");
    os::halt(os::kExitNoFile);
  }
  // A scratch index left by an interrupted change never replaced the real one.
  // (Whatever it is: a link under that name goes too.)
  os::remove_file(kScratchIndex);
  OPEN_DICTIONARY();
  // Runs last, so a start refused over the user dictionary leaves no new scan files behind.
  MAKE_SCAN_DICTIONARY();
}

// FORM_CYCLE returns after each save, and the next pass starts with a blank form; the loop itself
// has no way out.
[[noreturn]] void USERMAINT_MAIN() {
  START_UP();
  for (;;) FORM_CYCLE();
}

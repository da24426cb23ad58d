// The log-in: the user dictionary as the executor holds it open for the whole run, and LOG_IN,
// which identifies the user against it and leaves the user's record in menuexec::Exec.CurrentUser.
//
// The executor only ever reads the dictionary: both files are opened for reading only, so an
// administrator may keep them owned by another account and readable only, and closing them
// writes nothing.
#pragma once

#include <string>

#include "keyed/keyed.h"
#include "toolkit/userrec.h"

// The dictionary's handles, open from the log-in to the exit procedure.
struct UserDictState {
  RecordFile Data;       // USERDTY.DAT, 95-byte user records
  KeyIndex Index;        // USERDTY.IDX, ids of 8 characters, no duplicates
  bool DataOpen;         // Data was opened successfully (and not closed since)
  bool IndexOpen;        // likewise Index
  os::FileStamp DataStamp, IndexStamp;  // the files as they were opened
};
namespace menuexec {
extern UserDictState UserDict;
}  // namespace menuexec

// Forgets both handles without closing them (start-up and tests).
void RESET_USER_DICT();
// Closes whichever of the two files is open; a handle never opened is left alone.
void CLOSE_USER_DICT();

// The log-in screen's state: the id field's text as the user edits it, and the refused ids of
// this run. The typed text is nobody's id until FIND_USER accepts it: it is never logged nor
// published (a mistyped id is often someone's real one), and only an accepted id reaches
// menuexec::Exec.CurrentUser.
struct LogInState {
  std::string Typed;
  int Refused = 0;
};
extern LogInState LogInForm;

constexpr const char* kInvalidId =
    "Sorry, that USER ID CODE is NOT valid.  Please enter another USER ID CODE.";
// --account-login: the account's name is not one id (more than 8 characters, a capital, ...).
constexpr const char* kNameNotId =
    "Sorry, this ACCOUNT NAME cannot be used as a USER ID CODE.";

// Opens both files of the dictionary for reading; false when either cannot be opened.
bool OPEN_USER_DICT();
// Whether both files are open and their names still mean them as they were opened: nothing
// renamed over them and nothing written to them since.
bool USER_DICT_UNCHANGED();
// Looks the id (the key as stored) up; true with its record in menuexec::Exec.CurrentUser, which
// a refused id leaves as it was.
bool FIND_USER(const std::string& id);
void SHOW_INVALID_ID();
// The wait before the box of the nth refused id of a run: none for the first three, then 1, 2,
// 4 ... seconds, at most 30.
int THROTTLE_DELAY_MS(int refused);

// --account-login: the id is the account's name, upper-cased; with --level-groups the level
// comes from the account's groups. No screen is shown; an account that is refused ends the
// program with the invalid-id text (kNameNotId for a name that is no id) on the cleared screen
// and exit code 1.
void ACCOUNT_LOG_IN();
// Whether the account name maps to one id and back: 1 to 8 characters of 33..126, no capital.
bool NAME_IS_ID(const std::string& account);
// The highest N of the groups named prefix + N (0..255) among the account's groups (its primary
// group gid and those it is a member of); -1 when it has none.
int GROUP_LEVEL(const std::string& account, unsigned gid, const std::string& prefix);

// Draws the log-in frame, opens the dictionary and asks for the user id until one is found.
// Returns with menuexec::Exec.CurrentUser loaded, or ends the program: Esc or the end-program question at
// the id, or a dictionary that cannot be opened ("USER DICTIONARY NOT FOUND!!!", exit code 0).
void LOG_IN();


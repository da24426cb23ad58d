// The log-in: the user dictionary as the executor holds it open for the whole run, and LOG_IN,
// which identifies the user against it and leaves the user's record in Exec.CurrentUser.
//
// The executor only ever reads the dictionary: both files are opened for reading only, so an
// administrator may keep them owned by another account and readable only, and closing them
// writes nothing.
#pragma once

#include "keyed/keyed.h"
#include "toolkit/userrec.h"

// The dictionary's handles, open from the log-in to the exit procedure.
struct UserDictState {
  RecordFile Data;       // USERDTY.DAT, 95-byte user records
  KeyIndex Index;        // USERDTY.IDX, ids of 8 characters, no duplicates
  bool DataOpen;         // Data was opened successfully (and not closed since)
  bool IndexOpen;        // likewise Index
};
extern UserDictState UserDict;

// Forgets both handles without closing them (start-up and tests).
void RESET_USER_DICT();
// Closes whichever of the two files is open; a handle never opened is left alone.
void CLOSE_USER_DICT();

// Draws the log-in frame, opens the dictionary and asks for the user id until one is found.
// Returns with Exec.CurrentUser loaded, or ends the program: Esc or the end-program question at
// the id, or a dictionary that cannot be opened ("USER DICTIONARY NOT FOUND!!!", exit code 0).
void LOG_IN();


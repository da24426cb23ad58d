// The user dictionary as the executor holds it open for the whole run: its two handles, from
// the log-in to the exit procedure. Apart from the log-in so that the exit procedure can close
// them without knowing the log-in, and the log-in can end the program through the exit
// procedure's routines without a circle between the two.
//
// The executor only ever reads the dictionary: both files are opened for reading only, so closing
// them writes nothing.
#pragma once

#include "keyed/keyed.h"
#include "os/os.h"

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


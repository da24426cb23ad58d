// usermaint: the user maintenance program's state and routines. One full-screen form (user id,
// user name, security level) over the user dictionary USERDTY.DAT / USERDTY.IDX, filled, saved
// or deleted, and cleared over and over until the end-program question is answered Y.
#pragma once

#include <cstdint>
#include <string>

#include "keyed/keyed.h"
#include "toolkit/userrec.h"
#include "userdict/userdict.h"

// The program's state for its whole run.
struct UserMaintState {
  RecordFile Users;          // USERDTY.DAT, open from start-up to the exit procedure
  KeyIndex UserIndex;        // USERDTY.IDX, likewise (reopened after each change of the index)
  bool DataOpen;             // Users is open (the exit procedure closes it)
  bool IndexOpen;            // UserIndex is open, likewise
  UserRecord Record;         // the buffer the form edits in place
  int Field;                 // the form's field number: 1 id, 2 name, 3 level; 0 Esc, 4 past 3
  int Code;                  // exit code of the form's last field entry (INFORM's codes)
  int AnswerField;           // the Y/N answers' own pair, so answering never moves the form
  int AnswerCode;
  int32_t Ref;               // data reference of the current user
  std::string SearchKey;     // copy of the user id used for the lookup
  std::string Answer;        // one character, "Y" or "N"
  bool Existing;             // the buffer was read from the file (saving rewrites it)
  std::string Help[6];       // help texts 1..5
  uint8_t StartAttr;         // the attribute the program started with (monochrome screens)
  os::DirLock Lock;          // the dictionary lock, while held
  // Ask before an empty dictionary is made where there is none (the program does, unless told
  // --create; a wrong directory would otherwise silently get a new dictionary).
  bool AskBeforeCreate = false;
};
namespace usermaint {
extern UserMaintState UM;
}  // namespace usermaint
// Sets every field to its start value (tests start each case from here).
void RESET_USERMAINT();

// Start-up, then the form cycle for ever; the program ends through the end-program question
// (or a fault) and the exit procedure.
[[noreturn]] void USERMAINT_MAIN();
// Exit procedure, lock, help texts, the dictionaries; returns ready for the first cycle.
void START_UP();
// Clears the screen and closes the dictionary (installed at start-up).
void USERMAINT_EXIT();

// Opens the user dictionary, creating it when both files are absent. A data file without its
// index gets the index rebuilt (and a box says so); an index without its data file, or files
// that cannot be opened, are refused in a box and the program ends without creating anything.
void OPEN_DICTIONARY();
// Creates the scan dictionary with the layout "USERDTY " when SCANDTY.DAT and SCANDTY.IDX are
// both absent.
void MAKE_SCAN_DICTIONARY();
// Builds USERDTY.IDX anew from the live records of the open data file (into a scratch file
// that then replaces the index). Returns the number of keys stored, -1 when the data file's
// free chain is broken (nothing is then written).
int REBUILD_USER_INDEX();

// One cycle of the form: draw, enter the fields, save.
void FORM_CYCLE();
void DRAW_SCREEN();

// The changes, each durable (both files flushed and committed) when it returns. The index is
// changed in a copy that then replaces it, so that USERDTY.IDX on disk is always a whole tree.
void SAVE_USER();
// True when the id was found and the user deleted.
bool DELETE_USER(const std::string& userId);

// The exclusive advisory lock on the dictionary (the current directory), held to the end of the
// process. False when another process holds it.
bool LOCK_DICTIONARY();

// A warning box that waits for one key and closes.
void WARNING_BOX(const std::string& text);
// Waits until a key is waiting, without reading it.
void WAIT_FOR_KEY();

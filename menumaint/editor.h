// The menu editor's process-wide state and routines: the form that edits one menu definition
// file (file name, title, ten items, four colours), its file reading and writing, and the help
// message editor window.
//
// Field numbers of the form (the field input's Index):
//   1 file name, 2 title,
//   4k-1 Description, 4k SecurityLevel, 4k+1 ProgramName, 4k+2 HelpMessage of item k (1..10),
//   43 TextColor, 44 MenuColor, 45 HighlightColor, 46 ShadowColor.
// Field number 0 (Esc) or 47 (forward past the shadow colour) ends the form and saves.
#pragma once

#include <cstdint>
#include <string>

#include "toolkit/menufile.h"

constexpr int kItemEntries = 12;   // entries the editor can hold
constexpr int kFormItems = 10;     // entries reachable on the screen
constexpr int kHelpTexts = 11;
constexpr int kLastField = 46;
constexpr int kHelpLines = 6, kHelpColumns = 40;
constexpr int kHelpLength = kHelpLines * kHelpColumns;  // 240: a help message as stored
constexpr int kFirstItemRow = 10;  // item k is on row k + 9
// The colours a new menu starts with: white on blue, yellow highlight, dark grey shadow.
constexpr uint8_t kNewTextColor = 15, kNewMenuColor = 1, kNewHighlightColor = 14,
                  kNewShadowColor = 8;

struct ItemEntry {
  std::string Description;   // at most 80 characters
  uint8_t SecurityLevel;
  std::string ProgramName;   // at most 80
  std::string HelpMessage;   // at most 255; never shorter than 240 once reset or read
};

struct EditorState {
  std::string FileName;                  // at most 12; the entry edits the first 8
  MenuRecord Buffer;                     // menu-wide fields as edited; items pass through it
  ItemEntry ItemTable[kItemEntries + 1]; // entries 1..12 (0 unused)
  int Index;                             // the form's field number, 0..47
  int Code;                              // how the last field was left (field input's Code)
  int AnswerIndex, AnswerCode;           // the create question's own pair
  char Answer;                           // the create question's answer
  std::string HelpText[kHelpTexts + 1];  // help texts 1..11 (0 unused)
  uint8_t StartAttr;                     // attribute at start-up: the monochrome screen's colours
};
namespace menumaint {
extern EditorState Editor;
}  // namespace menumaint

struct HelpEditorState {
  char HelpGrid[kHelpLines + 1][kHelpColumns + 1];  // lines 1..6, columns 1..40 (index 0 unused)
  int X, Y;                                         // cursor: column 1..40, line 1..6
  int SavedIndex;                                   // field number when the editor was entered
};
namespace menumaint {
extern HelpEditorState HelpEditor;
}  // namespace menumaint

// Every field of both states to its start value (tests; start-up).
void RESET_EDITOR();

// ---- Start-up and the form --------------------------------------------------------------

// Start-up, then the form cycle for ever; ends only through the end-program question or a
// run-time error.
[[noreturn]] void MENUMAINT();
void SET_HELP_TEXTS();
void DRAW_EDITOR();
// Blanks the ten item rows, so that no item dropped from the table is still seen there.
void CLEAR_ITEM_ROWS();
// Shows a byte's value in its field as the field input would, without entering it.
void SHOW_BYTE_FIELD(int x, int y, uint8_t value, int len);
// 0 when the colours may be saved (or the save writes no record); otherwise the field of the
// colour at fault, after a box that says why: text on a background of its own colour, or a
// highlight in the text's colour.
int REFUSE_COLOURS();
// One cycle: draw, choose the file, edit, save.
void RUN_CYCLE();
// Handles the field that menumaint::Editor.Index names and moves menumaint::Editor.Index.
void EDIT_FIELD();

// ---- Reading and writing menu definition files ------------------------------------------

// Entries 1..12: blank description and program name (80), blank help (240), level 0.
void RESET_ITEM_TABLE();
// The typed name up to its first ".", trimmed, with ".MDF" appended.
std::string MENU_FILE_NAME(const std::string& typed);
// 0 when the file was read into ItemTable and Buffer; otherwise the error of the open, and
// nothing was changed. A failed read ends the program with a run-time error.
int READ_MENU_FILE(const std::string& name);
// Writes the items up to the first blank description; a failed create or write ends the
// program with a run-time error and leaves any old file of that name as it was. A name that is
// a link updates the file it leads to.
void WRITE_MENU_FILE(const std::string& name);
// The name the save writes to before it renames the file over the old one.
std::string TEMP_FILE_NAME(const std::string& name);

// ---- Help message editor ----------------------------------------------------------------

// Opens the help window and edits HelpGrid, which the caller has filled; stores the grid in
// the item chosen by menumaint::Editor.Index and moves menumaint::Editor.Index by +1 or -1. The caller closes the
// window with RESTORE_WINDOW.
void EDIT_HELP_MESSAGE();
void CLEAR_HELP_GRID();

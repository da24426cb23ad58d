// The menu editor's form: start-up, the cycle of choosing, editing and saving one file, and the
// rules by which the field number walks through the 46 fields.
#include "console/console.h"
#include "os/os.h"
#include "menumaint/editor.h"
#include "toolkit/inform.h"
#include "toolkit/message.h"
#include "toolkit/screen.h"
#include "toolkit/windows.h"

namespace {

bool blank(const std::string& s) { return TRIM(s).empty(); }

// The create question, in a box over the form: Y or N, in upper case.
char ASK_CREATE() {
  POP_MESSAGE(25, 3, 60, 13, 15, 4, "*** WARNING ***",
              "Sorry, that MENU does not exist.  Would you like to create it at this time?");
  const int row = con::cursor_row();
  menumaint::Editor.Answer = 'N';
  menumaint::Editor.AnswerIndex = 1;
  for (;;) {
    INFORM(26, row, &menumaint::Editor.Answer, 'A', 1, 0, menumaint::Editor.AnswerIndex, menumaint::Editor.AnswerCode, "H",
           menumaint::Editor.HelpText[2]);
    char a = menumaint::Editor.Answer;
    if (a == 'Y' || a == 'N' || a == 'y' || a == 'n') break;
  }
  RESTORE_WINDOW();
  menumaint::Editor.Answer = menumaint::Editor.Answer == 'y' || menumaint::Editor.Answer == 'Y' ? 'Y' : 'N';
  return menumaint::Editor.Answer;
}

// The colour fields 43..46 on row 21: column, width, help text.
struct ColourField {
  int x, len, help;
};
constexpr ColourField kColourFields[] = {{14, 2, 6}, {34, 1, 7}, {59, 2, 8}, {76, 2, 9}};

uint8_t* colour_of(int field) {
  MenuRecord& b = menumaint::Editor.Buffer;
  uint8_t* colours[] = {&b.TextColor, &b.MenuColor, &b.HighlightColor, &b.ShadowColor};
  return colours[field - 43];
}

// Entering field 1 drops every unsaved item, also when the user comes back from the title; the
// rows stop showing them at once.
void FILE_NAME_FIELD() {
  RESET_ITEM_TABLE();
  CLEAR_ITEM_ROWS();
  do {
    menumaint::Editor.Index = 1;
    std::string t = TRIM(menumaint::Editor.FileName);
    size_t dot = t.find('.');
    if (dot != std::string::npos) menumaint::Editor.FileName = t.substr(0, dot);
    INFORM(21, 5, &menumaint::Editor.FileName, 'U', 8, 0, menumaint::Editor.Index, menumaint::Editor.Code, "HDX", menumaint::Editor.HelpText[1]);
  } while (blank(menumaint::Editor.FileName) || menumaint::Editor.Code != 1);
  menumaint::Editor.FileName = MENU_FILE_NAME(menumaint::Editor.FileName);

  // Only a file that is not there may be created; one that is there but cannot be opened
  // must not be replaced by an empty menu.
  int err = READ_MENU_FILE(menumaint::Editor.FileName);
  if (err == 0) return;
  if (err != 2 && err != 3) os::runtime_error(err);
  if (ASK_CREATE() == 'Y') {
    menumaint::Editor.Index = 2;
    MenuRecord& b = menumaint::Editor.Buffer;
    b.SecurityLevel = 0;
    // Colours that show: a menu saved before its colour fields are reached must not come out
    // black on black.
    b.TextColor = kNewTextColor;
    b.MenuColor = kNewMenuColor;
    b.HighlightColor = kNewHighlightColor;
    b.ShadowColor = kNewShadowColor;
    for (int f = 43; f <= kLastField; ++f) {
      const ColourField& c = kColourFields[f - 43];
      SHOW_BYTE_FIELD(c.x, 21, *colour_of(f), c.len);
    }
    b.MenuTitle = std::string(80, ' ');
  } else {
    menumaint::Editor.Index = 1;
  }
}

// A blank description skips the item's other three fields in the direction it was left; going
// back never passes the title.
void DESCRIPTION_FIELD(int k) {
  ItemEntry& e = menumaint::Editor.ItemTable[k];
  INFORM(3, k + 9, &e.Description, 'C', 45, 0, menumaint::Editor.Index, menumaint::Editor.Code, "HX", menumaint::Editor.HelpText[4]);
  if (!blank(e.Description)) return;
  if (menumaint::Editor.Code == 1) {
    menumaint::Editor.Index += 3;
  } else {
    menumaint::Editor.Index -= 3;
    if (menumaint::Editor.Index < 3) menumaint::Editor.Index = 2;
  }
}

void HELP_MESSAGE_FIELD(int k) {
  std::string& h = menumaint::Editor.ItemTable[k].HelpMessage;
  if (h.size() < static_cast<size_t>(kHelpLength)) h.resize(kHelpLength, ' ');
  for (int y = 1; y <= kHelpLines; ++y)
    for (int x = 1; x <= kHelpColumns; ++x)
      menumaint::HelpEditor.HelpGrid[y][x] = h[static_cast<size_t>(kHelpColumns * (y - 1) + x - 1)];
  EDIT_HELP_MESSAGE();
  RESTORE_WINDOW();
}

void byte_field(int x, int y, uint8_t* v, int len, int help) {
  INFORM(x, y, v, 'B', len, 0, menumaint::Editor.Index, menumaint::Editor.Code, "HX", menumaint::Editor.HelpText[help]);
}

// The level goes through a 16-bit scratch field so that a number above 255 is seen and refused
// instead of being stored as its low 8 bits (300 would let users of level 44 and up reach the
// item). Left in any direction, a level out of range or a lone "-" gives one beep and the field
// again.
void LEVEL_FIELD(int k) {
  const int field = menumaint::Editor.Index;
  uint8_t& stored = menumaint::Editor.ItemTable[k].SecurityLevel;
  int16_t level = stored;
  for (;;) {
    INFORM(50, k + 9, &level, 'I', 3, 0, menumaint::Editor.Index, menumaint::Editor.Code, "HX", menumaint::Editor.HelpText[10]);
    const bool number = NUMBER_TEXT_OK(50, k + 9, 3);
    if (level >= 0 && level <= 255 && number) break;
    if (!number) level = stored;  // the field shows the level it had, not the 0 it took
    BEEP(1);
    menumaint::Editor.Index = field;
  }
  stored = static_cast<uint8_t>(level);
}

bool invisible_text() {
  const MenuRecord& b = menumaint::Editor.Buffer;
  // As the executor shows them: text colours 16 and up blink in colour mod 16, and only the low
  // three bits of the menu colour make the background.
  return (b.TextColor & 15) == (b.MenuColor & 7);
}

bool highlight_unseen() {
  const MenuRecord& b = menumaint::Editor.Buffer;
  return (b.HighlightColor & 15) == (b.TextColor & 15) &&
         (b.HighlightColor >= 16) == (b.TextColor >= 16);
}

}  // namespace

int REFUSE_COLOURS() {
  // A menu without items is written as an empty file, which keeps no colours.
  if (blank(menumaint::Editor.ItemTable[1].Description)) return 0;
  int field = 0;
  const char* text = nullptr;
  if (invisible_text()) {
    field = 43;
    text = "The TEXT COLOR is the same as the MENU COLOR, so the menu could not be read.  "
           "Please choose another TEXT COLOR or MENU COLOR.";
  } else if (highlight_unseen()) {
    field = 45;
    text = "The HIGHLIGHT COLOR is the same as the TEXT COLOR, so the chosen selection could "
           "not be seen.  Please choose another HIGHLIGHT COLOR.";
  }
  if (field == 0) return 0;
  POP_MESSAGE(25, 3, 60, 13, 15, 4, "*** WARNING ***", text);
  WAIT_AND_CLOSE();
  return field;
}

void EDIT_FIELD() {
  const int f = menumaint::Editor.Index;
  MenuRecord& b = menumaint::Editor.Buffer;
  if (f == 1) {
    FILE_NAME_FIELD();
  } else if (f == 2) {
    INFORM(11, 7, &b.MenuTitle, 'C', 60, 0, menumaint::Editor.Index, menumaint::Editor.Code, "HX", menumaint::Editor.HelpText[3]);
  } else if (f <= 42) {
    const int k = (f + 1) / 4;
    ItemEntry& e = menumaint::Editor.ItemTable[k];
    switch ((f + 1) % 4) {
      case 0: DESCRIPTION_FIELD(k); break;
      case 1: LEVEL_FIELD(k); break;
      case 2:
        INFORM(55, k + 9, &e.ProgramName, 'U', 24, 0, menumaint::Editor.Index, menumaint::Editor.Code, "HX",
               menumaint::Editor.HelpText[5]);
        break;
      default: HELP_MESSAGE_FIELD(k); break;
    }
  } else if (f <= kLastField) {
    const ColourField& c = kColourFields[f - 43];
    byte_field(c.x, 21, colour_of(f), c.len, c.help);
    // Back from the colours: item 10's help message only when item 10 exists.
    if (f == 43 && menumaint::Editor.Code == -1 && blank(menumaint::Editor.ItemTable[kFormItems].Description))
      menumaint::Editor.Index = 39;
  }
}

void RUN_CYCLE() {
  DRAW_EDITOR();
  menumaint::Editor.FileName = std::string(12, ' ');
  menumaint::Editor.Index = 1;
  for (;;) {
    while (menumaint::Editor.Index >= 1 && menumaint::Editor.Index <= kLastField) EDIT_FIELD();
    // A menu that could not be read is not saved: the form goes back to the colour at fault.
    const int refused = REFUSE_COLOURS();
    if (refused == 0) break;
    menumaint::Editor.Index = refused;
  }
  WRITE_MENU_FILE(menumaint::Editor.FileName);
}

void MENUMAINT() {
  RESET_EDITOR();
  menumaint::Editor.StartAttr = con::text_attr();
  INIT_WINDOWS();
  SET_HELP_TEXTS();
  for (;;) RUN_CYCLE();
}

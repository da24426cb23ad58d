// The help message editor: a window with a grid of six lines of forty characters in which an
// item's 240-character help message is typed. Characters overwrite (there is no insert mode),
// the cursor wraps from line to line and from the last line to the first, and deleting moves
// only the rest of the same line. The text is stored however the window is left.
//
// Grid line y is shown on row y + 1 of the window's output area; its first and last rows stay
// blank.
#include "console/console.h"
#include "console/keys.h"
#include "menumaint/editor.h"
#include "toolkit/message.h"
#include "toolkit/screen.h"
#include "toolkit/windows.h"

namespace {

HelpEditorState& H = menumaint::HelpEditor;

void step_right() {
  if (++H.X > kHelpColumns) {
    H.X = 1;
    if (++H.Y > kHelpLines) H.Y = 1;
  }
}

void step_left() {
  if (--H.X < 1) {
    H.X = kHelpColumns;
    if (--H.Y < 1) H.Y = kHelpLines;
  }
}

void delete_char() {
  if (H.X < 1 || H.X > kHelpColumns || H.Y < 1 || H.Y > kHelpLines) return;
  char* line = H.HelpGrid[H.Y];
  for (int x = H.X; x < kHelpColumns; ++x) line[x] = line[x + 1];
  line[kHelpColumns] = ' ';
  con::move_cursor(H.X, H.Y + 1);
  for (int x = H.X; x <= kHelpColumns; ++x) con::write_char(static_cast<uint8_t>(line[x]));
}

void show_help_box() {
  POP_MESSAGE(10, 10, 50, 20, 0, 3, "*** HELP MESSAGE EDITOR ***", menumaint::Editor.HelpText[11]);
  WAIT_AND_CLOSE();
  SET_CURSOR(2);
}

// The item is the one the field number named on entry; only its first 240 characters are
// the grid, and its length stays as it was.
void store_grid() {
  const int k = (H.SavedIndex - 2) / 4;
  if (k < 1 || k > kItemEntries) return;
  std::string& msg = menumaint::Editor.ItemTable[k].HelpMessage;
  if (msg.size() < static_cast<size_t>(kHelpLength)) msg.resize(kHelpLength, ' ');
  for (int y = 1; y <= kHelpLines; ++y)
    for (int x = 1; x <= kHelpColumns; ++x)
      msg[static_cast<size_t>(kHelpColumns * (y - 1) + x - 1)] = H.HelpGrid[y][x];
}

// Returns true when the key leaves the editor.
bool act_on_extended(int scan) {
  switch (scan) {
    case key::kF1: show_help_box(); break;
    case key::kLeft: step_left(); break;
    case key::kRight: step_right(); break;
    case key::kUp: if (--H.Y < 1) H.Y = kHelpLines; break;
    case key::kDown: if (++H.Y > kHelpLines) H.Y = 1; break;
    case key::kHome: H.X = 1; break;
    case key::kEnd: H.X = kHelpColumns; break;
    case key::kPgUp: H.X = 1; H.Y = 1; break;
    case key::kPgDn: H.X = kHelpColumns; H.Y = kHelpLines; break;
    case key::kDel: delete_char(); break;
    case key::kShiftTab: menumaint::Editor.Index = H.SavedIndex - 1; return true;
    default: break;
  }
  return false;
}

bool act_on_key(int k) {
  if (k >= 32 && k <= 126) {
    H.HelpGrid[H.Y][H.X] = static_cast<char>(k);
    con::write_char(static_cast<uint8_t>(k));
    step_right();
  } else if (k == key::kBackspace) {
    step_left();
    delete_char();
  } else if (k == key::kCtrlE) {
    CLEAR_HELP_GRID();
  } else if (k == key::kEnter || k == key::kTab) {
    menumaint::Editor.Index = H.SavedIndex + 1;
    return true;
  }
  return false;
}

}  // namespace

void CLEAR_HELP_GRID() {
  for (int y = 1; y <= kHelpLines; ++y)
    for (int x = 1; x <= kHelpColumns; ++x) H.HelpGrid[y][x] = ' ';
  con::clear_window();
  H.X = 1;
  H.Y = 1;
}

void EDIT_HELP_MESSAGE() {
  MAKE_WINDOW(35, 4, 76, 13, 15, 5, false, "HELP MESSAGE");
  SET_CURSOR(2);
  con::clear_window();
  for (int y = 1; y <= kHelpLines; ++y) {
    con::move_cursor(1, y + 1);
    for (int x = 1; x <= kHelpColumns; ++x) con::write_char(static_cast<uint8_t>(H.HelpGrid[y][x]));
  }
  H.X = 1;
  H.Y = 1;
  H.SavedIndex = menumaint::Editor.Index;

  // Nothing in the window changes while no key is pressed, so the wait blocks.
  for (bool done = false; !done;) {
    con::move_cursor(H.X, H.Y + 1);
    int k = con::read_key();
    if (k == 0) {
      // A zero byte with no scan code behind it is not a key.
      if (!con::key_waiting()) continue;
      done = act_on_extended(con::read_key());
    } else {
      done = act_on_key(k);
    }
  }
  store_grid();
}

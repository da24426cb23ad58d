// The renderer: a pure function from the cells the programs wrote (wanted), the cells the
// terminal is believed to show (shown) and a shadow of the terminal's own state (size, cursor,
// last attribute, cursor shape) to the bytes that bring the terminal up to date. It owns no
// state; terminal.cpp keeps the shown grid and the shadow and writes the bytes.
#pragma once

#include <cstdint>
#include <string>

#include "console/console.h"

namespace con {

constexpr int kGridBytes = 2 * kColumns * kRows;

// What the programs want to see: the cell array (PC text-buffer layout), the cursor (absolute)
// and its kind: 0 hidden, 1 block, 2 underline.
struct Wanted {
  const uint8_t* cells;
  int cur_col, cur_row;
  int cursor_kind;
};

// What the terminal is believed to show. known false: nothing is (every cell is sent).
struct ShownGrid {
  uint8_t cells[kGridBytes];
  bool known;
};

// The terminal as the renderer last left it.
struct TermShadow {
  int cols, rows;        // terminal size in cells
  int cur_col, cur_row;  // cursor, 1-based; 0 when unknown (after column 80, after a repaint)
  int attr;              // last attribute sent; -1 unknown
  int visible;           // cursor shown 1, hidden 0, unknown -1
  int shape;             // cursor shape sent (1 block, 2 underline); -1 unknown
  bool notice;           // the "too small" notice is what the terminal shows
};

struct RenderOptions {
  bool utf8;         // code page 437 through Unicode; else printable ASCII stand-ins
  bool color;        // PC colours as SGR 30-37/40-47/90-97; else monochrome (bold, reverse, ...)
  bool bright_bold;  // bright foregrounds as bold + 30-37, for terminals without 90-97
  bool shapes = true;  // the terminal takes DECSCUSR; else kinds 1 and 2 only show the cursor
};

// The one line shown in place of the screen on a terminal smaller than 80 x 24.
extern const char kTooSmallNotice[];

// Cursor kind of a BIOS cursor shape: a first scan line with bit 5 set hides it, a shape that
// starts at line 0 is a block, any other an underline.
int cursor_kind_of(int first, int last);

// Everything unknown: the next render repaints every cell and sets attribute and cursor anew.
void forget(ShownGrid& shown, TermShadow& term);

// Appends to out the bytes that make the terminal show `want`, and updates shown and term to
// match. Nothing changed appends nothing.
void render(const Wanted& want, const RenderOptions& opt, ShownGrid& shown, TermShadow& term,
            std::string& out);

}  // namespace con

// The renderer: a pure function from the cells the programs wrote (wanted), the cells the
// terminal is believed to show (shown) and a shadow of the terminal's own state (size, cursor,
// last attribute, cursor shape) to the bytes that bring the terminal up to date. It owns no
// state; terminal.cpp keeps the shown grid and the shadow and writes the bytes.
#pragma once

#include <cstdint>
#include <string>

#include "console/console.h"
#include "console/cp437.h"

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
  int col0, row0;        // where the screen stands: its cell (1, 1) is the terminal's (col0+1, row0+1)
  bool centred;          // the outside is left in the terminal's default colours (screen_centred)
  int cur_col, cur_row;  // cursor, 1-based, terminal cells; 0 when unknown (after column 80,
                         // after a repaint)
  int attr;              // last attribute sent; -1 unknown
  int visible;           // cursor shown 1, hidden 0, unknown -1
  int shape;             // cursor shape sent (1 block, 2 underline); -1 unknown
  bool notice;           // the "too small" notice is what the terminal shows
  // The line-drawing set: switched in now (only ever within a render: every render ends in the
  // normal set), G1 designated as it since the last forget (line_shift), and used at all.
  bool line_in = false;
  bool line_g1 = false;
  bool line_used = false;
};

struct RenderOptions {
  bool utf8;         // code page 437 through Unicode; else printable ASCII stand-ins
  bool color;        // PC colours as SGR 30-37/40-47/90-97; else monochrome (bold, reverse, ...)
  bool bright_bold;  // bright foregrounds as bold + 30-37, for terminals without 90-97
  bool shapes = true;  // the terminal takes DECSCUSR; else kinds 1 and 2 only show the cursor
  // A terminal known to keep its cursor row when autowrap is off and to take relative moves
  // (CR, LF, BS, CUF, CUB, CUU, CUD) and erasing (EL, ECH, ED): the shortest sequence for each
  // run of cells. Else every run starts with an absolute move and every cell is written.
  bool economy = false;
  // Erasing fills with the current background colour (terminfo's bce), so blanks in any colour
  // can be erased; without it only blanks shown in the default colours can be.
  bool bce = false;
  // The terminal repeats the character before with REP (CSI n b): an ASCII one only, or any
  // (multi-byte ones too) with rep_any.
  bool rep = false;
  bool rep_any = false;
  // Single lines through the terminal's line-drawing set (DEC special graphics): line_set[i] is
  // the character acsc gives for the i-th of kLineChars (cp437.h), 0 where it gives none (all 0:
  // the set is not used). line_shift: switched by SO / SI, with G1 designated as the set
  // (ESC ) 0) before the first SO after a forget; else by ESC ( 0 and ESC ( B. In UTF-8 only
  // where a run of lines takes fewer bytes so, else for every line (in place of + - |).
  // line_rep: REP after a line character in the set repeats it as a line.
  char line_set[kLineChars] = {};
  bool line_shift = false;
  bool line_rep = false;
  // On a terminal larger than the screen, the screen stands in the middle and the rest is left
  // in the terminal's default colours; else it stands top left and the rest is painted black.
  bool center = false;
};

// The one line shown in place of the screen on a terminal smaller than 80 x 24.
extern const char kTooSmallNotice[];

// Cursor kind of a BIOS cursor shape: a first scan line with bit 5 set hides it, a shape that
// starts at line 0 is a block, any other an underline.
int cursor_kind_of(int first, int last);

// True when the screen stands centred on the terminal the shadow describes: centring is on and
// the terminal is larger than the screen in either direction, by any amount. Then the outside
// is cleared once to the terminal's default colours, never written in a colour; one column or
// row more rounds the offset to 0 but is centred all the same.
bool screen_centred(const TermShadow& term, const RenderOptions& opt);

// Where the screen stands on the terminal the shadow describes: its cell (1, 1) is the
// terminal's (col0 + 1, row0 + 1).
void screen_origin(const TermShadow& term, const RenderOptions& opt, int& col0, int& row0);

// Everything unknown: the next render repaints every cell and sets attribute and cursor anew.
void forget(ShownGrid& shown, TermShadow& term);

// Appends to out the bytes that make the terminal show `want`, and updates shown and term to
// match. Nothing changed appends nothing.
void render(const Wanted& want, const RenderOptions& opt, ShownGrid& shown, TermShadow& term,
            std::string& out);

}  // namespace con

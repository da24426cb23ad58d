// The renderer (see render.h). Rules it keeps, learnt on real terminals:
// - every cell is sent with an explicit foreground and background, never the default colours,
//   and the part of a larger terminal outside the 80 x 25 screen is painted black explicitly
//   (a clear is not trusted to fill with the current background);
// - after column 80 the cursor position is unknown (pending wrap), so the next cell needs a move;
// - the cursor is moved only when the next byte would not land there anyway, and attributes
//   are sent only when they change;
// - no cell byte reaches the terminal as a control character (cp437.h).
#include "console/render.h"

#include <algorithm>

#include "console/cp437.h"

namespace con {

const char kTooSmallNotice[] = "The screen needs a terminal of at least 80 x 24.";

namespace {

// PC colour number (0-7) -> ANSI colour number: the PC has blue at 1 and red at 4.
constexpr int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

inline int cell_offset(int col, int row) { return 2 * kColumns * (row - 1) + 2 * (col - 1); }


std::string cup(int col, int row) {
  std::string s = "\x1b[";
  if (row != 1 || col != 1) s += std::to_string(row);
  if (col != 1) s += ';' + std::to_string(col);
  return s + 'H';
}

void move_to(int col, int row, TermShadow& t, std::string& out) {
  if (t.cur_col == col && t.cur_row == row) return;
  out += cup(col, row);
  t.cur_col = col;
  t.cur_row = row;
}

// Monochrome screens: black on black (with or without the bright and blink bits) is not
// displayed at all, as on the PC's monochrome adapter; the cell shows as a plain blank.
bool mono_hidden(int a) { return (a & 0x77) == 0; }

// Monochrome screens: what an attribute looks like there, as SGR flags.
enum MonoFlag { kBold = 1, kUnderline = 2, kReverse = 4, kBlink = 8 };
int mono_flags(int a) {
  if (mono_hidden(a)) return 0;
  const int fg = a & 0x0F, bg = (a >> 4) & 0x07;
  int f = 0;
  if (fg & 8) f |= kBold;
  if (bg != 0) f |= kReverse;
  else if ((fg & 7) == 1) f |= kUnderline;
  if (a & 0x80) f |= kBlink;
  return f;
}

void add_param(std::string& p, const char* s) {
  if (!p.empty()) p += ';';
  p += s;
}
void add_param(std::string& p, int n) { add_param(p, std::to_string(n).c_str()); }

void set_attr_mono(int a, TermShadow& t, std::string& out) {
  const int f = mono_flags(a);
  if (t.attr >= 0 && mono_flags(t.attr) == f) return;
  std::string p = "0";
  if (f & kBold) add_param(p, 1);
  if (f & kUnderline) add_param(p, 4);
  if (f & kBlink) add_param(p, 5);
  if (f & kReverse) add_param(p, 7);
  out += "\x1b[" + p + "m";
  t.attr = a;
}

void set_attr_color(int a, const RenderOptions& opt, TermShadow& t, std::string& out) {
  if (t.attr == a) return;
  const bool fresh = t.attr < 0;
  const int old = fresh ? 0 : t.attr;
  const int fg = a & 0x0F, bg = (a >> 4) & 0x07, blink = a & 0x80;
  std::string p;
  if (fresh) add_param(p, 0);
  if (opt.bright_bold) {
    if (fresh ? (fg & 8) != 0 : ((old ^ a) & 0x08) != 0) add_param(p, (fg & 8) ? 1 : 22);
    if (fresh || ((old ^ a) & 0x07)) add_param(p, 30 + kAnsi[fg & 7]);
  } else if (fresh || ((old ^ a) & 0x0F)) {
    add_param(p, ((fg & 8) ? 90 : 30) + kAnsi[fg & 7]);
  }
  if (fresh || ((old ^ a) & 0x70)) add_param(p, 40 + kAnsi[bg]);
  if (fresh ? blink != 0 : ((old ^ a) & 0x80) != 0) add_param(p, blink ? 5 : 25);
  out += "\x1b[" + p + "m";
  t.attr = a;
}

void set_attr(int a, const RenderOptions& opt, TermShadow& t, std::string& out) {
  if (opt.color)
    set_attr_color(a, opt, t, out);
  else
    set_attr_mono(a, t, out);
}

const char* glyph(uint8_t ch, const RenderOptions& opt) {
  return opt.utf8 ? cp437_utf8(ch) : cp437_ascii_str(ch);
}

// The character a cell shows in its attribute on this screen.
uint8_t shown_char(uint8_t ch, uint8_t attr, const RenderOptions& opt) {
  return !opt.color && mono_hidden(attr) ? ' ' : ch;
}

// True when the attributes look the same on this screen, so no SGR goes between them.
bool same_look(int a, int b, const RenderOptions& opt) {
  if (a < 0 || b < 0) return false;
  return opt.color ? a == b : mono_flags(a) == mono_flags(b);
}

void put_glyph(uint8_t ch, const RenderOptions& opt, TermShadow& t, std::string& out) {
  out += glyph(ch, opt);
  // Past column 80 the terminal may be in its pending-wrap state: position unknown.
  t.cur_col = t.cur_col >= kColumns ? 0 : t.cur_col + 1;
  if (t.cur_col == 0) t.cur_row = 0;
}

// The cursor stands on this row left of the changed cell at col, on unchanged cells: when
// rewriting those (in the attribute already set) takes fewer bytes than a move, rewrite them.
void rewrite_gap(const uint8_t* cells, int col, int row, const RenderOptions& opt, TermShadow& t,
                 std::string& out) {
  std::string gap;
  const size_t move_cost = cup(col, row).size();
  for (int c = t.cur_col; c < col; ++c) {
    const int i = cell_offset(c, row);
    if (!same_look(cells[i + 1], t.attr, opt)) return;
    gap += glyph(shown_char(cells[i], cells[i + 1], opt), opt);
    if (gap.size() >= move_cost) return;
  }
  out += gap;
  t.cur_col = col;
}

// Black blanks from (col, row) to the terminal's right edge.
void paint_outside(int col, int row, const RenderOptions& opt, TermShadow& t, std::string& out) {
  if (col > t.cols) return;
  move_to(col, row, t, out);
  set_attr(0x07, opt, t, out);
  out.append(static_cast<size_t>(t.cols - col + 1), ' ');
  t.cur_col = 0;
  t.cur_row = 0;
}

void render_notice(TermShadow& t, std::string& out) {
  if (t.notice) return;
  out += "\x1b[0m\x1b[H\x1b[2J";
  const std::string notice(kTooSmallNotice);
  out += notice.substr(0, static_cast<size_t>(std::max(t.cols, 0)));
  t.notice = true;
  t.cur_col = t.cur_row = 0;
  t.attr = -1;
}

void render_cursor(const Wanted& w, const RenderOptions& opt, int shown_rows, TermShadow& t,
                   std::string& out) {
  int kind = w.cursor_kind;
  if (w.cur_row > shown_rows || w.cur_row < 1 || w.cur_col < 1 || w.cur_col > kColumns) kind = 0;
  if (kind == 0) {
    if (t.visible != 0) out += "\x1b[?25l";
    t.visible = 0;
    return;
  }
  move_to(w.cur_col, w.cur_row, t, out);
  if (t.shape != kind && opt.shapes) out += kind == 1 ? "\x1b[1 q" : "\x1b[3 q";  // blinking
  if (t.visible != 1) out += "\x1b[?25h";
  t.shape = kind;
  t.visible = 1;
}

}  // namespace

int cursor_kind_of(int first, int last) {
  (void)last;
  if (first & 0x20) return 0;
  return first == 0 ? 1 : 2;
}

void forget(ShownGrid& shown, TermShadow& term) {
  shown.known = false;
  term.cur_col = term.cur_row = 0;
  term.attr = -1;
  term.visible = -1;
  term.shape = -1;
  term.notice = false;
}

void render(const Wanted& want, const RenderOptions& opt, ShownGrid& shown, TermShadow& term,
            std::string& out) {
  // 1. Too small for the screen: one notice line until the terminal is made large enough.
  if (term.cols < kColumns || term.rows < kRows - 1) {
    render_notice(term, out);
    shown.known = false;
    return;
  }
  if (term.notice) forget(shown, term);

  // 2. The cells that differ, row by row; on a full repaint also the outside, in black.
  const bool full = !shown.known;
  const int shown_rows = std::min(kRows, term.rows);
  for (int r = 1; r <= shown_rows; ++r) {
    for (int c = 1; c <= kColumns; ++c) {
      const int i = cell_offset(c, r);
      if (!full && shown.cells[i] == want.cells[i] && shown.cells[i + 1] == want.cells[i + 1])
        continue;
      if (term.cur_row == r && term.cur_col > 0 && term.cur_col < c)
        rewrite_gap(want.cells, c, r, opt, term, out);
      move_to(c, r, term, out);
      set_attr(want.cells[i + 1], opt, term, out);
      put_glyph(shown_char(want.cells[i], want.cells[i + 1], opt), opt, term, out);
      shown.cells[i] = want.cells[i];
      shown.cells[i + 1] = want.cells[i + 1];
    }
    if (full) paint_outside(kColumns + 1, r, opt, term, out);
  }
  if (full)
    for (int r = shown_rows + 1; r <= term.rows; ++r) paint_outside(1, r, opt, term, out);
  shown.known = true;

  // 3. The cursor where the programs left it, in its kind.
  render_cursor(want, opt, shown_rows, term, out);
}

}  // namespace con

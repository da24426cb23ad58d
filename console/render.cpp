// The renderer (see render.h). What a user gets for writing only the cells that changed, in
// the fewest bytes: the full menu in about 1.2 s and one move in about 50 bytes on a 9600 bit/s
// line (bench/menuexec/measure.sh). Rules it keeps, learnt on real terminals:
// - every cell is shown with an explicit foreground and background, never the default colours;
//   a blank is erased (EL, ECH, ED) instead of written only where the terminal erases with the
//   current background (bce), or where the blank shows in the default colours anyway;
// - outside the screen a larger terminal is painted black explicitly, or, with the screen
//   centred, cleared once to its default colours and never written again;
// - after column 80 the cursor column is unknown (pending wrap), so the next cell needs a move;
//   only terminals known to honour autowrap off (economy) keep its row;
// - the cursor is moved only when the next byte would not land there anyway, by the shortest
//   sequence the terminal takes, and attributes are sent only when they change;
// - single lines go through the terminal's line-drawing set where it is to be used (in UTF-8 for
//   a run only where that is shorter), nothing but lines and blanks is written while it is in,
//   and every frame ends in the normal set, so that whatever writes next finds it;
// - no cell byte reaches the terminal as a control character (cp437.h).
#include "console/render.h"

#include <algorithm>
#include <cstring>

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

// CSI n final, with n left out where it is 1.
std::string csi_n(int n, char final) {
  return n == 1 ? std::string("\x1b[") + final : "\x1b[" + std::to_string(n) + final;
}

std::string horizontal(int from, int to) {
  if (to > from) return csi_n(to - from, 'C');
  if (from - to <= 3) return std::string(static_cast<size_t>(from - to), '\b');
  if (to < from) return csi_n(from - to, 'D');
  return {};
}

std::string vertical(int from, int to) {
  if (to > from) return to - from <= 3 ? std::string(static_cast<size_t>(to - from), '\n')
                                       : csi_n(to - from, 'B');
  if (to < from) return csi_n(from - to, 'A');
  return {};
}

// The shortest bytes that take the cursor to (col, row) of the terminal; relative moves only on
// an economy terminal and from a known row. LF never scrolls: the target row is on the terminal.
std::string move_seq(int col, int row, const TermShadow& t, const RenderOptions& opt) {
  std::string best = cup(col, row);
  if (!opt.economy || t.cur_row <= 0) return best;
  const std::string v = vertical(t.cur_row, row);
  if (t.cur_col > 0) {
    const std::string rel = v + horizontal(t.cur_col, col);
    if (rel.size() < best.size()) best = rel;
  }
  const std::string cr = "\r" + v + horizontal(1, col);
  if (cr.size() < best.size()) best = cr;
  return best;
}

void move_to(int col, int row, const RenderOptions& opt, TermShadow& t, std::string& out) {
  if (t.cur_col == col && t.cur_row == row) return;
  out += move_seq(col, row, t, opt);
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

// The character the line-drawing set shows ch by; 0 where ch is no single line or the
// terminal's acsc gives none for it.
char line_char(uint8_t ch, const RenderOptions& opt) {
  const int i = cp437_line_index(ch);
  return i < 0 ? 0 : opt.line_set[i];
}

// True for a glyph that is one blank: the same in either set.
bool blank_glyph(uint8_t ch, const RenderOptions& opt) {
  const char* g = glyph(ch, opt);
  return g[0] == ' ' && g[1] == 0;
}

// Only lines and blanks are written while the line-drawing set is in: tmux shows + , - . 0 in
// it as arrows and a block, DEC terminals _ and the lower case as other pictures.
void switch_lines(bool in, const RenderOptions& opt, TermShadow& t, std::string& out) {
  if (t.line_in == in) return;
  if (in && opt.line_shift && !t.line_g1) {
    out += "\x1b)0";
    t.line_g1 = true;
  }
  out += opt.line_shift ? (in ? "\x0e" : "\x0f") : (in ? "\x1b(0" : "\x1b(B");
  t.line_in = in;
  t.line_used = t.line_used || in;
}

// True when the glyph is one ASCII byte.
bool ascii_glyph(uint8_t ch, const RenderOptions& opt) {
  const char* g = glyph(ch, opt);
  return static_cast<unsigned char>(g[0]) < 0x80 && g[0] != 0 && g[1] == 0;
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

// True when erasing (in attribute a) gives the cell a blank shows in a: the background is the
// colour set (bce) or the default one anyway (monochrome, where neither reverse nor underline
// may be lost). A blinking blank is written, so that it keeps its blink.
bool erasable(int a, const RenderOptions& opt) {
  if (!opt.economy || (a & 0x80)) return false;
  if (opt.color) return opt.bce;
  return (mono_flags(a) & (kReverse | kUnderline)) == 0;
}

bool blank_in(const uint8_t* cells, int col, int row, int a, const RenderOptions& opt) {
  const int i = cell_offset(col, row);
  return cells[i + 1] == a && shown_char(cells[i], cells[i + 1], opt) == ' ';
}

// in_set: a line goes out through the line-drawing set, switched in if it is not.
void put_glyph(uint8_t ch, bool in_set, const RenderOptions& opt, TermShadow& t, std::string& out) {
  const char l = in_set ? line_char(ch, opt) : 0;
  if (l) {
    switch_lines(true, opt, t, out);
    out += l;
  } else {
    if (!blank_glyph(ch, opt)) switch_lines(false, opt, t, out);
    out += glyph(ch, opt);
  }
  // Past the screen's column 80 the terminal may be in its pending-wrap state: column unknown.
  if (t.cur_col > 0 && t.cur_col < t.col0 + kColumns) {
    ++t.cur_col;
    return;
  }
  t.cur_col = 0;
  if (!opt.economy) t.cur_row = 0;
}

// The cursor stands on this row left of the changed cell at col, on unchanged cells: when
// rewriting those (in the attribute already set) takes fewer bytes than a move, rewrite them.
void rewrite_gap(const uint8_t* cells, int col, int row, const RenderOptions& opt, TermShadow& t,
                 std::string& out) {
  std::string gap;
  const size_t move_cost = move_seq(col + t.col0, row + t.row0, t, opt).size();
  for (int c = t.cur_col - t.col0; c < col; ++c) {
    const int i = cell_offset(c, row);
    if (!same_look(cells[i + 1], t.attr, opt)) return;
    const uint8_t ch = shown_char(cells[i], cells[i + 1], opt);
    const char l = t.line_in ? line_char(ch, opt) : 0;
    if (l) gap += l;
    else if (t.line_in && !blank_glyph(ch, opt)) return;  // would need the normal set
    else gap += glyph(ch, opt);
    if (gap.size() >= move_cost) return;
  }
  out += gap;
  t.cur_col = col + t.col0;
}

// Takes the cursor to the screen's cell (col, row) the cheapest way.
void position(const uint8_t* cells, int col, int row, const RenderOptions& opt, TermShadow& t,
              std::string& out) {
  if (t.cur_row == row + t.row0 && t.cur_col > t.col0 && t.cur_col < col + t.col0)
    rewrite_gap(cells, col, row, opt, t, out);
  move_to(col + t.col0, row + t.row0, opt, t, out);
}

// Black blanks from (col, row) of the terminal to its right edge.
void paint_outside(int col, int row, const RenderOptions& opt, TermShadow& t, std::string& out) {
  if (col > t.cols) return;
  move_to(col, row, opt, t, out);
  set_attr(0x07, opt, t, out);
  if (erasable(0x07, opt)) {
    out += "\x1b[K";
    return;
  }
  out.append(static_cast<size_t>(t.cols - col + 1), ' ');
  t.cur_col = 0;
  if (!opt.economy) t.cur_row = 0;
}

// The erasable attribute most blanks of the screen are in; -1 when no blank is erasable.
int fill_attr(const uint8_t* cells, const RenderOptions& opt) {
  int count[256] = {};
  for (int i = 0; i < kGridBytes; i += 2)
    if (shown_char(cells[i], cells[i + 1], opt) == ' ') ++count[cells[i + 1]];
  int best = -1;
  for (int a = 0; a < 256; ++a)
    if (count[a] > 0 && erasable(a, opt) && (best < 0 || count[a] > count[best])) best = a;
  return best;
}

// Cells col..80 of the row that differ from what is shown.
bool changes_after(const uint8_t* want, const ShownGrid& shown, int col, int row) {
  for (int c = col; c <= kColumns; ++c) {
    const int i = cell_offset(c, row);
    if (shown.cells[i] != want[i] || shown.cells[i + 1] != want[i + 1]) return true;
  }
  return false;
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
  move_to(w.cur_col + t.col0, w.cur_row + t.row0, opt, t, out);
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
  term.col0 = term.row0 = -1;
  term.cur_col = term.cur_row = 0;
  term.attr = -1;
  term.visible = -1;
  term.shape = -1;
  term.notice = false;
  term.line_in = false;
  term.line_g1 = false;
}

bool screen_centred(const TermShadow& term, const RenderOptions& opt) {
  return opt.center && (term.cols > kColumns || term.rows > kRows);
}

void screen_origin(const TermShadow& term, const RenderOptions& opt, int& col0, int& row0) {
  col0 = row0 = 0;
  if (!opt.center) return;
  if (term.cols > kColumns) col0 = (term.cols - kColumns) / 2;
  if (term.rows > kRows) row0 = (term.rows - kRows) / 2;
}

namespace {

// A run of cells from (col, row) the same as it: their number, at most to column 80.
int same_run(const uint8_t* cells, int col, int row) {
  const int i = cell_offset(col, row);
  int n = 1;
  while (col + n <= kColumns && cells[i + 2 * n] == cells[i] && cells[i + 2 * n + 1] == cells[i + 1])
    ++n;
  return n;
}

// The bytes of n copies of a character of `one` bytes, with REP where it may follow and is shorter.
size_t run_bytes(size_t one, int n, bool rep) {
  const size_t plain = one * static_cast<size_t>(n);
  return rep && n > 1 ? std::min(plain, one + csi_n(n - 1, 'b').size()) : plain;
}

// True when the run of changed lines from (col, row) takes fewer bytes through the line-drawing
// set, its switches in and out included, than in UTF-8; REP counted where it would be sent.
bool lines_save(const uint8_t* want, const ShownGrid& shown, bool full, int col, int row,
                const RenderOptions& opt, const TermShadow& t) {
  size_t utf8 = 0, set = opt.line_shift ? (t.line_g1 ? 2 : 5) : 6;
  for (int c = col; c <= kColumns;) {
    const int i = cell_offset(c, row);
    const bool same = shown.cells[i] == want[i] && shown.cells[i + 1] == want[i + 1];
    const uint8_t ch = shown_char(want[i], want[i + 1], opt);
    if ((same && !full) || !line_char(ch, opt)) break;
    const int n = same_run(want, c, row);
    utf8 += run_bytes(std::strlen(glyph(ch, opt)), n, opt.rep && opt.rep_any);
    set += run_bytes(1, n, opt.rep && opt.line_rep);
    c += n;
  }
  return set < utf8;
}

int changed_cells(const uint8_t* want, const ShownGrid& shown) {
  int n = 0;
  for (int i = 0; i < kGridBytes; i += 2)
    if (shown.cells[i] != want[i] || shown.cells[i + 1] != want[i + 1]) ++n;
  return n;
}

void render_frame(const Wanted& want, const RenderOptions& opt, ShownGrid& shown,
                  TermShadow& term, std::string& out) {
  const int col0 = term.col0;
  // 1. A full repaint starts from a cleared terminal where it can: in its default colours
  //    around a centred screen, else in the colour most blanks are in, which then need no byte.
  bool full = !shown.known;
  const bool centred = term.centred;
  const bool outside = full && !centred;
  if (full && centred) {
    out += "\x1b[0m\x1b[2J";
    term.attr = -1;
  } else if (full && opt.economy) {
    const int fill = fill_attr(want.cells, opt);
    if (fill >= 0) {
      set_attr(fill, opt, term, out);
      out += "\x1b[2J";
      for (int i = 0; i < kGridBytes; i += 2) {
        shown.cells[i] = ' ';
        shown.cells[i + 1] = static_cast<uint8_t>(fill);
      }
      full = false;
    }
  }

  // 2. The cells that differ, row by row; a run of blanks is erased, a run of one character
  //    repeated, where that is shorter.
  const int shown_rows = std::min(kRows, term.rows);
  for (int r = 1; r <= shown_rows; ++r) {
    for (int c = 1; c <= kColumns; ++c) {
      const int i = cell_offset(c, r);
      if (!full && shown.cells[i] == want.cells[i] && shown.cells[i + 1] == want.cells[i + 1])
        continue;
      const uint8_t a = want.cells[i + 1];
      if (blank_in(want.cells, c, r, a, opt) && erasable(a, opt)) {
        int e = c;
        while (e < kColumns && blank_in(want.cells, e + 1, r, a, opt)) ++e;
        const int n = e - c + 1;
        const bool to_edge = e == kColumns && col0 + kColumns == term.cols;
        const bool more = e < kColumns && (full || changes_after(want.cells, shown, e + 1, r));
        const std::string erase = to_edge ? std::string("\x1b[K") : csi_n(n, 'X');
        if (erase.size() + (more ? 4 : 0) < static_cast<size_t>(n)) {
          position(want.cells, c, r, opt, term, out);
          set_attr(a, opt, term, out);
          out += erase;
          std::copy(want.cells + i, want.cells + i + 2 * n, shown.cells + i);
          c = e;
          continue;
        }
      }
      position(want.cells, c, r, opt, term, out);
      set_attr(a, opt, term, out);
      const uint8_t ch = shown_char(want.cells[i], a, opt);
      const bool line = line_char(ch, opt) != 0;
      put_glyph(ch, line && (term.line_in || !opt.utf8 || lines_save(want.cells, shown, full, c, r, opt, term)),
                opt, term, out);
      shown.cells[i] = want.cells[i];
      shown.cells[i + 1] = a;
      // REP after a multi-byte character only where the terminal is known to repeat it: tmux
      // repeats nothing after one, whatever the terminfo entry it is run under claims. After a
      // line in the line-drawing set only where it is known to repeat it as a line.
      const bool in_set = line && term.line_in;
      if (!opt.rep || c == kColumns || (in_set && !opt.line_rep) ||
          (!in_set && !opt.rep_any && !ascii_glyph(ch, opt)))
        continue;
      const int n = same_run(want.cells, c, r) - 1;
      const std::string rep = csi_n(n, 'b');
      if (n <= 0 || rep.size() >= static_cast<size_t>(n) * (in_set ? 1 : std::strlen(glyph(ch, opt))))
        continue;
      out += rep;
      std::copy(want.cells + i, want.cells + i + 2 * n + 2, shown.cells + i);
      c += n;
      term.cur_col = c == kColumns ? 0 : term.cur_col + n;  // after column 80: unknown
    }
    if (outside) paint_outside(kColumns + 1, r, opt, term, out);
  }
  if (outside)
    for (int r = shown_rows + 1; r <= term.rows; ++r) paint_outside(1, r, opt, term, out);
  shown.known = true;
  switch_lines(false, opt, term, out);

  // 3. The cursor where the programs left it, in its kind.
  render_cursor(want, opt, shown_rows, term, out);
}

}  // namespace

void render(const Wanted& want, const RenderOptions& opt, ShownGrid& shown, TermShadow& term,
            std::string& out) {
  // Too small for the screen: one notice line until the terminal is made large enough.
  if (term.cols < kColumns || term.rows < kRows - 1) {
    render_notice(term, out);
    shown.known = false;
    return;
  }
  if (term.notice) forget(shown, term);
  int col0, row0;
  screen_origin(term, opt, col0, row0);
  const bool centred = screen_centred(term, opt);
  if (col0 != term.col0 || row0 != term.row0 || centred != term.centred) {
    shown.known = false;
    term.col0 = col0;
    term.row0 = row0;
    term.centred = centred;
  }
  // Where most of the screen changes, a repaint from a cleared terminal may take fewer bytes
  // than the changes: both are made and the shorter is sent.
  if (opt.economy && shown.known && changed_cells(want.cells, shown) > kColumns * kRows / 2) {
    ShownGrid fresh_shown = shown;
    TermShadow fresh_term = term;
    fresh_shown.known = false;
    std::string fresh;
    render_frame(want, opt, fresh_shown, fresh_term, fresh);
    std::string diff;
    render_frame(want, opt, shown, term, diff);
    if (fresh.size() < diff.size()) {
      shown = fresh_shown;
      term = fresh_term;
      diff.swap(fresh);
    }
    out += diff;
    return;
  }
  render_frame(want, opt, shown, term, out);
}

}  // namespace con

// The renderer's bytes fed to a terminal emulator (libvterm): for random pairs of screens, the
// emulator shows the wanted cells after the first screen is painted from nothing and after the
// second is painted over it, character for character and colour for colour, for each kind of
// terminal the back end tells apart by TERM, and on a larger terminal with the screen centred or
// top left.
#include <gtest/gtest.h>
#include <vterm.h>

#include <cstring>
#include <random>

#include "console/render.h"
#include "tests/common/termbytes.h"
#include "tests/common/tmuxpane.h"
#include "tests/common/vtscreen.h"

namespace {

using con::kColumns;
using con::kRows;

struct Kind {
  const char* name;
  con::RenderOptions opt;
};

con::RenderOptions options(bool color, bool bright_bold, bool shapes, bool economy, bool bce,
                           bool rep = false) {
  con::RenderOptions o{true, color, bright_bold};
  o.rep = rep;
  o.shapes = shapes;
  o.economy = economy;
  o.bce = bce;
  return o;
}

// With the line-drawing set of the entries xterm (ESC ( 0) or tmux and screen (SO / SI), as the
// back end takes it after the terminal's answers (termanswer.h): xterm repeats any character,
// tmux an ASCII one, both a line in the set; screen none. utf8 false: the C locale.
con::RenderOptions with_lines(con::RenderOptions o, bool shift, bool rep, bool rep_any,
                              bool utf8 = true) {
  for (int i = 0; i < con::kLineChars; ++i) o.line_set[i] = con::kLineNames[i];
  o.line_shift = shift;
  o.rep = o.line_rep = rep;
  o.rep_any = rep_any;
  o.utf8 = utf8;
  return o;
}

// What open_terminal chooses for these TERM values.
const Kind kKinds[] = {
    {"xterm-256color, xterm's answers", with_lines(options(true, false, true, true, true), false, true, true)},
    {"tmux-256color, tmux's answers", with_lines(options(true, false, true, true, true), true, true, false)},
    {"screen, screen's answers", with_lines(options(true, false, true, true, false), true, false, false)},
    {"xterm-256color, C locale", with_lines(options(true, false, true, true, true), false, false, false, false)},
    {"terminfo with acsc, C locale", with_lines(options(true, false, true, false, false), true, false, false, false)},
    {"xterm-256color", options(true, false, true, true, true)},
    {"terminfo with bce, rep, 16 colours", options(true, false, true, true, true, true)},
    {"tmux-256color", options(true, false, true, true, true)},
    {"screen", options(true, false, true, true, false)},
    {"linux", options(true, true, false, true, true)},
    {"vt100", options(false, false, true, false, false)},
    {"xterm-256color NO_COLOR", options(false, false, true, true, true)},
    {"dumb or unknown", options(true, false, true, false, false)},
};

// PC colour number of an emulator colour: -1 the default one.
int pc_of(const VTermColor& c, bool fg) {
  if (fg ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c)) return -1;
  if (!VTERM_COLOR_IS_INDEXED(&c)) return -2;
  static const int kPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return kPc[c.indexed.idx & 7] | (c.indexed.idx & 8);
}

struct Emulator {
  VTerm* vt;
  VTermScreen* screen;
  int cols, rows;
  Emulator(int c, int r) : vt(vterm_new(r, c)), cols(c), rows(r) {
    vterm_set_utf8(vt, 1);
    screen = vterm_obtain_screen(vt);
    vterm_screen_reset(screen, 1);
    // The terminal modes the back end sets on open: autowrap off.
    feed("\x1b[?7l");
  }
  ~Emulator() { vterm_free(vt); }
  void feed(const std::string& s) { vterm_input_write(vt, s.data(), s.size()); }
  VTermScreenCell at(int col, int row) const {
    VTermScreenCell c;
    vterm_screen_get_cell(screen, VTermPos{row - 1, col - 1}, &c);
    return c;
  }
};

struct Grid {
  uint8_t cells[con::kGridBytes];
  int cur_col, cur_row, kind;
};

// Screens like the programs draw: a background, boxes of blanks, box lines and words in their
// own colours, scattered single cells, now and then a blinking or hidden (black on black) run.
void random_grid(std::mt19937& rng, Grid& g) {
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  const uint8_t chars[] = {' ', ' ', ' ', 'A', 'z', '7', '+', 0xC4, 0xCD, 0xB3, 0xC5, 0xDA, 0xDB, 0xB0, 0x00, 0xFF};
  auto attr = [&] {
    int a = pick(128);
    if (pick(8) == 0) a |= 0x80;
    if (pick(10) == 0) a &= 0x88;
    return static_cast<uint8_t>(a);
  };
  const uint8_t back = attr();
  for (int i = 0; i < con::kGridBytes; i += 2) {
    g.cells[i] = ' ';
    g.cells[i + 1] = back;
  }
  const int rects = pick(12);
  for (int k = 0; k < rects; ++k) {
    const int l = 1 + pick(kColumns), t = 1 + pick(kRows);
    const int r = l + pick(kColumns - l + 1), b = t + pick(kRows - t + 1);
    const uint8_t ch = chars[pick(sizeof chars)], a = attr();
    for (int row = t; row <= b; ++row)
      for (int col = l; col <= r; ++col) {
        const int i = 2 * kColumns * (row - 1) + 2 * (col - 1);
        g.cells[i] = ch;
        g.cells[i + 1] = a;
      }
  }
  const int singles = pick(200);
  for (int k = 0; k < singles; ++k) {
    const int i = 2 * pick(kColumns * kRows);
    g.cells[i] = pick(3) ? static_cast<uint8_t>(32 + pick(95)) : chars[pick(sizeof chars)];
    if (pick(2)) g.cells[i + 1] = attr();
  }
  g.cur_col = 1 + pick(kColumns);
  g.cur_row = 1 + pick(kRows);
  g.kind = pick(3);
}

// A second screen: the first with a few changes (a moved highlight, a tick, a popup) or a new one.
void changed_grid(std::mt19937& rng, const Grid& from, Grid& g) {
  if (rng() % 4 == 0) return random_grid(rng, g);
  Grid other;
  random_grid(rng, other);
  g = from;
  const int row = 1 + static_cast<int>(rng() % kRows), rows = 1 + static_cast<int>(rng() % 6);
  const int col = 1 + static_cast<int>(rng() % kColumns);
  for (int r = row; r < row + rows && r <= kRows; ++r)
    for (int c = col; c <= kColumns; ++c) {
      const int i = 2 * kColumns * (r - 1) + 2 * (c - 1);
      g.cells[i] = other.cells[i];
      g.cells[i + 1] = other.cells[i + 1];
    }
  g.cur_col = other.cur_col;
  g.cur_row = other.cur_row;
  g.kind = other.kind;
}

// A cell as an emulator shows it; known false where the emulator cannot tell its colours (tmux,
// past the last cell written on a row).
struct Seen {
  uint32_t cp;
  int fg, bg;  // PC colours, -1 the default one
  bool blink, bold, reverse, underline;
  bool known;
};

Seen seen_in(const Emulator& e, int col, int row) {
  const VTermScreenCell c = e.at(col, row);
  return Seen{c.chars[0] == 0 ? ' ' : c.chars[0], pc_of(c.fg, true), pc_of(c.bg, false),
              c.attrs.blink != 0, c.attrs.bold != 0, c.attrs.reverse != 0, c.attrs.underline != 0,
              true};
}

Seen seen_in(const vt::TmuxPane::Screen& s, int col, int row) {
  const vt::Cell& c = s.at(col, row);
  return Seen{c.cp, c.fg, c.bg, c.blink, c.bold, c.reverse, c.underline, s.known(col, row)};
}

// Compares an emulator's cells with the wanted screen at (col0, row0); an empty string when
// they agree. cursor: the emulator's cursor (1-based).
template <class Screen>
std::string difference(const Screen& e, int cols, int rows, int cur_col, int cur_row, const Grid& g,
                       const con::RenderOptions& opt, int col0, int row0, bool centred) {
  for (int row = 1; row <= rows; ++row)
    for (int col = 1; col <= cols; ++col) {
      const Seen c = seen_in(e, col, row);
      const uint32_t cp = c.cp;
      const int fg = c.fg, bg = c.bg;
      const int sc = col - col0, sr = row - row0;
      const std::string where = "cell " + std::to_string(col) + "," + std::to_string(row) + ": ";
      if (sc < 1 || sc > kColumns || sr < 1 || sr > kRows) {
        if (cp != ' ') return where + "outside not blank";
        if (c.known && opt.color && bg != (centred ? -1 : 0))
          return where + "outside bg " + std::to_string(bg);
        continue;
      }
      const int i = 2 * kColumns * (sr - 1) + 2 * (sc - 1);
      const uint8_t a = g.cells[i + 1];
      uint8_t ch = g.cells[i];
      if (!opt.color && (a & 0x77) == 0) ch = ' ';
      // Outside UTF-8 the ASCII stand-ins, but for the lines the line-drawing set gives.
      const int line = con::cp437_line_index(ch);
      const uint32_t want_cp = opt.utf8 || (line >= 0 && opt.line_set[line])
                                   ? vt::cp437_to_unicode(ch)
                                   : static_cast<uint8_t>(con::cp437_ascii(ch));
      if (cp != want_cp)
        return where + "character " + std::to_string(cp) + " for " + std::to_string(want_cp);
      const bool blank = want_cp == ' ';
      if (!c.known) continue;
      if (opt.color) {
        if (bg != ((a >> 4) & 7)) return where + "bg " + std::to_string(bg);
        if (c.blink != !!(a & 0x80)) return where + "blink";
        if (blank) continue;
        const int want_fg = opt.bright_bold ? (a & 7) : (a & 15);
        if (fg != want_fg) return where + "fg " + std::to_string(fg);
        if (opt.bright_bold && c.bold != !!(a & 8)) return where + "bold";
      } else {
        if (fg != -1 || bg != -1) return where + "a colour on a monochrome screen";
        const bool hidden = (a & 0x77) == 0;
        const bool reverse = !hidden && ((a >> 4) & 7) != 0;
        const bool underline = !hidden && !reverse && (a & 7) == 1;
        if (c.reverse != reverse) return where + "reverse";
        if (c.underline != underline) return where + "underline";
        if (blank) continue;
        if (c.bold != (!hidden && (a & 8))) return where + "bold";
        if (c.blink != (!hidden && (a & 0x80))) return where + "blink";
      }
    }
  if (g.kind != 0 && (cur_col != g.cur_col + col0 || cur_row != g.cur_row + row0)) return "cursor";
  return {};
}

std::string difference(const Emulator& e, const Grid& g, const con::RenderOptions& opt, int col0,
                       int row0, bool centred) {
  VTermPos p;
  vterm_state_get_cursorpos(vterm_obtain_state(e.vt), &p);
  return difference(e, e.cols, e.rows, p.col + 1, p.row + 1, g, opt, col0, row0, centred);
}

struct Layout {
  int cols, rows;
  bool center;
  int col0, row0;
  // The outside in the terminal's default colours: centring on a terminal larger in either
  // direction, by one column or row too.
  bool centred() const { return center && (cols > kColumns || rows > kRows); }
};

TEST(RenderEmulated, RandomScreenPairsShowExactlyWhatIsWanted) {
  const Layout layouts[] = {{80, 25, true, 0, 0}, {80, 24, true, 0, 0}, {97, 31, true, 8, 3},
                            {81, 25, true, 0, 0},  {80, 26, true, 0, 0}, {81, 26, true, 0, 0},
                            {90, 28, false, 0, 0}, {81, 26, false, 0, 0}};
  std::mt19937 rng(16);
  for (const Kind& kind : kKinds)
    for (const Layout& lay : layouts) {
      con::RenderOptions opt = kind.opt;
      opt.center = lay.center;
      const bool centred = lay.centred();
      for (int round = 0; round < 40; ++round) {
        Grid a, b;
        random_grid(rng, a);
        changed_grid(rng, a, b);
        Emulator e(lay.cols, lay.rows);
        con::ShownGrid shown;
        con::TermShadow term;
        term.cols = lay.cols;
        term.rows = lay.rows;
        con::forget(shown, term);
        for (const Grid* g : {&a, &b}) {
          std::string out;
          con::render(con::Wanted{g->cells, g->cur_col, g->cur_row, g->kind}, opt, shown, term,
                      out);
          e.feed(out);
          if (!opt.rep_any) {
            ASSERT_EQ("", vt::RepAfterNonAscii(out)) << kind.name << ", round " << round;
          }
          ASSERT_EQ("", vt::LineSetMisuse(out)) << kind.name << ", round " << round;
          if (centred) {
            ASSERT_EQ("", vt::ColouredEraseOutside(out, lay.cols))
                << kind.name << " on " << lay.cols << "x" << lay.rows << ", round " << round;
          }
          Grid seen = *g;
          if (seen.cur_row > lay.rows) seen.kind = 0;  // off the terminal: hidden
          const std::string d = difference(e, seen, opt, lay.col0, lay.row0, centred);
          ASSERT_EQ("", d) << kind.name << " on " << lay.cols << "x" << lay.rows << ", round "
                           << round << (g == &a ? ", first screen" : ", second screen");
        }
      }
    }
}

// A resize between any two sizes, the larger-by-one ones among them, repaints right: the back
// end forgets what is shown at each, and the emulator keeps what it showed at the old size.
TEST(RenderEmulated, AResizeBetweenAnyTwoSizesRepaintsTheScreenAndItsOutsideRight) {
  const Layout chain[] = {{80, 25, true, 0, 0}, {81, 25, true, 0, 0}, {80, 26, true, 0, 0},
                          {100, 30, true, 10, 2}, {81, 26, true, 0, 0}, {80, 25, true, 0, 0},
                          {100, 30, true, 10, 2}, {80, 25, true, 0, 0}};
  std::mt19937 rng(36);
  for (const Kind& kind : kKinds) {
    Grid g;
    random_grid(rng, g);
    Emulator e(80, 25);
    con::ShownGrid shown;
    con::TermShadow term;
    for (const Layout& lay : chain) {
      vterm_set_size(e.vt, lay.rows, lay.cols);
      e.cols = lay.cols;
      e.rows = lay.rows;
      term.cols = lay.cols;
      term.rows = lay.rows;
      con::forget(shown, term);
      con::RenderOptions opt = kind.opt;
      opt.center = lay.center;
      std::string out;
      con::render(con::Wanted{g.cells, g.cur_col, g.cur_row, g.kind}, opt, shown, term, out);
      e.feed(out);
      const std::string where = std::string(kind.name) + " at " + std::to_string(lay.cols) + "x" +
                                std::to_string(lay.rows);
      if (lay.centred()) {
        ASSERT_EQ("", vt::ColouredEraseOutside(out, lay.cols)) << where;
      }
      ASSERT_EQ("", difference(e, g, opt, lay.col0, lay.row0, lay.centred())) << where;
    }
  }
}

}  // namespace

namespace {

// The same property in tmux, fewer rounds (each screen is read back through the tmux program):
// the bytes for each kind of terminal, on 80 x 25 and centred on 100 x 30, show the wanted cells
// there too. tmux repeats only an ASCII character and reports no colour for cells a row
// has only had erased; libvterm shows neither difference.
TEST(RenderEmulated, RandomScreenPairsShowExactlyWhatIsWantedInTmux) {
  const Layout layouts[] = {{80, 25, true, 0, 0}, {100, 30, true, 10, 2}, {81, 25, true, 0, 0},
                            {80, 26, true, 0, 0}, {81, 26, true, 0, 0},  {90, 28, false, 0, 0}};
  vt::TmuxPane pane;
  ASSERT_TRUE(pane.start(80, 25)) << pane.error();
  std::mt19937 rng(23);
  for (const Layout& lay : layouts) {
    pane.resize(lay.cols, lay.rows);
    for (const Kind& kind : kKinds) {
      con::RenderOptions opt = kind.opt;
      if (opt.rep_any) continue;  // xterm's REP after any character: tmux repeats ASCII only
      opt.center = lay.center;
      const bool centred = lay.centred();
      for (int round = 0; round < 6; ++round) {
        Grid a, b;
        random_grid(rng, a);
        changed_grid(rng, a, b);
        // A fresh terminal: reset, then the modes the back end sets on open.
        pane.write("\x1b" "c\x1b[?7l");
        con::ShownGrid shown;
        con::TermShadow term;
        term.cols = lay.cols;
        term.rows = lay.rows;
        con::forget(shown, term);
        for (const Grid* g : {&a, &b}) {
          std::string out;
          con::render(con::Wanted{g->cells, g->cur_col, g->cur_row, g->kind}, opt, shown, term,
                      out);
          pane.write(out);
          if (centred) {
            ASSERT_EQ("", vt::ColouredEraseOutside(out, lay.cols))
                << kind.name << " on " << lay.cols << "x" << lay.rows << ", round " << round;
          }
          vt::TmuxPane::Screen s;
          ASSERT_TRUE(pane.read(s));
          ASSERT_EQ(lay.cols, s.cols);
          const std::string d =
              difference(s, s.cols, s.rows, s.cur_col, s.cur_row, *g, opt, lay.col0, lay.row0, centred);
          ASSERT_EQ("", d) << kind.name << " on " << lay.cols << "x" << lay.rows << ", round "
                           << round << (g == &a ? ", first screen" : ", second screen");
        }
      }
    }
  }
}

}  // namespace

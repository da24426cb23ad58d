// The renderer's bytes: nothing changed sends nothing, one cell one move and one character,
// adjacent cells one move, forget repaints everything, SGR per attribute change, cursor kinds,
// terminal sizes, and no control character from a cell ever reaching the terminal.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "console/cp437.h"
#include "console/render.h"

namespace {

using con::kColumns;
using con::kRows;

// Holds both sides of the renderer's work: the cells, cursor and kind a test wants, and the record
// of what the terminal already shows. That record outlives a flush, so a second flush returns only
// what changed in between.
struct Screen {
  uint8_t cells[con::kGridBytes];
  con::ShownGrid shown;
  con::TermShadow term;
  // The second flag is colour and the third sends bright colours as bold. Economy, bce and rep are
  // switched on by the tests that want them, since they change which bytes a move or a run takes.
  con::RenderOptions opt{true, true, false};
  // Kind 0 is a hidden cursor, so by default the expected strings need no move back to the cursor
  // and no shape after the cells.
  int cur_col = 1, cur_row = 1, kind = 0;

  explicit Screen(int cols = 80, int rows = 25) {
    // Each cell is two bytes, the character and then its attribute, hence the step of two.
    for (int i = 0; i < con::kGridBytes; i += 2) {
      cells[i] = ' ';
      cells[i + 1] = 0x07;
    }
    term.cols = cols;
    term.rows = rows;
    con::forget(shown, term);
  }
  // Does no bounds check, so the text must end within the grid. A string longer than its row runs
  // on into the next one, which lets a 2000-character string put at 1,1 fill the whole screen.
  void put(int col, int row, const std::string& s, uint8_t attr = 0x07) {
    for (size_t k = 0; k < s.size(); ++k) {
      // Columns and rows count from 1. Column 10 of row 5 gives 2*80*4 + 2*9 = 658 for the
      // character, with its attribute at 659.
      const int i = 2 * kColumns * (row - 1) + 2 * (col - 1 + static_cast<int>(k));
      cells[i] = static_cast<uint8_t>(s[k]);
      cells[i + 1] = attr;
    }
  }
  // Returns just the bytes of this one frame. render also brings shown and term up to date, so
  // calling it changes what the next call sends; a test that needs a known starting picture calls
  // it once and drops the result.
  std::string flush() {
    std::string out;
    con::render(con::Wanted{cells, cur_col, cur_row, kind}, opt, shown, term, out);
    return out;
  }
};

// The output without its escape sequences (CSI ... final byte): what lands in cells.
std::string glyphs(const std::string& out) {
  // Drops CSI sequences alone. CR, LF, backspace, SO, SI and the ESC ( and ESC ) designations stay
  // in the result, which the line-drawing test depends on. UTF-8 characters are copied byte by
  // byte.
  std::string g;
  for (size_t i = 0; i < out.size(); ++i) {
    if (out[i] == '\x1b' && i + 1 < out.size() && out[i + 1] == '[') {
      // Steps past ESC and the bracket first, because '[' is 0x5B and would itself pass for a
      // final byte. The scan then stops on the real final byte and the loop's own increment skips
      // it.
      i += 2;
      while (i < out.size() && !(out[i] >= 0x40 && out[i] <= 0x7E)) ++i;
      continue;
    }
    g += out[i];
  }
  return g;
}

// SGR sequences (CSI ... m) in the output.
int sgr_count(const std::string& out) {
  int n = 0;
  for (size_t i = 0; i + 1 < out.size(); ++i) {
    if (out[i] != '\x1b' || out[i + 1] != '[') continue;
    size_t j = i + 2;
    while (j < out.size() && !(out[j] >= 0x40 && out[j] <= 0x7E)) ++j;
    // The final byte tells the kinds apart: 'm' is an SGR, while a move ends in 'H'. A sequence
    // cut off at the end of the output is not counted.
    if (j < out.size() && out[j] == 'm') ++n;
    i = j;
  }
  return n;
}

int count(const std::string& s, const std::string& part) {
  int n = 0;
  for (size_t p = s.find(part); p != std::string::npos; p = s.find(part, p + 1)) ++n;
  return n;
}

TEST(Render, FirstRepaintOfABlankScreenSendsEveryCellOnceAndNothingAfter) {
  Screen s;
  s.kind = 2;
  const std::string out = s.flush();
  // Row 1 "ESC[H", rows 2-9 "ESC[nH", rows 10-25 "ESC[nnH"; one SGR; 2000 blanks; the cursor
  // back home in its shape and shown.
  const std::string tail = "\x1b[H\x1b[3 q\x1b[?25h";
  // Before the blanks come 3 + 32 + 80 + 10 = 125 bytes, so the cells end at byte 2125. The tail
  // adds 3 + 5 + 6 = 14, for 2139 in all.
  EXPECT_EQ(size_t(3 + 8 * 4 + 16 * 5 + 10 + 2000) + tail.size(), out.size());
  EXPECT_EQ("\x1b[H\x1b[0;37;40m", out.substr(0, 13));
  EXPECT_EQ(tail, out.substr(out.size() - tail.size()));
  EXPECT_EQ(std::string(2000, ' '), glyphs(out));
  EXPECT_EQ("", s.flush()) << "nothing changed";
}

// A terminal that takes relative moves, erasing and REP (xterm): each change by its shortest
// bytes. Each case starts from a painted blank screen, the cursor hidden and parked at 1,1.
TEST(Render, OnAnEconomyTerminalEachRunTakesItsShortestSequence) {
  struct Case {
    const char* name;
    // A plain function pointer, so the lambdas capture nothing. A change may flush in the middle
    // to set up its starting picture; those bytes are dropped and only the flush after the change
    // is compared.
    void (*change)(Screen&);
    std::string want;
  };
  const Case cases[] = {
      {"a blank screen from nothing: one clear",
       [](Screen& s) { con::forget(s.shown, s.term); }, "\x1b[0;37;40m\x1b[2J\x1b[?25l"},
      {"the cell left of the cursor: a backspace",
       [](Screen& s) {
         // Eight characters from column 71 end at 78 and leave the cursor on 79, so the changed
         // digit at 78 is exactly one backspace away.
         s.put(71, 2, "12:00:01");
         s.flush();
         s.put(78, 2, "2");
       },
       "\b2"},
      {"the first cell of the next row: CR LF",
       [](Screen& s) {
         // The text ends in column 80, where the terminal's column is no longer certain. CR
         // settles the column whatever it was, and LF goes down the one row.
         s.put(79, 5, "ab");
         s.flush();
         s.put(1, 6, "c");
       },
       "\r\nc"},
      {"further along the row: a forward move",
       [](Screen& s) {
         // Writing column 10 leaves the cursor on 11, and 40 - 11 = 29 columns forward.
         s.put(10, 5, "a");
         s.flush();
         s.put(40, 5, "b");
       },
       "\x1b[29Cb"},
      {"blanks to the right edge: erase to the end of the line",
       [](Screen& s) {
         s.put(1, 3, std::string(80, 'x'));
         s.flush();
         // Columns 11 to 80 become blank, so nothing to the right needs keeping and one erase to
         // the end of the line does it without a count.
         s.put(11, 3, std::string(70, ' '));
       },
       "\r\x1b[10C\x1b[K"},  // past column 80 the column is unknown, the row is not
      {"blanks within a row: erase characters",
       [](Screen& s) {
         s.put(1, 3, std::string(80, 'x'));
         s.flush();
         // Columns 11 to 40 become blank but the x's from 41 on must stay, so the erase has to
         // carry its count of 30.
         s.put(11, 3, std::string(30, ' '));
       },
       "\r\x1b[10C\x1b[30X"},
      {"a run of an ASCII character: the character once, then REP",
       [](Screen& s) { s.put(2, 4, std::string(60, '-'), 0x1F); },
       "\x1b[4;2H\x1b[97;44m-\x1b[59b"},
      {"a box line is written out: tmux repeats no multi-byte character",
       [](Screen& s) { s.put(2, 4, std::string(6, '\xCD'), 0x1F); },
       "\x1b[4;2H\x1b[97;44m\xE2\x95\x90\xE2\x95\x90\xE2\x95\x90\xE2\x95\x90\xE2\x95\x90"
       "\xE2\x95\x90"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Screen s;
    s.opt.economy = s.opt.bce = s.opt.rep = true;
    // Paints the blank screen first and drops its bytes; without it the compared flush would hold
    // a full repaint as well as the change.
    s.flush();
    c.change(s);
    EXPECT_EQ(c.want, s.flush());
    EXPECT_EQ("", s.flush());
  }
}

TEST(Render, ChangedCellsCostOneMoveARunAndAttributesOnlyWhenTheyChange) {
  struct Case {
    const char* name;
    void (*change)(Screen&);
    std::string want;
  };
  // Economy is off here, so the moves are absolute. Between columns 10 and 12 lies one blank, a
  // single byte against seven for a move; between 10 and 20 lie nine blanks, more than the seven
  // of ESC[5;20H. A gap in another colour would need an SGR to rewrite, so it is jumped even when
  // one cell wide.
  const Case cases[] = {
      {"one cell", [](Screen& s) { s.put(10, 5, "X"); }, "\x1b[5;10HX"},
      {"adjacent cells, one move", [](Screen& s) { s.put(10, 5, "XYZ"); }, "\x1b[5;10HXYZ"},
      {"a short gap is rewritten, cheaper than a move",
       [](Screen& s) { s.put(10, 5, "X"), s.put(12, 5, "Y"); }, "\x1b[5;10HX Y"},
      {"a long gap is moved over", [](Screen& s) { s.put(10, 5, "X"), s.put(20, 5, "Y"); },
       "\x1b[5;10HX\x1b[5;20HY"},
      {"a gap in another colour is moved over",
       [](Screen& s) { s.put(11, 5, "-", 0x70), s.flush(), s.put(10, 5, "X"), s.put(12, 5, "Y"); },
       "\x1b[5;10H\x1b[37;40mX\x1b[5;12HY"},
      {"new colour", [](Screen& s) { s.put(1, 1, "ab", 0x1F); }, "\x1b[H\x1b[97;44mab"},
      {"colour back", [](Screen& s) { s.put(1, 1, "a", 0x1F), s.put(2, 1, "b"); },
       "\x1b[H\x1b[97;44ma\x1b[37;40mb"},
      {"after column 80 the next row needs a move",
       [](Screen& s) { s.put(80, 3, "E"), s.put(1, 4, "F"); }, "\x1b[3;80HE\x1b[4HF"},
      {"attribute only", [](Screen& s) { s.put(7, 2, " ", 0x70); }, "\x1b[2;7H\x1b[30;47m "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Screen s;
    s.flush();
    c.change(s);
    EXPECT_EQ(c.want, s.flush());
    EXPECT_EQ("", s.flush());
  }
}

TEST(Render, AttributeChangesSendOnlyWhatChanged) {
  struct Case {
    uint8_t from, to;
    bool bright_bold;
    std::string sgr;
  };
  // Attribute colours have blue in bit 0 and red in bit 2, SGR colours the reverse. So 0x61,
  // foreground 1 on background 6, becomes 34 and 43. Bit 7 is blink, sent as 5 and ended by 25.
  // With bright_bold the intensity bit is sent as 1 and ended by 22, instead of choosing a colour
  // from the 90s.
  const Case cases[] = {
      {0x07, 0x0F, false, "\x1b[97m"},       {0x07, 0x17, false, "\x1b[44m"},
      {0x07, 0x87, false, "\x1b[5m"},        {0x87, 0x07, false, "\x1b[25m"},
      {0x07, 0x61, false, "\x1b[34;43m"},    {0x07, 0x4E, false, "\x1b[93;41m"},
      {0x07, 0x0F, true, "\x1b[1m"},         {0x0F, 0x0E, true, "\x1b[33m"},
      {0x0E, 0x06, true, "\x1b[22m"},        {0x07, 0x8C, true, "\x1b[1;31;5m"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << int(c.from) << " -> " << int(c.to));
    Screen s;
    s.opt.bright_bold = c.bright_bold;
    // Fills the whole screen with the starting attribute, so that it is also the one the terminal
    // is left in after the flush. The next SGR is then the difference between from and to.
    s.put(1, 1, std::string(2000, 'x'), c.from);
    s.flush();
    s.put(1, 1, "y", c.to);
    EXPECT_EQ("\x1b[H" + c.sgr + "y", s.flush());
  }
}

TEST(Render, AFreshAttributeIsCompleteInEveryMode) {
  struct Case {
    con::RenderOptions opt;
    uint8_t attr;
    std::string sgr;
  };
  // With nothing known of the terminal's attribute, the SGR starts with 0 to clear whatever was
  // set. Without colour the attribute is reduced to what a monochrome screen can show: 0x0F is
  // bold, 0x70 reverse, 0x01 underlined, and 0xF0 blinking and reverse.
  const Case cases[] = {
      {{true, true, false}, 0x9E, "\x1b[0;93;44;5m"},
      {{true, true, true}, 0x9E, "\x1b[0;1;33;44;5m"},
      {{true, false, false}, 0x07, "\x1b[0m"},
      {{true, false, false}, 0x0F, "\x1b[0;1m"},
      {{true, false, false}, 0x70, "\x1b[0;7m"},
      {{true, false, false}, 0x01, "\x1b[0;4m"},
      {{true, false, false}, 0xF0, "\x1b[0;5;7m"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << int(c.attr) << " color " << c.opt.color);
    Screen s;
    s.opt = c.opt;
    s.put(1, 1, std::string(80 * 25, 'w'), c.attr);
    const std::string out = s.flush();
    // The 4 is the three bytes of ESC[H plus the first w.
    EXPECT_EQ("\x1b[H" + c.sgr + "w", out.substr(0, 4 + c.sgr.size()));
    EXPECT_EQ(1, sgr_count(out)) << "one SGR for one attribute";
  }
}

TEST(Render, BlackOnBlackIsNotDisplayedOnAMonochromeScreen) {
  Screen s;
  s.opt.color = false;
  // These four attributes differ only in the intensity and blink bits; foreground and background
  // are black in each, and neither bit makes the character visible.
  s.put(1, 1, "a", 0x00);
  s.put(2, 1, "b", 0x08);
  s.put(3, 1, "c", 0x80);
  s.put(4, 1, "d", 0x88);
  s.put(5, 1, "e", 0x07);
  s.put(6, 1, "f", 0x70);
  const std::string row1 = glyphs(s.flush()).substr(0, 6);
  EXPECT_EQ("    ef", row1);
  s.opt.color = true;  // on a colour screen the cell carries its character in black on black
  // Makes the next flush send every cell again, so its first six glyphs are once more the start of
  // row 1.
  con::forget(s.shown, s.term);
  EXPECT_EQ("abcdef", glyphs(s.flush()).substr(0, 6));
}

TEST(Render, ForgetRewritesEveryCell) {
  Screen s;
  s.put(1, 1, std::string(2000, 'q'), 0x1E);
  s.flush();
  con::forget(s.shown, s.term);
  const std::string out = s.flush();
  EXPECT_EQ(std::string(2000, 'q'), glyphs(out));
  // Forgetting covers the attribute too: the SGR is sent in full with its leading 0, though the
  // colour is the one already in use, and once serves all 2000 cells.
  EXPECT_EQ(1, count(out, "\x1b[0;93;44m"));
}

TEST(Render, TheCursorGoesBackWhereTheProgramsLeftItInItsKind) {
  Screen s;
  s.kind = 1;
  s.cur_col = 20;
  s.cur_row = 10;
  // 2125 is the length of a full repaint up to its last cell, as counted in the first test, so
  // what remains is the cursor's part alone.
  EXPECT_EQ("\x1b[10;20H\x1b[1 q\x1b[?25h", s.flush().substr(2125));
  s.put(3, 3, "k");
  EXPECT_EQ("\x1b[3;3Hk\x1b[10;20H", s.flush());
  s.kind = 2;
  EXPECT_EQ("\x1b[3 q", s.flush());
  s.kind = 0;
  EXPECT_EQ("\x1b[?25l", s.flush());
  s.cur_col = 1;
  EXPECT_EQ("", s.flush()) << "a hidden cursor is not moved";
  s.kind = 2;
  // The column set while the cursor was hidden takes effect now that it is shown. The shape is not
  // sent again, because hiding the cursor did not change it.
  EXPECT_EQ("\x1b[10H\x1b[?25h", s.flush());

  EXPECT_EQ(0, con::cursor_kind_of(0x20, 0x20));
  EXPECT_EQ(1, con::cursor_kind_of(0, 7));
  EXPECT_EQ(1, con::cursor_kind_of(0, 13));
  EXPECT_EQ(2, con::cursor_kind_of(4, 7));
  EXPECT_EQ(2, con::cursor_kind_of(6, 13));
}

TEST(Render, NoCellByteReachesTheTerminalAsAControlCharacter) {
  for (bool utf8 : {true, false}) {
    SCOPED_TRACE(utf8 ? "utf-8" : "ascii");
    Screen s;
    s.opt.utf8 = utf8;
    // Spreads all 256 byte values over rows 1 to 4, one to a cell; the last, 255, lands at column
    // 16 of row 4.
    for (int b = 0; b < 256; ++b) s.put(1 + b % 80, 1 + b / 80, std::string(1, char(b)));
    const std::string g = glyphs(s.flush());
    // Read as unsigned char, as UTF-8 bytes from 0x80 up would be negative in a signed char and
    // fail the test below 0x20.
    for (unsigned char ch : g) {
      EXPECT_FALSE(ch < 0x20 || ch == 0x7F) << int(ch);
      if (!utf8) {
        EXPECT_LT(ch, 0x80) << int(ch);
      }
    }
  }
}

TEST(Render, AnEightyByTwentyFourTerminalShowsRowsOneToTwentyFour) {
  Screen s(80, 24);
  s.kind = 2;
  s.put(1, 25, std::string(80, 'S'));
  const std::string out = s.flush();
  EXPECT_EQ(std::string(24 * 80, ' '), glyphs(out));
  EXPECT_EQ(0, count(out, "\x1b[25H"));
  // A change on the row that does not fit must cost nothing, not even a move.
  s.put(5, 25, "t");
  EXPECT_EQ("", s.flush());
  s.cur_row = 25;
  EXPECT_EQ("\x1b[?25l", s.flush()) << "a cursor on row 25 cannot be shown";
}

TEST(Render, ALargerTerminalIsPaintedBlackOutsideTheScreenOnRepaintsOnly) {
  Screen s(100, 27);
  const std::string out = s.flush();
  // Each of the 25 screen rows is filled out to 100 columns and two whole rows follow, 2700
  // blanks. The screen itself stays at the top left, so its cell positions need no offset.
  EXPECT_EQ(std::string(25 * 100 + 2 * 100, ' '), glyphs(out));
  EXPECT_EQ(1, count(out, "\x1b[1;81H"));
  EXPECT_EQ(1, count(out, "\x1b[27H"));
  EXPECT_EQ(1, count(out, "\x1b[0;37;40m")) << "the outside shares the blank attribute";
  s.put(80, 1, "z", 0x1F);
  EXPECT_EQ("\x1b[1;80H\x1b[97;44mz", s.flush());
}

TEST(Render, ASmallerTerminalShowsTheNoticeOnceUntilItIsLargeEnough) {
  // One column too few is enough for the notice, however many rows there are.
  Screen s(79, 30);
  const std::string notice = s.flush();
  EXPECT_EQ("\x1b[0m\x1b[H\x1b[2J" + std::string(con::kTooSmallNotice), notice);
  s.put(1, 1, "x");
  EXPECT_EQ("", s.flush());
  s.term.cols = 40;  // a resize forgets what is shown
  con::forget(s.shown, s.term);
  // The notice is cut to the terminal's 40 columns.
  EXPECT_EQ("\x1b[0m\x1b[H\x1b[2J" + std::string(con::kTooSmallNotice).substr(0, 40), s.flush());
  // There is no forget this time: render itself finds the size sufficient and repaints everything,
  // including the x put while only the notice was showing.
  s.term.cols = 80;
  s.term.rows = 25;
  const std::string out = s.flush();
  EXPECT_EQ("x" + std::string(1999, ' '), glyphs(out)) << "large enough again: a full repaint";
}

// A typical screen: the executor's menu, a framed box with a title bar, items, a highlight bar
// and a shadow. Its full repaint stays well under what a curses library sent (10-15 KB).
TEST(Render, AFullRepaintOfATypicalScreenAndAOneCellChangeAreSmall) {
  Screen s;
  s.kind = 0;
  s.put(1, 1, std::string(80, ' '), 0x70);
  s.put(2, 1, "MENU SYSTEM    Main Menu", 0x70);
  s.put(60, 1, "12-22-2026  03:45:12", 0x70);
  for (int r = 2; r <= 25; ++r) s.put(1, r, std::string(80, char(176)), 0x17);
  s.put(20, 5, "\xD5" + std::string(38, '\xCD') + "\xB8", 0x1F);
  for (int r = 6; r <= 17; ++r) {
    s.put(20, r, "\xB3" + std::string(38, ' ') + "\xB3", 0x1F);
    s.put(19, r, std::string(1, char(176)), 0x08);
  }
  s.put(20, 18, "\xD4" + std::string(38, '\xCD') + "\xBE", 0x1F);
  s.put(19, 18, std::string(40, char(176)), 0x08);
  s.put(29, 5, " Main Menu ", 0xF1 & 0x7F);
  const char* items[] = {"1  Payroll", "2  Ledger", "3  Inventory", "4  Reports", "5  Exit"};
  for (int k = 0; k < 5; ++k) s.put(24, 7 + 2 * k, items[k], k == 0 ? 0x4F : 0x1E);
  const std::string full = s.flush();
  // The clock text is 20 characters from column 60, so its last digit stands in column 79.
  s.put(60 + 19, 1, "3", 0x70);
  const std::string one = s.flush();
  std::printf("full repaint of a typical screen: %zu bytes; one changed cell: %zu bytes\n",
              full.size(), one.size());
  // The background holds more than 1300 shade cells at three UTF-8 bytes each, so over half of the
  // size is characters, not moves or colours.
  EXPECT_LT(full.size(), 7700u);
  EXPECT_EQ("\x1b[1;79H\x1b[30;47m3", one) << "the last cell sent was a shadow's";
}

// Single lines with and without the terminal's line-drawing set, on an economy terminal after
// its first repaint: in UTF-8 the set is switched in only where a run of lines takes fewer
// bytes so (REP counted: xterm repeats ─ in UTF-8 for less than the switches cost), it stays
// in across blanks and is switched out before anything else and at the end; G1 is designated
// once. Outside UTF-8 every line goes through it. The double lines have no form in it.
TEST(Render, SingleLinesGoThroughTheLineDrawingSetOnlyWhereItPays) {
  // kShift designates the set as G1 and switches with the single bytes SO and SI; kDesignate sends
  // three bytes each way, ESC ( 0 and ESC ( B. The price decides when a run pays: the five-cell
  // box top is 15 bytes in UTF-8 against 3 + 5 + 3 = 11, but three lines cost 9 either way and
  // stay UTF-8.
  enum Form { kNone, kShift, kDesignate };
  const struct {
    const char* name;
    Form form;
    bool utf8, rep, rep_any;
    std::string row;   // cp437, written at column 1 of row 5
    // REP is a CSI sequence and so left out as well: a box top with 20 lines between its corners
    // shows as just "lqk".
    std::string sent;  // what the row's change sends, CSI sequences left out
  } cases[] = {
      {"no set", kNone, true, false, false, "\xDA\xC4\xC4\xC4\xBF", "┌───┐"},
      {"SO / SI, a box top", kShift, true, false, false, "\xDA\xC4\xC4\xC4\xBF", "\x1b)0\x0elqqqk\x0f"},
      {"SO / SI with REP (tmux)", kShift, true, true, false, "\xDA" + std::string(20, '\xC4') + "\xBF",
       "\x1b)0\x0elqk\x0f"},
      {"ESC ( 0, a box top", kDesignate, true, false, false, "\xDA\xC4\xC4\xC4\xBF",
       "\x1b(0lqqqk\x1b(B"},
      {"ESC ( 0, too short to pay", kDesignate, true, false, false, "\xC4\xC4\xC4", "───"},
      {"ESC ( 0 with REP after any (xterm)", kDesignate, true, true, true, std::string(20, '\xC4'),
       "─"},
      {"SO / SI, one line alone", kShift, true, false, false, "\xB3", "│"},
      {"blanks kept in the set, a letter not", kShift, true, false, false,
       "\xC3\xC4\xC4 \xC4\xC5\xC4 Ab \xB4", "\x1b)0\x0etqq qnq \x0f" "Ab ┤"},
      {"double lines stay UTF-8", kShift, true, false, false, "\xC9\xCD\xCD\xCD\xBB", "╔═══╗"},
      {"C locale, no set", kNone, false, false, false, "\xDA\xC4\xBF", "+-+"},
      {"C locale, one line alone", kDesignate, false, false, false, "\xB3", "\x1b(0x\x1b(B"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Screen s;
    s.opt.utf8 = c.utf8;
    s.opt.economy = s.opt.bce = true;
    s.opt.rep = s.opt.line_rep = c.rep;
    s.opt.rep_any = c.rep_any;
    if (c.form != kNone)
      for (int i = 0; i < con::kLineChars; ++i) s.opt.line_set[i] = con::kLineNames[i];
    s.opt.line_shift = c.form == kShift;
    s.flush();
    s.put(1, 5, c.row);
    EXPECT_EQ(c.sent, glyphs(s.flush()));
    EXPECT_EQ("", s.flush()) << "nothing changed, nothing sent";
    // G1 stays designated until the terminal is forgotten; nothing is left switched in.
    s.put(1, 6, c.row);
    std::string again = glyphs(s.flush()), later = c.sent;
    again.erase(0, again.find_first_not_of("\r\n\b"));  // the move down
    // A starts-with test. The second row is expected without the three designating bytes but still
    // with its SO, since the set is switched out at the end of each frame.
    if (later.rfind("\x1b)0", 0) == 0) later.erase(0, 3);
    EXPECT_EQ(later, again);
  }
}

TEST(Cp437, EveryByteHasItsOwnGlyphAndUtf8MatchesTheCodePoint) {
  struct Spot {
    uint8_t ch;
    uint32_t cp;
  };
  const Spot spots[] = {{0, 0x20},    {1, 0x263A},  {7, 0x2022},  {27, 0x2190}, {65, 'A'},
                        {127, 0x2302}, {128, 0xC7}, {176, 0x2591}, {201, 0x2554}, {205, 0x2550},
                        {213, 0x2552}, {219, 0x2588}, {225, 0xDF},  {254, 0x25A0}, {255, 0xA0}};
  for (const Spot& s : spots) EXPECT_EQ(s.cp, con::cp437_codepoint(s.ch)) << int(s.ch);
  // Starts at 1 because byte 0 is shown as a space and so shares its code point with byte 32.
  for (int a = 1; a < 256; ++a)
    for (int b = a + 1; b < 256; ++b)
      ASSERT_NE(con::cp437_codepoint(uint8_t(a)), con::cp437_codepoint(uint8_t(b))) << a << " " << b;
  for (int b = 0; b < 256; ++b) {
    const unsigned char* u = reinterpret_cast<const unsigned char*>(con::cp437_utf8(uint8_t(b)));
    uint32_t cp;
    // The length picks the decoding, and three bytes are the longest form needed as these code
    // points lie below 0x10000. Byte 205 is E2 95 90, which gives 0x2000 + 0x540 + 0x10 = 0x2550.
    const size_t n = std::strlen(reinterpret_cast<const char*>(u));
    if (n == 1) cp = u[0];
    else if (n == 2) cp = ((u[0] & 0x1Fu) << 6) | (u[1] & 0x3Fu);
    else cp = ((u[0] & 0x0Fu) << 12) | ((u[1] & 0x3Fu) << 6) | (u[2] & 0x3Fu);
    EXPECT_EQ(con::cp437_codepoint(uint8_t(b)), cp) << b;
    const char a = con::cp437_ascii(uint8_t(b));
    EXPECT_TRUE(a >= 0x20 && a < 0x7F) << b;
  }
  EXPECT_EQ('+', con::cp437_ascii(201));
  EXPECT_EQ('=', con::cp437_ascii(205));
  EXPECT_EQ('|', con::cp437_ascii(179));
  EXPECT_EQ('#', con::cp437_ascii(176));
}

}  // namespace

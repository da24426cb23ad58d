// Text-window operations on the cell array, checked against hand-worked screen dumps: wrapping
// and scrolling inside the window only, control characters, clearing, line insert and delete,
// cursor and window rules, colour rules, absolute cell access.
#include "con_fixture.h"

namespace {

// Fills the whole screen with a marker so that any write outside the window shows.
void mark_screen() {
  // put_cell takes the column before the row, both counted from 1. The attribute 0x07 is what the
  // clearing test later expects of cells outside the window.
  for (int r = 1; r <= con::kRows; ++r)
    for (int c = 1; c <= con::kColumns; ++c) con::put_cell(c, r, '.', 0x07);
}

std::string dots(int n) { return std::string(n, '.'); }

using TextWindow = Headless;

TEST_F(TextWindow, WritingWrapsAtTheRightEdgeAndScrollsOnlyTheWindow) {
  mark_screen();
  // Columns 3 to 6 and rows 2 to 4 make 4 by 3 cells, so the sixteen letters are one full row more
  // than fits.
  con::set_window(3, 2, 6, 4);
  con::write_text("ABCDEFGHIJKLMNOP");
  // ABCD / EFGH / IJKL fill the window; L's wrap scrolls, MNOP fills row 3, P's wrap scrolls.
  std::vector<std::string> rows(con::kRows, dots(80));
  // The vector counts from 0 and the screen from 1, so rows[1] is screen row 2, the top of the
  // window. Each expected row must come to 80 characters: 2 + 4 + 74.
  rows[1] = ".." "IJKL" + dots(74);
  rows[2] = ".." "MNOP" + dots(74);
  // The scroll brings in spaces, not the marker, while the dots on both sides must stay where they
  // were.
  rows[3] = ".." "    " + dots(74);
  EXPECT_EQ(screen_of(rows), con::dump_screen());
  // Cursor positions are relative to the window: (1, 3) here is the absolute cell (3, 4).
  EXPECT_EQ(1, con::cursor_column());
  EXPECT_EQ(3, con::cursor_row());
}

TEST_F(TextWindow, TheBottomRightCellOfTheScreenScrollsTheWholeScreen) {
  // Writing in the last cell moves the cursor past column 80 and then past row 25, so the text
  // goes up one row and the cursor ends on a blank bottom row.
  con::move_cursor(80, 25);
  con::write_text("Z");
  EXPECT_EQ(std::string(80, ' '), con::row_text(25));
  EXPECT_EQ(std::string(79, ' ') + "Z", con::row_text(24));
  EXPECT_EQ(1, con::cursor_column());
  EXPECT_EQ(25, con::cursor_row());
}

TEST_F(TextWindow, ControlCharactersMoveTheCursorAndWriteNothing) {
  struct Case {
    const char* name;
    // A std::string with a given length, because the last case contains a zero byte that would end
    // a C string early.
    std::string text;
    std::string row1, row2;
    int col, row, bells;
  };
  // In "abc\b\bX" the cursor stands at 4 after the letters, goes back to 2, and X replaces b,
  // which leaves it at 3.
  const Case cases[] = {
      {"CR returns to column 1", "abc\rX", "Xbc", "", 2, 1, 0},
      {"LF goes down and keeps the column", "ab\ncd", "ab", "  cd", 5, 2, 0},
      {"CR LF starts a new line", "ab\r\ncd", "ab", "cd", 3, 2, 0},
      {"BS goes one left without erasing", "abc\b\bX", "aXc", "", 3, 1, 0},
      {"BS stops at column 1", "a\b\b\bX", "X", "", 2, 1, 0},
      {"BEL rings and writes nothing", "a\ab", "ab", "", 3, 1, 1},
      {"other control bytes are characters", std::string("\x01\x1b\0", 3), std::string("\x01\x1b\0", 3), "", 4, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Cells and the bell count would otherwise carry over: the case after BEL expects 0 bells.
    con::headless_reset(true);
    // The window starts away from column 1 and row 1, so a CR or BS that used absolute columns
    // would show.
    con::set_window(11, 5, 30, 9);
    con::write_text(c.text);
    std::string r1 = c.row1, r2 = c.row2;
    r1.resize(20, ' ');
    r2.resize(20, ' ');
    // Offset 10 is screen column 11, the window's left edge; screen row 5 is the window's row 1.
    EXPECT_EQ(r1, con::row_text(5).substr(10, 20));
    EXPECT_EQ(r2, con::row_text(6).substr(10, 20));
    EXPECT_EQ(c.col, con::cursor_column());
    EXPECT_EQ(c.row, con::cursor_row());
    EXPECT_EQ(c.bells, con::headless_bells());
  }
}

TEST_F(TextWindow, LineFeedOnTheBottomRowScrollsTheWindow) {
  con::set_window(1, 1, 80, 3);
  // After "three" the cursor is at column 6 of the bottom row. The bare LF scrolls "one" away and
  // keeps that column, so X follows five blanks.
  con::write_text("one\r\ntwo\r\nthree\nX");
  EXPECT_EQ("two", con::row_text(1).substr(0, 3));
  EXPECT_EQ("three", con::row_text(2).substr(0, 5));
  EXPECT_EQ("     X", con::row_text(3).substr(0, 6));
}

TEST_F(TextWindow, ClearingUsesTheCurrentAttributeInsideTheWindowOnly) {
  mark_screen();
  con::set_window(5, 3, 8, 4);
  con::set_text_attr(0x1E);
  con::clear_window();
  EXPECT_EQ(0x07, con::cell_attr(4, 3));
  EXPECT_EQ(0x1E, con::cell_attr(5, 3));
  EXPECT_EQ(0x1E, con::cell_attr(8, 4));
  EXPECT_EQ(0x07, con::cell_attr(9, 4));
  EXPECT_EQ(0x07, con::cell_attr(5, 5));
  EXPECT_EQ("....    .", con::row_text(3).substr(0, 9));

  con::write_text("abcd");  // wraps to row 2 of the window
  // Window position (2, 1) is absolute (6, 3), so clear_eol must blank columns 6 to 8 and leave
  // the a in column 5. The new attribute tells its blanks from the 0x1E ones.
  con::move_cursor(2, 1);
  con::set_text_attr(0x4F);
  con::clear_eol();
  EXPECT_EQ("....a   .", con::row_text(3).substr(0, 9));
  EXPECT_EQ(0x1E, con::cell_attr(5, 3));
  EXPECT_EQ(0x4F, con::cell_attr(6, 3));
  EXPECT_EQ(0x4F, con::cell_attr(8, 3));
  EXPECT_EQ(0x07, con::cell_attr(9, 3));
  EXPECT_EQ(2, con::cursor_column()) << "clear to end of line leaves the cursor";

  con::clear_window();
  EXPECT_EQ(1, con::cursor_column());
  EXPECT_EQ(1, con::cursor_row());
}

TEST_F(TextWindow, InsertAndDeleteLineMoveOnlyTheWindowsRowsBelowTheCursor) {
  mark_screen();
  con::set_window(3, 2, 5, 5);
  // Eleven characters in a 3 by 4 window stop one cell short of the end, so nothing scrolls yet.
  con::write_text("AAABBBCCCDD");  // rows A, B, C, and "DD."
  con::move_cursor(1, 2);
  con::set_text_attr(0x70);
  // The cursor row is screen row 3: B and C move down one, "DD." drops off the bottom, and the new
  // blank row takes the current attribute 0x70.
  con::insert_line();
  std::vector<std::string> rows(con::kRows, dots(80));
  rows[1] = "..AAA" + dots(75);
  rows[2] = "..   " + dots(75);
  rows[3] = "..BBB" + dots(75);
  rows[4] = "..CCC" + dots(75);
  EXPECT_EQ(screen_of(rows), con::dump_screen());
  EXPECT_EQ(0x70, con::cell_attr(4, 3));
  EXPECT_EQ(0x07, con::cell_attr(4, 2));
  EXPECT_EQ(2, con::cursor_row());

  // Column 3 shows that the whole row is deleted, not just the part from the cursor on, and that
  // the column is kept.
  con::move_cursor(3, 1);
  con::delete_line();
  rows[1] = "..   " + dots(75);
  rows[2] = "..BBB" + dots(75);
  rows[3] = "..CCC" + dots(75);
  rows[4] = "..   " + dots(75);
  EXPECT_EQ(screen_of(rows), con::dump_screen());
  EXPECT_EQ(0x70, con::cell_attr(5, 5));
  EXPECT_EQ(3, con::cursor_column());
  EXPECT_EQ(1, con::cursor_row());
}

TEST_F(TextWindow, DeleteLineOnTheBottomRowOnlyBlanksIt) {
  con::set_window(1, 1, 80, 2);
  con::write_text("top\r\nbottom");
  con::delete_line();
  EXPECT_EQ("top", con::row_text(1).substr(0, 3));
  EXPECT_EQ(std::string(80, ' '), con::row_text(2));
}

TEST_F(TextWindow, AWindowIsSetOnlyWhenValidAndHomesTheCursor) {
  struct Case {
    int l, t, r, b;
    bool taken;
  };
  const Case cases[] = {
      {1, 1, 80, 25, true}, {10, 5, 10, 5, true}, {0, 1, 80, 25, false}, {1, 0, 80, 25, false},
      {1, 1, 81, 25, false}, {1, 1, 80, 26, false}, {11, 5, 10, 6, false}, {1, 6, 80, 5, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.l << "," << c.t << "," << c.r << "," << c.b);
    con::headless_reset(true);
    // Neither this window nor this cursor position is a default, so a refused call that changed
    // either one would be noticed.
    con::set_window(20, 10, 40, 12);
    con::move_cursor(3, 2);
    con::set_window(c.l, c.t, c.r, c.b);
    int l, t, r, b;
    con::get_window(l, t, r, b);
    if (c.taken) {
      EXPECT_EQ(c.l, l);
      EXPECT_EQ(c.t, t);
      EXPECT_EQ(c.r, r);
      EXPECT_EQ(c.b, b);
      EXPECT_EQ(1, con::cursor_column());
      EXPECT_EQ(1, con::cursor_row());
    } else {
      EXPECT_EQ(20, l);
      EXPECT_EQ(10, t);
      EXPECT_EQ(40, r);
      EXPECT_EQ(12, b);
      EXPECT_EQ(3, con::cursor_column());
      EXPECT_EQ(2, con::cursor_row());
    }
  }
}

TEST_F(TextWindow, CursorMovesOutsideTheWindowAreIgnored) {
  con::set_window(20, 10, 29, 12);  // 10 x 3
  con::move_cursor(10, 3);
  EXPECT_EQ(10, con::cursor_column());
  EXPECT_EQ(3, con::cursor_row());
  // Each pair breaks one limit of the 10 by 3 window. Even (11, 1) would be on the screen, at (30,
  // 10), so the limit is the window's.
  for (auto [x, y] : {std::pair{0, 1}, {11, 1}, {1, 0}, {1, 4}, {-5, 2}}) {
    con::move_cursor(x, y);
    EXPECT_EQ(10, con::cursor_column()) << x << "," << y;
    EXPECT_EQ(3, con::cursor_row()) << x << "," << y;
  }
  con::write_text("W");  // lands at absolute (29, 12), the window's last cell, and scrolls it
  EXPECT_EQ('W', con::cell_char(29, 11));
}

TEST_F(TextWindow, ColourRules) {
  struct Case {
    uint8_t start;
    // 0 is a colour, so it cannot mark a value that is not set.
    int fg, bg;  // -1: not set
    uint8_t want;
  };
  // Foreground 30 is 16 + 14: 14 goes in the low four bits and the 16 sets bit 7, giving 0x8E. A
  // foreground below 16 clears that bit again. The background keeps three bits, so 15 becomes 7,
  // and it leaves bit 7 alone: 0x8F with background 1 gives 0x9F.
  const Case cases[] = {
      {0x07, 15, -1, 0x0F},  {0x17, 4, -1, 0x14},   {0x07, 16 + 14, -1, 0x8E},
      {0x8E, 3, -1, 0x03},   {0x07, 31, -1, 0x8F},  {0x07, -1, 15, 0x77},
      {0x8F, -1, 1, 0x9F},   {0x07, 0, 15, 0x70},   {0x07, 15, 0, 0x0F},
  };
  for (const Case& c : cases) {
    con::set_text_attr(c.start);
    if (c.fg >= 0) con::set_text_color(c.fg);
    if (c.bg >= 0) con::set_background(c.bg);
    EXPECT_EQ(c.want, con::text_attr()) << std::hex << int(c.start) << " fg " << std::dec << c.fg
                                        << " bg " << c.bg;
  }
  con::set_text_attr(0x1E);
  con::write_text("x");
  EXPECT_EQ(0x1E, con::cell_attr(1, 1));
}

TEST_F(TextWindow, CellAccessIsAbsoluteAndIgnoresPositionsOffTheScreen) {
  con::set_window(10, 10, 20, 20);
  con::put_cell(1, 1, 'a', 0x12);
  con::put_cell(80, 25, 'z', 0x34);
  EXPECT_EQ('a', con::cell_char(1, 1));
  EXPECT_EQ(0x12, con::cell_attr(1, 1));
  EXPECT_EQ('z', con::cell_char(80, 25));
  EXPECT_EQ(0x34, con::cell_attr(80, 25));
  const std::string before = con::dump_screen(true);
  // One step past each edge; reads there give 0, and the dump with attributes would show a stray
  // character or colour.
  for (auto [c, r] : {std::pair{0, 1}, {81, 1}, {1, 0}, {1, 26}}) {
    con::put_cell(c, r, 'X', 0x4F);
    EXPECT_EQ(0, con::cell_char(c, r));
    EXPECT_EQ(0, con::cell_attr(c, r));
  }
  EXPECT_EQ(before, con::dump_screen(true));
}

TEST_F(TextWindow, DumpWithAttributesFollowsEachRowWithItsHexLine) {
  con::set_text_attr(0x1F);
  con::write_text("Hi");
  const std::string d = con::dump_screen(true);
  // Each row gives 80 characters and a newline, then two hex digits for each cell and a newline:
  // 81 + 161.
  ASSERT_EQ(size_t(25 * (81 + 161)), d.size());
  // 81 characters for the text line plus the four digits of "Hi" make 85, so the next two digits
  // belong to column 3, which was not written.
  EXPECT_EQ("Hi" + std::string(78, ' ') + "\n1F1F", d.substr(0, 85));
  EXPECT_EQ("07", d.substr(85, 2));
}

TEST_F(TextWindow, WriteNumberAndWriteLine) {
  con::write_number(-1234);
  // write_number leaves the cursor behind the number; write_line goes on from there and then
  // starts a new row for the 0.
  con::write_line(" x");
  con::write_number(0);
  EXPECT_EQ("-1234 x", con::row_text(1).substr(0, 7));
  EXPECT_EQ("0 ", con::row_text(2).substr(0, 2));
}

}  // namespace

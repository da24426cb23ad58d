// Message boxes: the word-wrapping layout, the line-break word, and the usual one-key answer.
#include "toolkit/message.h"

#include <map>

#include "console/keys.h"
#include "fixture.h"
#include "toolkit/screen.h"

namespace {

using tktest::cells;
using tktest::Toolkit;

// Interior row r of the box at (l, t, r, b), all its columns, trailing blanks dropped.
std::string interior_row(int l, int t, int r, int row) {
  return RTRIM(cells(t + row, l + 1, r - 1));
}

// The layout: rows 2 .. IH-1, columns 2 .. IW, each word with its trailing blank, "#CR#" as a
// line break that is never shown, and overflow dropped.
TEST_F(Toolkit, FormatMessageLayout) {
  const std::string x35(35, 'X');
  std::string words50;
  for (int i = 0; i < 50; ++i) words50 += "WORD ";
  struct Case {
    const char* what;
    int l, t, r, b;
    std::string text;
    std::map<int, std::string> rows;  // interior rows with text; every other row stays blank
  } cases[] = {
      {"a plain line", 3, 13, 41, 23, "HELLO THERE", {{2, " HELLO THERE"}}},
      {"the marker breaks the line", 3, 13, 41, 23, "ONE #CR# TWO", {{2, " ONE"}, {3, " TWO"}}},
      {"two markers leave a row empty", 3, 13, 41, 23, "ONE #CR# #CR# TWO",
       {{2, " ONE"}, {4, " TWO"}}},
      {"a leading marker starts on row 3", 3, 13, 41, 23, "#CR# ONE", {{3, " ONE"}}},
      {"a marker at the very end", 3, 13, 41, 23, "ONE #CR#", {{2, " ONE"}}},
      {"the marker joined to text is text", 3, 13, 41, 23, "A#CR# B", {{2, " A#CR# B"}}},
      {"two blanks keep a wider gap", 3, 13, 41, 23, "A  B", {{2, " A  B"}}},
      {"letters may end at column 36 with the blank at 37", 3, 13, 41, 23, x35 + " Y",
       {{2, " " + x35}, {3, " Y"}}},
      {"a lone blank that does not fit starts the next row", 3, 13, 41, 23, x35 + "  B",
       {{2, " " + x35}, {3, "  B"}}},
      {"the box shows rows 2 to 8 only", 3, 13, 41, 23,
       "1 #CR# 2 #CR# 3 #CR# 4 #CR# 5 #CR# 6 #CR# 7 #CR# 8 #CR# 9",
       {{2, " 1"}, {3, " 2"}, {4, " 3"}, {5, " 4"}, {6, " 5"}, {7, " 6"}, {8, " 7"}}},
      {"an empty text writes nothing", 3, 13, 41, 23, "", {}},
      {"fewer than three interior rows show nothing", 3, 13, 41, 16, "HELLO", {}},
      {"three interior rows show one", 3, 13, 41, 17, "HELLO #CR# MORE", {{2, " HELLO"}}},
      {"a 255-character text loses its last character", 2, 1, 79, 12, words50 + "ABCDE",
       {{2, " " + words50.substr(0, 74)},
        {3, " " + words50.substr(0, 74)},
        {4, " " + words50.substr(0, 74)},
        {5, " WORD WORD WORD WORD WORD ABCD"}}},
      {"a word longer than the interior is cut at its edge", 3, 13, 41, 23,
       std::string(50, 'Y') + " Z", {{3, " " + std::string(36, 'Y')}, {4, " Z"}}},
  };
  for (const Case& c : cases) {
    tktest::start();
    POP_MESSAGE(c.l, c.t, c.r, c.b, 0, 3, "T", c.text);
    for (int row = 1; row <= c.b - c.t - 1; ++row) {
      const auto it = c.rows.find(row);
      EXPECT_EQ(interior_row(c.l, c.t, c.r, row), it == c.rows.end() ? "" : it->second)
          << c.what << ", interior row " << row;
    }
    // The frame is whole: nothing ran past the interior or scrolled it.
    EXPECT_EQ(con::cell_char(c.l, c.t), 213) << c.what;
    EXPECT_EQ(con::cell_char(c.l, c.b), 212) << c.what;
    for (int row = c.t + 1; row < c.b; ++row) EXPECT_EQ(con::cell_char(c.r, row), 179) << c.what;
  }
}

// The text is written in the window's colours; the box stays open with the cursor hidden.
TEST_F(Toolkit, PopMessageLeavesTheBoxOpen) {
  POP_MESSAGE(3, 13, 41, 23, 0, 3, "HELP", "SOME TEXT");
  EXPECT_EQ(toolkit::Windows.OpenWindows, 1);
  EXPECT_EQ(con::cell_attr(5, 15), 0x30);
  EXPECT_EQ(cells(13, 19, 24), " HELP ");
  int first, last;
  con::get_cursor_shape(first, last);
  EXPECT_EQ(first, 0x20);
}

// Bytes that the console would act on (CR, LF, BS, BEL) show as characters and move nothing.
TEST_F(Toolkit, ControlBytesInATextAreShownNotObeyed) {
  POP_MESSAGE(3, 13, 41, 23, 0, 3, "", std::string("A\rB\nC\bD\aE"));
  EXPECT_EQ(interior_row(3, 13, 41, 2), std::string(" A\rB\nC\bD\aE"));
  EXPECT_EQ(con::headless_bells(), 0);
}

// One key closes the box, both bytes of an extended key are read, and the screen is back.
TEST_F(Toolkit, WaitAndCloseReadsOneKey) {
  for (const std::string& keys : {std::string("x"), key::ext(key::kF1)}) {
    tktest::start();
    tktest::fill_pattern();
    const std::string before = con::dump_screen(true);
    POP_MESSAGE(3, 13, 41, 23, 0, 3, "HELP", "TEXT");
    con::headless_feed(keys + "q");
    WAIT_AND_CLOSE();
    EXPECT_EQ(con::headless_keys_left(), 1);
    EXPECT_EQ(toolkit::Windows.OpenWindows, 0);
    EXPECT_EQ(con::dump_screen(true), before);
  }
}

}  // namespace

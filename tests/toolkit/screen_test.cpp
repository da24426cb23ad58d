// Screen primitives: frames, the warning tone, cursor shapes and the string routines.
#include "toolkit/screen.h"

#include "fixture.h"

namespace {

using tktest::cells;
using tktest::Toolkit;

std::string bytes(std::initializer_list<int> b) {
  std::string s;
  for (int c : b) s += static_cast<char>(c);
  return s;
}

// The corners and sides land on the given cells only; a frame two wide has no horizontal line,
// two high no sides; the cells inside stay as they were.
TEST_F(Toolkit, FrameDrawsOnlyItsBorderCells) {
  con::set_background(1);
  DRAW_FRAME(5, 3, 6, 4, 14);  // 2 x 2
  EXPECT_EQ(cells(3, 4, 7), bytes({' ', 213, 184, ' '}));
  EXPECT_EQ(cells(4, 4, 7), bytes({' ', 212, 190, ' '}));
  EXPECT_EQ(con::cell_attr(5, 3), 0x1E);  // colour 14 on the background already set

  con::put_cell(22, 11, 'x', 0x07);
  DRAW_FRAME(20, 10, 25, 13, 2);  // 6 x 4
  EXPECT_EQ(cells(10, 20, 25), bytes({213, 205, 205, 205, 205, 184}));
  EXPECT_EQ(cells(11, 20, 25), bytes({179, ' ', 'x', ' ', ' ', 179}));
  EXPECT_EQ(cells(12, 20, 25), bytes({179, ' ', ' ', ' ', ' ', 179}));
  EXPECT_EQ(cells(13, 20, 25), bytes({212, 205, 205, 205, 205, 190}));
  EXPECT_EQ(con::cell_attr(22, 11), 0x07);
  EXPECT_EQ(cells(9, 20, 25), "      ");
  EXPECT_EQ(cells(14, 20, 25), "      ");
}

// In window coordinates: the frame follows the current text window.
TEST_F(Toolkit, FrameUsesWindowCoordinates) {
  con::set_window(11, 6, 30, 12);
  DRAW_FRAME(1, 1, 3, 3, 7);
  EXPECT_EQ(con::cell_char(11, 6), 213);
  EXPECT_EQ(con::cell_char(13, 8), 190);
}

// One continuous tone: one bell for the whole call, Count x 50 ms long.
TEST_F(Toolkit, BeepIsOneToneOfCountTimesFiftyMs) {
  struct {
    int count, bells;
    long long ms;
  } cases[] = {{5, 1, 250}, {1, 1, 50}, {0, 0, 0}, {-3, 0, 0}};
  for (const auto& c : cases) {
    con::headless_reset();
    BEEP(c.count);
    EXPECT_EQ(con::headless_bells(), c.bells) << "BEEP(" << c.count << ")";
    EXPECT_EQ(con::headless_clock_ms(), c.ms) << "BEEP(" << c.count << ")";
  }
  con::headless_reset();
  BEEP(1);
  BEEP(1);
  EXPECT_EQ(con::headless_bells(), 2) << "the tone is silenced at the end of each call";
}

TEST(ScreenKind, CursorShapesFollowTheScreenKind) {
  struct {
    bool color;
    int kind, first, last;
  } cases[] = {
      {true, 0, 0x20, 0x20}, {true, 1, 0, 7},   {true, 2, 4, 7},
      {false, 0, 0x20, 0x20}, {false, 1, 0, 13}, {false, 2, 6, 13},
  };
  for (const auto& c : cases) {
    con::headless_reset(c.color);
    EXPECT_EQ(COLOR_SCREEN(), c.color);
    EXPECT_TRUE(MODEL_AT());
    SET_CURSOR(c.kind);
    int first = -1, last = -1;
    con::get_cursor_shape(first, last);
    EXPECT_EQ(first, c.first) << "colour " << c.color << " kind " << c.kind;
    EXPECT_EQ(last, c.last) << "colour " << c.color << " kind " << c.kind;
  }
}

TEST(ScreenKind, FixedColourPairs) {
  con::headless_reset();
  REVERSE_VIDEO();
  EXPECT_EQ(con::text_attr(), 0x70);
  NORMAL_VIDEO();
  EXPECT_EQ(con::text_attr(), 0x0F);
}

// Only the blank (32) is trimmed, and only at the ends.
TEST(Strings, TrimRtrimReplicate) {
  struct {
    std::string in, trim, rtrim;
  } cases[] = {
      {"", "", ""},
      {"    ", "", ""},
      {"  a b  ", "a b", "  a b"},
      {"\tab\t", "\tab\t", "\tab\t"},
      {"x", "x", "x"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TRIM(c.in), c.trim) << "'" << c.in << "'";
    EXPECT_EQ(RTRIM(c.in), c.rtrim) << "'" << c.in << "'";
  }
  EXPECT_EQ(REPLICATE('*', 3), "***");
  EXPECT_EQ(REPLICATE('*', 0), "");
  EXPECT_EQ(REPLICATE('*', -4), "");
  EXPECT_EQ(REPLICATE('-', 300).size(), 255u);
}

}  // namespace

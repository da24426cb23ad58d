// The window stack: save and restore, faults and their row-24 messages, the monochrome rule,
// shadows, the opening animation, titles and what closing a window gives back.
#include "toolkit/windows.h"

#include "fixture.h"
#include "toolkit/screen.h"

namespace {

using tktest::cells;
using tktest::fill_pattern;
using tktest::halt_code;
using tktest::Toolkit;
using tktest::ToolkitMono;

std::string pad80(const std::string& s) { return s + std::string(80 - s.size(), ' '); }

// Sixteen overlapping windows (several exploding, with titles), then all closed: every byte of
// the screen, attributes included, is back, and the stack stays sound all along.
TEST_F(Toolkit, SixteenWindowsOpenAndCloseByteForByte) {
  fill_pattern();
  con::set_text_attr(0x1E);
  con::move_cursor(17, 9);
  const std::string before = con::dump_screen(true);
  for (int n = 1; n <= 16; ++n) {
    MAKE_WINDOW(2 + n * 3, 1 + n % 9, 30 + n * 3, 8 + n, n % 16, (n * 5) % 8, n % 3 == 0,
                "W" + std::to_string(n));
    ASSERT_TRUE(WindowsAreSound()) << "after opening " << n;
  }
  EXPECT_EQ(toolkit::Windows.OpenWindows, 16);
  EXPECT_NE(con::dump_screen(true), before);
  for (int n = 16; n >= 1; --n) {
    RESTORE_WINDOW();
    ASSERT_TRUE(WindowsAreSound()) << "after closing " << n;
  }
  EXPECT_EQ(con::dump_screen(true), before);
  EXPECT_EQ(con::text_attr(), 0x1E);
  EXPECT_EQ(con::cursor_column(), 17);
  EXPECT_EQ(con::cursor_row(), 9);
}

TEST_F(Toolkit, SeventeenthWindowIsFault2) {
  for (int n = 1; n <= 16; ++n) MAKE_WINDOW(5, 5, 20, 10, 7, 1, false, "");
  EXPECT_EQ(halt_code([] { MAKE_WINDOW(30, 5, 40, 10, 7, 1, false, ""); }), os::kExitRuntime);
  EXPECT_EQ(con::row_text(24),
            pad80("** I/O Error **  # 2  (All 16 Windows Active   <during MAKE_WINDOW>)"));
  EXPECT_EQ(toolkit::Windows.OpenWindows, 16);
  EXPECT_TRUE(WindowsAreSound());
}

// Every message exactly, on row 24 in white on black, after one bell; the program ends with 0.
TEST_F(Toolkit, WindowErrorWritesEachMessageOnRow24) {
  const char* messages[] = {
      "Window Number < 0   <during MAKE_WINDOW>",
      "All 16 Windows Active   <during MAKE_WINDOW>",
      "Window Number > 16   <during MAKE_WINDOW>",
      "Window Number < 1   <during RESTORE_WINDOW>",
      "Window Number > 16  <during RESTORE_WINDOW>",
      "Unmatched RESTORE_WINDOW - All Windows Closed",
      "Window Size Exceeds Screen Columns <during MAKE_WINDOW>",
      "Invalid Window Size   <during MAKE_WINDOW>",
      "Window Size Exceeds Screen Rows   <during MAKE_WINDOW>",
      "Invalid Color for Monochrome Screen   <during MAKE_WINDOW>",
      "Invalid Month Specified   <during CALENDAR>",
      "Invalid Year Specified   <during CALENDAR>",
  };
  for (int code = 1; code <= 12; ++code) {
    tktest::start();
    fill_pattern();
    con::set_window(5, 5, 20, 10);  // the message ignores the caller's text window
    EXPECT_EQ(halt_code([code] { WINDOW_ERROR(code); }), os::kExitRuntime);
    char head[32];
    std::snprintf(head, sizeof head, "** I/O Error **  #%2d  (", code);
    // The longest message (code 10) runs on into row 25, as text output does at column 80.
    const std::string want = head + std::string(messages[code - 1]) + ")";
    EXPECT_EQ(con::row_text(24), pad80(want.substr(0, 80))) << code;
    if (want.size() > 80) {
      EXPECT_EQ(cells(25, 1, static_cast<int>(want.size()) - 80), want.substr(80)) << code;
    }
    EXPECT_EQ(con::cell_attr(1, 24), 0x0F);
    EXPECT_EQ(con::cell_attr(80, 24), 0x0F) << "row cleared to its end";
    EXPECT_EQ(con::headless_bells(), 1);
  }
}

// Which misuse raises which fault.
TEST_F(Toolkit, MisuseAndSizesRaiseTheirFaults) {
  struct Case {
    const char* what;
    int open;  // OpenWindows forced before the call
    bool make;
    int l, t, r, b;
    int code;
  } cases[] = {
      {"count below 0 on open", -1, true, 5, 5, 20, 10, 1},
      {"count above 16 on open", 17, true, 5, 5, 20, 10, 3},
      {"count below 0 on close", -1, false, 0, 0, 0, 0, 4},
      {"count above 16 on close", 17, false, 0, 0, 0, 0, 5},
      {"close with none open", 0, false, 0, 0, 0, 0, 6},
      {"right beyond column 80", 0, true, 70, 5, 81, 10, 7},
      {"left beyond column 80", 0, true, 81, 5, 82, 10, 7},
      {"no interior column", 0, true, 5, 5, 6, 10, 8},
      {"no interior row", 0, true, 5, 5, 20, 6, 8},
      {"left column 1 leaves no shadow column", 0, true, 1, 5, 20, 10, 9},
      {"bottom row 25 leaves no shadow row", 0, true, 5, 20, 20, 25, 9},
      {"top above the screen", 0, true, 5, 0, 20, 10, 9},
  };
  for (const Case& c : cases) {
    tktest::start();
    toolkit::Windows.OpenWindows = c.open;
    const int got = halt_code([&c] {
      if (c.make)
        MAKE_WINDOW(c.l, c.t, c.r, c.b, 7, 1, false, "");
      else
        RESTORE_WINDOW();
    });
    EXPECT_EQ(got, os::kExitRuntime) << c.what;
    char head[24];
    std::snprintf(head, sizeof head, "** I/O Error **  #%2d", c.code);
    EXPECT_EQ(cells(24, 1, 20), head) << c.what;
    EXPECT_EQ(toolkit::Windows.OpenWindows, c.open) << c.what << ": a fault leaves the count alone";
  }
}

// Bottom 24 is the lowest a window may go; its shadow takes row 25 and the frame does not scroll.
TEST_F(Toolkit, BottomRow24IsAcceptedWithShadowOnRow25) {
  fill_pattern();
  const std::string before = con::dump_screen(true);
  MAKE_WINDOW(10, 20, 30, 24, 15, 1, false, "");
  EXPECT_EQ(con::cell_char(10, 20), 213);
  EXPECT_EQ(con::cell_char(10, 24), 212);
  EXPECT_EQ(con::cell_char(30, 24), 190);
  EXPECT_EQ(con::cell_attr(9, 25) & 0x7F, 0x08);
  EXPECT_EQ(con::cell_attr(29, 25) & 0x7F, 0x08);
  RESTORE_WINDOW();
  EXPECT_EQ(con::dump_screen(true), before);
}

// The shadow darkens the column left of and the row below the window, blink kept, characters
// kept; the top-left and bottom-right cells of the saved region are left alone.
TEST_F(Toolkit, ShadowAttributesAndRestore) {
  for (int row = 1; row <= 25; ++row)
    for (int col = 1; col <= 80; ++col) con::put_cell(col, row, 'a', 0x1E);
  con::put_cell(9, 7, 'b', 0x9E);    // under the shadow column, blinking
  con::put_cell(15, 11, 'c', 0xC3);  // under the shadow row, blinking
  const std::string before = con::dump_screen(true);
  MAKE_WINDOW(10, 5, 30, 10, 15, 1, false, "");
  for (int row = 6; row <= 11; ++row) {
    if (row == 7) continue;
    EXPECT_EQ(con::cell_attr(9, row), 0x08) << "row " << row;
  }
  EXPECT_EQ(con::cell_attr(9, 7), 0x88);
  EXPECT_EQ(con::cell_char(9, 7), 'b');
  EXPECT_EQ(con::cell_attr(15, 11), 0x88);
  EXPECT_EQ(con::cell_char(15, 11), 'c');
  EXPECT_EQ(con::cell_attr(29, 11), 0x08);
  EXPECT_EQ(con::cell_attr(9, 5), 0x1E) << "top-left of the saved region";
  EXPECT_EQ(con::cell_attr(30, 11), 0x1E) << "bottom-right of the saved region";
  EXPECT_EQ(con::cell_attr(31, 6), 0x1E);
  RESTORE_WINDOW();
  EXPECT_EQ(con::dump_screen(true), before);
}

// On a monochrome screen any colour but 0 and 15 gives 0 on 15 (drawn 70h); no shadow is drawn,
// but the shadow cells are saved and restored all the same.
TEST_F(ToolkitMono, MonochromeRuleAndNoShadow) {
  struct {
    int fore, back;
    uint8_t frame_attr;
    int stored_fore, stored_back;
  } cases[] = {
      {15, 1, 0x70, 0, 15}, {15, 0, 0x0F, 15, 0}, {0, 15, 0x70, 0, 15}, {14, 0, 0x70, 0, 15},
      {15, 15, 0x7F, 15, 15},
  };
  for (const auto& c : cases) {
    tktest::start(false);
    fill_pattern();
    const std::string before = con::dump_screen(true);
    MAKE_WINDOW(10, 5, 30, 10, c.fore, c.back, false, "");
    EXPECT_EQ(con::cell_attr(10, 5), c.frame_attr) << c.fore << " on " << c.back;
    EXPECT_EQ(toolkit::Windows.WindowTable[1].Fore, c.stored_fore);
    EXPECT_EQ(toolkit::Windows.WindowTable[1].Back, c.stored_back);
    EXPECT_TRUE(WindowsAreSound());
    for (int row = 6; row <= 11; ++row)
      EXPECT_EQ(con::cell_attr(9, row), static_cast<uint8_t>((9 + row * 11) % 256)) << "no shadow";
    RESTORE_WINDOW();
    EXPECT_EQ(con::dump_screen(true), before);
  }
}

// The interior is the text window, in the window's colours, cleared, cursor at (1, 2), hidden.
TEST_F(Toolkit, OpenWindowLeavesItsInteriorCurrent) {
  fill_pattern();
  MAKE_WINDOW(10, 5, 30, 12, 14, 1, false, "");
  int l, t, r, b;
  con::get_window(l, t, r, b);
  EXPECT_EQ(l, 11);
  EXPECT_EQ(t, 6);
  EXPECT_EQ(r, 29);
  EXPECT_EQ(b, 11);
  EXPECT_EQ(con::text_attr(), 0x1E);
  EXPECT_EQ(con::cursor_column(), 1);
  EXPECT_EQ(con::cursor_row(), 2);
  EXPECT_EQ(cells(8, 11, 29), std::string(19, ' '));
  EXPECT_EQ(con::cell_attr(20, 8), 0x1E);
  int first, last;
  con::get_cursor_shape(first, last);
  EXPECT_EQ(first, 0x20);
}

// Closing window 2 of 2 gives back window 1's interior and colours; closing the last one the
// whole screen and the attribute current before window 1; each close puts the cursor back.
TEST_F(Toolkit, ClosingGivesBackTheWindowBelow) {
  con::set_text_attr(0x4A);
  con::move_cursor(7, 3);
  MAKE_WINDOW(10, 5, 50, 15, 14, 1, false, "ONE");
  con::move_cursor(4, 6);
  MAKE_WINDOW(20, 8, 40, 12, 0, 7, true, "TWO");
  RESTORE_WINDOW();
  int l, t, r, b;
  con::get_window(l, t, r, b);
  EXPECT_EQ(l, 11);
  EXPECT_EQ(t, 6);
  EXPECT_EQ(r, 49);
  EXPECT_EQ(b, 14);
  EXPECT_EQ(con::text_attr(), 0x1E);
  EXPECT_EQ(con::cursor_column(), 4);
  EXPECT_EQ(con::cursor_row(), 6);
  int first, last;
  con::get_cursor_shape(first, last);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(last, 7);

  RESTORE_WINDOW();
  con::get_window(l, t, r, b);
  EXPECT_EQ(l, 1);
  EXPECT_EQ(t, 1);
  EXPECT_EQ(r, 80);
  EXPECT_EQ(b, 25);
  EXPECT_EQ(con::text_attr(), 0x4A);
  EXPECT_EQ(con::cursor_column(), 7);
  EXPECT_EQ(con::cursor_row(), 3);
}

// The animation starts from a 3 x 3 frame at the centre and grows by whole steps, pausing 10 ms
// per frame; the 60 x 2 window has exactly one frame before the full one.
TEST_F(Toolkit, OpeningAnimationFrames) {
  EXPLODE(10, 5, 70, 7, 14, 1);
  EXPECT_EQ(cells(5, 38, 42), " \xD5\xCD\xB8 ");
  EXPECT_EQ(cells(6, 38, 42), " \xB3 \xB3 ");
  EXPECT_EQ(cells(7, 38, 42), " \xD4\xCD\xBE ");
  EXPECT_EQ(con::cell_attr(39, 5), 0x1E);
  EXPECT_EQ(con::cell_attr(40, 6) & 0x70, 0x10) << "cleared in Back";
  EXPECT_EQ(con::headless_clock_ms(), 10);
  for (int row = 1; row <= 25; ++row) {
    if (row >= 5 && row <= 7) {
      EXPECT_EQ(cells(row, 1, 38), std::string(38, ' '));
      EXPECT_EQ(cells(row, 42, 80), std::string(39, ' '));
    } else {
      EXPECT_EQ(con::row_text(row), std::string(80, ' ')) << "row " << row;
    }
  }

  struct {
    int l, t, r, b;
    long long ms;  // 10 ms per frame
  } cases[] = {{10, 5, 70, 7, 10}, {10, 5, 20, 15, 40}, {10, 5, 20, 9, 20}, {10, 2, 13, 22, 20}};
  for (const auto& c : cases) {
    tktest::start();
    MAKE_WINDOW(c.l, c.t, c.r, c.b, 14, 1, true, "");
    EXPECT_EQ(con::headless_clock_ms(), c.ms) << c.l << "," << c.t << "," << c.r << "," << c.b;
    RESTORE_WINDOW();
    MAKE_WINDOW(c.l, c.t, c.r, c.b, 14, 1, false, "");
    EXPECT_EQ(con::headless_clock_ms(), c.ms) << "no animation, no pause";
  }
}

// The title sits on the top border in reversed colours between two blanks; a title that would
// reach a corner is cut to Right - Left - 3 characters, and a border too narrow gets none.
TEST_F(Toolkit, TitleIsCentredAndNeverTouchesTheCorners) {
  struct {
    int width;  // Right - Left
    std::string title;
    int col;  // border column where the blank before the title stands; 0 = no title
    std::string shown;
  } cases[] = {
      {10, "ABCDEFGHIJK", 2, "ABCDEFG"},  // longer than the border: 7 shown from column 3
      {10, "ABCDEFGHIJ", 2, "ABCDEFG"},   // w characters
      {10, "ABCDEFGHI", 2, "ABCDEFG"},    // w - 1
      {10, "ABCDEFGH", 2, "ABCDEFG"},     // w - 2
      {10, "ABCDEFG", 2, "ABCDEFG"},
      {10, "ABC", 4, "ABC"},
      {11, "AB", 5, "AB"},
      {3, "", 2, ""},
      {3, "X", 2, ""},
      {2, "X", 0, ""},
      {2, "", 0, ""},
      // Titles come from data files too: CR, LF, BS and BEL show as characters, move nothing.
      {20, std::string("A\rB\nC\bD\aE"), 6, std::string("A\rB\nC\bD\aE")},
  };
  for (const auto& c : cases) {
    tktest::start();
    MAKE_WINDOW(10, 5, 10 + c.width, 9, 14, 1, false, c.title);
    std::string want = "\xD5" + std::string(static_cast<size_t>(c.width - 1), '\xCD') + "\xB8";
    if (c.col > 0) want.replace(static_cast<size_t>(c.col - 1), c.shown.size() + 2, " " + c.shown + " ");
    EXPECT_EQ(cells(5, 10, 10 + c.width), want) << "width " << c.width << " '" << c.title << "'";
    EXPECT_EQ(cells(4, 10, 10 + c.width), std::string(static_cast<size_t>(c.width + 1), ' '));
    EXPECT_EQ(cells(10, 9, 10 + c.width), std::string(static_cast<size_t>(c.width + 2), ' '));
    if (c.col > 0) {
      EXPECT_EQ(con::cell_attr(10 + c.col - 1, 5), 0x61) << "Back on Fore";
    }
    EXPECT_EQ(con::headless_bells(), 0);
  }
}

TEST_F(Toolkit, DoneWindowsGivesTheAreasBack) {
  MAKE_WINDOW(5, 5, 20, 10, 7, 1, false, "");
  DONE_WINDOWS();
  EXPECT_EQ(toolkit::Windows.OpenWindows, 0);
  for (int n = 1; n <= 16; ++n) EXPECT_EQ(toolkit::Windows.SaveArea[n], nullptr);
  EXPECT_TRUE(WindowsAreSound());
  INIT_WINDOWS();
  EXPECT_TRUE(WindowsAreSound());
}

// The checker catches a damaged stack.
TEST_F(Toolkit, SoundnessCheckerRejectsDamage) {
  MAKE_WINDOW(5, 5, 20, 10, 7, 1, false, "");
  ASSERT_TRUE(WindowsAreSound());
  struct {
    const char* what;
    void (*damage)();
  } cases[] = {
      {"count above 16", [] { toolkit::Windows.OpenWindows = 17; }},
      {"negative count", [] { toolkit::Windows.OpenWindows = -1; }},
      {"row limit changed", [] { toolkit::Windows.ScreenRowLimit = 25; }},
      {"save area missing", [] { toolkit::Windows.SaveArea[3] = nullptr; }},
      {"save area shared", [] { toolkit::Windows.SaveArea[3] = toolkit::Windows.SaveArea[4]; }},
      {"window without interior", [] { toolkit::Windows.WindowTable[1].Right = 6; }},
      {"window in column 1", [] { toolkit::Windows.WindowTable[1].Left = 1; }},
      {"window on row 25", [] { toolkit::Windows.WindowTable[1].Bottom = 25; }},
  };
  for (const auto& c : cases) {
    WindowStack saved = toolkit::Windows;
    c.damage();
    EXPECT_FALSE(WindowsAreSound()) << c.what;
    toolkit::Windows = saved;
  }
  EXPECT_TRUE(WindowsAreSound());
}

}  // namespace

// Field input: key scripts against one field, one row per behaviour (what is shown and stored,
// Code, Index, the cursor, the beeps), then the field attribute, the help box and the
// end-program question.
#include "toolkit/inform.h"

#include <unistd.h>

#include <cstdio>

#include "console/keys.h"
#include "fixture.h"
#include "toolkit/screen.h"

namespace {

using key::ext;
using tktest::cells;
using tktest::halt_code;
using tktest::Toolkit;

constexpr int kX = 10, kY = 5;  // the field's position on the whole screen

// One variable of every layout INFORM knows; the type letter picks the one used.
struct Var {
  std::string s;
  char a = ' ';
  uint8_t b = 0;
  int16_t i = 0;
  int32_t l = 0;
  double r = 0;

  void* ptr(char type) {
    switch (type) {
      case 'A': return &a;
      case 'B': case 'S': return &b;
      case 'I': case 'W': return &i;
      case 'L': case 'N': return &l;
      case 'R': return &r;
      default: return &s;
    }
  }
  void set(char type, const std::string& v) {
    switch (type) {
      case 'A': a = v[0]; break;
      case 'B': case 'S': b = static_cast<uint8_t>(std::stoi(v)); break;
      case 'I': case 'W': i = static_cast<int16_t>(std::stoi(v)); break;
      case 'L': case 'N': l = std::stoi(v); break;
      case 'R': r = std::stod(v); break;
      default: s = v;
    }
  }
  std::string get(char type) const {
    char buf[64];
    switch (type) {
      case 'A': return std::string(1, a);
      case 'B': case 'S': return std::to_string(b);
      case 'I': case 'W': return std::to_string(i);
      case 'L': case 'N': return std::to_string(l);
      case 'R': std::snprintf(buf, sizeof buf, "%g", r); return buf;
      default: return s;
    }
  }
};

char upper(char t) { return (t >= 'a' && t <= 'z') ? static_cast<char>(t - 32) : t; }

struct Script {
  const char* what;
  char type;
  int len, dec;
  std::string init;
  std::string keys;  // without a leaving key the script runs out mid-edit
  std::string shown;  // the field on screen at the end
  int cursor;         // cursor column, relative to the field's first cell
  int bells;
  // When the field was left:
  std::string stored;
  int code, index_in, index_out;
};

const std::string kEnter = "\r", kEsc = "\x1b";

const Script kScripts[] = {
    // Leaving keys: Code and Index, the variable stored every time.
    {"U width 8 holding abc, Enter", 'U', 8, 0, "abc", kEnter, "abc     ", 8, 0, "abc     ", 1, 3, 4},
    {"U turns typed letters upper case", 'U', 6, 0, "", "xY1" + kEnter, "XY1   ", 6, 0, "XY1   ", 1, 1, 2},
    {"lower-case type letter", 'u', 3, 0, "", "q" + kEnter, "Q  ", 3, 0, "Q  ", 1, 1, 2},
    {"Tab moves on", 'C', 4, 0, "ab", "\t", "ab  ", 4, 0, "ab  ", 1, 2, 3},
    {"Down moves on", 'C', 4, 0, "ab", ext(key::kDown), "ab  ", 4, 0, "ab  ", 1, 2, 3},
    {"Esc stores the edit too", 'C', 5, 0, "old", "new" + kEsc, "new  ", 5, 0, "new  ", 0, 3, 0},
    {"Up on field 1 stays on 1", 'C', 4, 0, "ab", ext(key::kUp), "ab  ", 4, 0, "ab  ", -1, 1, 1},
    {"Shift-Tab goes back one", 'C', 4, 0, "ab", ext(key::kShiftTab), "ab  ", 4, 0, "ab  ", -1, 3, 2},
    {"F2 leaves with 12", 'C', 4, 0, "ab", ext(key::kF2), "ab  ", 4, 0, "ab  ", 12, 3, 3},
    {"F4 without T still leaves with 14", 'C', 4, 0, "ab", ext(key::kF4), "ab  ", 4, 0, "ab  ", 14, 3, 3},
    {"F12 leaves with 22", 'C', 4, 0, "ab", ext(key::kF12), "ab  ", 4, 0, "ab  ", 22, 3, 3},
    {"F1 without H does nothing", 'C', 4, 0, "ab", ext(key::kF1) + ext(key::kF6) + ext(key::kF10) + kEnter,
     "ab  ", 4, 0, "ab  ", 1, 1, 2},
    // Typing and editing.
    {"overwrite on the last cell, then a beep", 'C', 3, 0, "ab", ext(key::kRight) + ext(key::kRight) + "cd",
     "abc", 3, 1, "", 0, 0, 0},
    {"insert into a full field beeps until Del makes room", 'C', 3, 0, "abc",
     ext(key::kIns) + "x" + ext(key::kDel) + "x" + kEnter, "xbc", 3, 1, "xbc", 1, 1, 2},
    {"insert shifts the rest right", 'C', 5, 0, "abc", ext(key::kIns) + ext(key::kRight) + "x" + kEnter,
     "axbc ", 5, 0, "axbc ", 1, 1, 2},
    {"End then typing beeps", 'C', 5, 0, "ab", ext(key::kEnd) + "x", "ab   ", 5, 1, "", 0, 0, 0},
    {"Del at the end beeps", 'C', 5, 0, "ab", ext(key::kEnd) + ext(key::kDel), "ab   ", 5, 1, "", 0, 0, 0},
    {"Backspace at 0 is silent, Left at 0 beeps", 'C', 4, 0, "ab", "\b" + ext(key::kLeft), "ab  ", 0, 1, "", 0, 0, 0},
    {"Backspace removes the character before the cursor", 'C', 4, 0, "abc",
     ext(key::kEnd) + ext(key::kLeft) + ext(key::kLeft) + "\b" + kEnter, "ac  ", 4, 0, "ac  ", 1, 1, 2},
    {"Right at the end beeps", 'C', 2, 0, "ab", ext(key::kRight) + ext(key::kRight) + ext(key::kRight), "ab", 2, 1, "", 0, 0, 0},
    {"Home goes back to the first cell", 'C', 4, 0, "ab", ext(key::kEnd) + ext(key::kHome), "ab  ", 0, 0, "", 0, 0, 0},
    {"Ctrl-Home on the first cell empties the field", 'C', 5, 0, "hello", ext(key::kCtrlHome) + kEnter,
     "     ", 5, 0, "     ", 1, 1, 2},
    {"Ctrl-Home cuts from the cursor on", 'C', 5, 0, "hello", ext(key::kRight) + ext(key::kRight) + ext(key::kCtrlHome),
     "he   ", 2, 0, "", 0, 0, 0},
    {"an extended key without a meaning beeps", 'C', 3, 0, "ab", ext(key::kPgUp), "ab ", 0, 1, "", 0, 0, 0},
    {"control keys are ignored silently", 'C', 3, 0, "ab", "\x05\x01", "ab ", 0, 0, "", 0, 0, 0},
    {"a longer value is cut to the field", 'C', 3, 0, "abcdef", kEnter, "abc", 3, 0, "abc", 1, 1, 2},
    {"A holds one character", 'A', 3, 0, "q", "z" + kEnter, "z  ", 3, 0, "z", 1, 1, 2},
    // Numeric fields: refused characters, no range test, 0 for what is not a number.
    {"B refuses - and ., stores 300 as 44", 'B', 3, 0, "0", "-.300" + kEnter, "300", 3, 2, "44", 1, 1, 2},
    {"B refuses letters", 'B', 3, 0, "7", "a" + kEnter, "7  ", 3, 1, "7", 1, 1, 2},
    {"S takes - first and stores the low 8 bits", 'S', 4, 0, "0", "-1" + kEnter, "-1  ", 4, 0, "255", 1, 1, 2},
    {"I takes - only in the first cell", 'I', 6, 0, "0", ext(key::kCtrlHome) + "-5-" + kEnter, "-5    ", 6, 1, "-5", 1, 1, 2},
    {"I stores the low 16 bits", 'I', 6, 0, "0", "40000" + kEnter, "40000 ", 6, 0, "-25536", 1, 1, 2},
    {"W shows a negative value", 'W', 6, 0, "-300", kEnter, "-300  ", 6, 0, "-300", 1, 1, 2},
    {"a lone - stores 0", 'I', 6, 0, "12", ext(key::kCtrlHome) + "-" + kEnter, "-     ", 6, 0, "0", 1, 1, 2},
    {"an empty field stores 0", 'L', 6, 0, "12", ext(key::kCtrlHome) + kEnter, "      ", 6, 0, "0", 1, 1, 2},
    {"L refuses every .", 'L', 6, 0, "0", "12.5" + kEnter, "125   ", 6, 1, "125", 1, 1, 2},
    {"L beyond 32 bits is not a number", 'L', 12, 0, "0", "99999999999" + kEnter, "99999999999 ", 12, 0, "0", 1, 1, 2},
    {"L at the 32-bit bounds", 'L', 12, 0, "0", "-2147483648" + kEnter, "-2147483648 ", 12, 0, "-2147483648", 1, 1, 2},
    {"N keeps the whole part of a decimal", 'N', 6, 0, "0", "12.7" + kEnter, "12.7  ", 6, 0, "12", 1, 1, 2},
    {"R refuses a second .", 'R', 8, 2, "0", ext(key::kCtrlHome) + "1.5." + kEnter, "1.5     ", 8, 1, "1.5", 1, 1, 2},
    {"R shows its decimals", 'R', 8, 2, "-3.14159", kEnter, "-3.14   ", 8, 0, "-3.14", 1, 1, 2},
    {"R a . already in the field refuses another", 'R', 8, 1, "2", ".", "2.0     ", 0, 1, "", 0, 0, 0},
    {"R a lone . stores 0", 'R', 8, 0, "5", "." + kEnter, ".       ", 8, 0, "0", 1, 1, 2},
};

TEST_F(Toolkit, InformKeyScripts) {
  for (const Script& c : kScripts) {
    tktest::start();
    const char type = upper(c.type);
    Var v;
    v.set(type, c.init);
    int index = c.index_in, code = 99;
    con::headless_feed(c.keys);
    const int halted = halt_code([&] {
      INFORM(kX, kY, v.ptr(type), c.type, c.len, c.dec, index, code, "", "");
    });
    EXPECT_EQ(cells(kY, kX, kX + c.len - 1), c.shown) << c.what;
    EXPECT_EQ(con::cursor_column(), kX + c.cursor) << c.what;
    EXPECT_EQ(con::cursor_row(), kY) << c.what;
    EXPECT_EQ(con::headless_bells(), c.bells) << c.what;
    if (c.stored.empty()) {
      EXPECT_EQ(halted, con::kScriptEnded) << c.what << ": the field should still be active";
      continue;
    }
    EXPECT_EQ(halted, -1) << c.what;
    EXPECT_EQ(con::headless_keys_left(), 0) << c.what;
    EXPECT_EQ(v.get(type), c.stored) << c.what;
    EXPECT_EQ(code, c.code) << c.what;
    EXPECT_EQ(index, c.index_out) << c.what;
  }
}

// The field shows in the current colours swapped, without intensity or blink; the attribute of
// the caller comes back on return.
TEST_F(Toolkit, FieldAttributeIsTheCurrentOneSwapped) {
  struct {
    uint8_t current, field;
  } cases[] = {{0x1F, 0x71}, {0x9E, 0x61}, {0x07, 0x70}, {0x70, 0x07}};
  for (const auto& c : cases) {
    tktest::start();
    con::set_text_attr(c.current);
    std::string s = "ab";
    int index = 1, code = 0;
    con::headless_feed(kEnter);
    INFORM(kX, kY, &s, 'C', 4, 0, index, code, "", "");
    for (int col = kX; col < kX + 4; ++col) EXPECT_EQ(con::cell_attr(col, kY), c.field);
    EXPECT_EQ(con::text_attr(), c.current);
  }
}

// The field is placed in the current text window; the cursor shape shows the insert mode.
TEST_F(Toolkit, FieldUsesTheTextWindowAndCursorShapes) {
  con::set_window(21, 11, 60, 20);
  std::string s = "ab";
  int index = 1, code = 0;
  con::headless_feed(ext(key::kIns));
  EXPECT_EQ(halt_code([&] { INFORM(3, 2, &s, 'C', 4, 0, index, code, "", ""); }), con::kScriptEnded);
  EXPECT_EQ(cells(12, 23, 26), "ab  ");
  int first, last;
  con::get_cursor_shape(first, last);
  EXPECT_EQ(first, 4) << "insert mode: lower half";
  tktest::start();
  con::headless_feed("");
  EXPECT_EQ(halt_code([&] { INFORM(3, 2, &s, 'C', 4, 0, index, code, "", ""); }), con::kScriptEnded);
  con::get_cursor_shape(first, last);
  EXPECT_EQ(first, 0) << "overwrite mode: full block";
  EXPECT_EQ(last, 7);
}

TEST_F(Toolkit, UnknownTypeLetterEndsTheProgram) {
  con::move_cursor(4, 7);
  std::string s;
  int index = 1, code = 0;
  EXPECT_EQ(halt_code([&] { INFORM(kX, kY, &s, 'Z', 4, 0, index, code, "", ""); }), os::kExitRuntime);
  EXPECT_EQ(cells(7, 4, 15), "INVALID TYPE");
  EXPECT_EQ(con::cursor_row(), 8);
}

// F1 with "H": the help box on the side away from the field, titled HELP, closed by one key
// that is then thrown away; the field goes on as before.
TEST_F(Toolkit, HelpBoxOpensAwayFromTheField) {
  struct {
    int x, y, left, top;
  } cases[] = {{50, 20, 3, 2}, {10, 5, 40, 13}, {40, 13, 3, 2}, {39, 12, 40, 13}};
  for (const auto& c : cases) {
    tktest::start();
    std::string s = "ab";
    int index = 1, code = 0;
    con::headless_feed(ext(key::kF1));
    EXPECT_EQ(halt_code([&] { INFORM(c.x, c.y, &s, 'C', 4, 0, index, code, "HX", "FIELD HELP"); }),
              con::kScriptEnded);
    ASSERT_EQ(toolkit::Windows.OpenWindows, 1);
    const WindowEntry& w = toolkit::Windows.WindowTable[1];
    EXPECT_EQ(w.Left, c.left);
    EXPECT_EQ(w.Top, c.top);
    EXPECT_EQ(w.Right, c.left + 38);
    EXPECT_EQ(w.Bottom, c.top + 10);
    EXPECT_EQ(w.Fore, 0);
    EXPECT_EQ(w.Back, 11);
    EXPECT_EQ(cells(c.top, c.left + 16, c.left + 21), " HELP ");
    EXPECT_EQ(cells(c.top + 2, c.left + 2, c.left + 11), "FIELD HELP");

    tktest::start();
    tktest::fill_pattern();
    const std::string before = tktest::screen_bytes();
    con::headless_feed(ext(key::kF1) + "z" + kEnter);
    s = "ab";
    INFORM(c.x, c.y, &s, 'C', 4, 0, index, code, "H", "FIELD HELP");
    EXPECT_EQ(s, "ab  ") << "the key that closed the box is not typed";
    EXPECT_EQ(toolkit::Windows.OpenWindows, 0);
    EXPECT_TRUE(tktest::differ_only_in(before, tktest::screen_bytes(), c.y, c.x, c.x + 3));
  }
}

// F10 with "X": the question in its box, answered in a one-letter field; N (or anything that is
// not Y or N, asked again) goes back to the field, Y ends the program with exit code 0.
TEST_F(Toolkit, EndProgramQuestion) {
  std::string s = "ab";
  int index = 1, code = 0;
  con::headless_feed(ext(key::kF10));
  EXPECT_EQ(halt_code([&] { INFORM(kX, 20, &s, 'C', 4, 0, index, code, "HX", ""); }), con::kScriptEnded);
  ASSERT_EQ(toolkit::Windows.OpenWindows, 1);
  EXPECT_EQ(toolkit::Windows.WindowTable[1].Left, 10);
  EXPECT_EQ(toolkit::Windows.WindowTable[1].Top, 9);
  EXPECT_EQ(toolkit::Windows.WindowTable[1].Right, 70);
  EXPECT_EQ(toolkit::Windows.WindowTable[1].Bottom, 11);
  EXPECT_EQ(cells(9, 34, 46), " END PROGRAM ");
  EXPECT_EQ(cells(10, 13, 54), "Are You Sure You Want To End This Program?");
  EXPECT_EQ(cells(10, 60, 60), "N");
  EXPECT_EQ(con::cell_attr(60, 10), 0x34) << "the answer field: 11 on 4 swapped";

  // Its own help, then a wrong answer, then N: back in the field, the screen as it was.
  tktest::start();
  tktest::fill_pattern();
  con::headless_feed(ext(key::kF10) + ext(key::kF1));
  EXPECT_EQ(halt_code([&] { INFORM(kX, 20, &s, 'C', 4, 0, index, code, "X", ""); }), con::kScriptEnded);
  ASSERT_EQ(toolkit::Windows.OpenWindows, 2);
  EXPECT_EQ(toolkit::Windows.WindowTable[2].Left, 3);
  EXPECT_EQ(toolkit::Windows.WindowTable[2].Top, 13);
  EXPECT_EQ(cells(15, 5, 34), "Enter \"Y\" to exit the program.");
  EXPECT_EQ(cells(16, 5, 34), "Enter \"N\" to continue with the");
  EXPECT_EQ(cells(17, 5, 12), "program.");

  tktest::start();
  tktest::fill_pattern();
  const std::string before = tktest::screen_bytes();
  s = "ab";
  con::headless_feed(ext(key::kF10) + "q" + kEnter + "n" + kEnter + "c" + kEnter);
  INFORM(kX, 20, &s, 'C', 4, 0, index, code, "X", "");
  EXPECT_EQ(s, "cb  ");
  EXPECT_EQ(code, 1);
  EXPECT_EQ(toolkit::Windows.OpenWindows, 0);
  EXPECT_TRUE(tktest::differ_only_in(before, tktest::screen_bytes(), 20, kX, kX + 3));

  tktest::start();
  con::headless_feed(ext(key::kF10) + "y" + kEnter);
  EXPECT_EQ(halt_code([&] { INFORM(kX, 20, &s, 'C', 4, 0, index, code, "X", ""); }), 0);
  EXPECT_EQ(toolkit::Windows.OpenWindows, 0) << "the box is closed before the end";
}

}  // namespace

namespace {

// The pop-up accessories as the field input drives them: what each hands back to the field.
class Accessories : public Toolkit {
 protected:
  void TearDown() override {
    os::use_real_clock();
    Toolkit::TearDown();
  }
  // Runs one field at (kX, kY) over a string holding init, or over data when given; returns the
  // string.
  std::string run(const std::string& init, char type, int len, int dec, const std::string& options,
                  const std::string& keys, void* data = nullptr) {
    std::string s = init;
    con::headless_feed(keys);
    INFORM(kX, kY, data ? data : &s, type, len, dec, index_, code_, options, "");
    return s;
  }
  int index_ = 1, code_ = 0;
};

// F4 with "T": the clock opens, one key closes it, and the field is left with Code 14.
TEST_F(Accessories, ClockThenLeaveWith14) {
  tktest::fill_pattern();
  const std::string before = tktest::screen_bytes();
  EXPECT_EQ(run("ab", 'C', 4, 0, "T", ext(key::kF4) + "x"), "ab  ");
  EXPECT_EQ(code_, 14);
  EXPECT_EQ(index_, 1);
  EXPECT_EQ(toolkit::Windows.OpenWindows, 0);
  EXPECT_TRUE(tktest::differ_only_in(before, tktest::screen_bytes(), kY, kX, kX + 3));
}

// F6 with "M": the calendar opens on today's month at (3, 3); the field stays active after it.
TEST_F(Accessories, CalendarShowsTodaysMonth) {
  os::use_virtual_clock(os::DateTime{1999, 7, 15, 10, 0, 0, 0});
  std::string s = "ab";
  con::headless_feed(ext(key::kF6));
  EXPECT_EQ(halt_code([&] { INFORM(kX, 20, &s, 'C', 4, 0, index_, code_, "M", ""); }),
            con::kScriptEnded);
  ASSERT_EQ(toolkit::Windows.OpenWindows, 1);
  EXPECT_EQ(toolkit::Windows.WindowTable[1].Left, 3);
  EXPECT_EQ(toolkit::Windows.WindowTable[1].Top, 3);
  std::string sheet;
  for (int row = 3; row <= 12; ++row) sheet += con::row_text(row);
  EXPECT_NE(sheet.find("July"), std::string::npos);
  EXPECT_NE(sheet.find("1999"), std::string::npos);

  tktest::start();
  EXPECT_EQ(run("ab", 'C', 4, 0, "M", ext(key::kF6) + kEsc + "z" + kEnter), "zb  ");
  EXPECT_EQ(toolkit::Windows.OpenWindows, 0);
}

// F7 with "C": the field's value goes in, Enter brings the result back formatted with Dec
// decimals and the cursor on the first cell; Esc leaves the field as it was.
TEST_F(Accessories, CalculatorResultIsWrittenBack) {
  double r = 2.5;
  run("", 'R', 8, 2, "C", ext(key::kF7) + "+" + kEnter + "9" + kEnter, &r);
  EXPECT_EQ(r, 9.5) << "2.50 came back, then 9 typed on the first cell";
  EXPECT_EQ(cells(kY, kX, kX + 7), "9.50    ");

  tktest::start();
  EXPECT_EQ(run("ab", 'C', 6, 0, "C", ext(key::kRight) + ext(key::kF7) + kEsc + "x" + kEnter), "ax    ");
}

// F8 with "D": the picked name replaces the field text (the field text is the mask); Esc keeps it.
TEST_F(Accessories, DirectoryPickReplacesTheText) {
  testkit::TempDir dir(true);
  std::FILE* f = std::fopen("menu.mdf", "w");
  ASSERT_NE(f, nullptr);
  std::fclose(f);

  EXPECT_EQ(run("*.*", 'U', 12, 0, "D", ext(key::kF8) + kEnter + kEnter), "menu.mdf    ");
  tktest::start();
  EXPECT_EQ(run("*.*", 'U', 12, 0, "D", ext(key::kF8) + kEsc + kEnter), "*.*         ");
  EXPECT_EQ(toolkit::Windows.OpenWindows, 0);

}

}  // namespace

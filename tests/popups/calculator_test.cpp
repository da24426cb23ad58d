// The calculator pop-up: the adding-machine arithmetic, the entry limits and refusals, the
// error on overflow, the number text, the help box, NumLock and what is on screen.
#include <cmath>
#include <string>

#include "tests/popups/popup_fixture.h"
#include "toolkit/popups.h"

namespace {

// The interior starts at column 51, row 11: interior (x, y) is screen (50 + x, 10 + y).
std::string Calc(int x, int y, int n) { return At(50 + x, 10 + y, n); }
// Columns 5 to 20: the 15-column field and the one after it, up to the "=" and the mark.
std::string Total() { return Calc(5, 2, 16); }
std::string Entry() { return Calc(5, 3, 16); }
std::string Padded(const std::string& s) { return s + std::string(16 - s.size(), ' '); }

class Calculator : public PopupTest {};

TEST_F(Calculator, NumberText) {
  struct Case {
    double value;
    const char* text;
  } cases[] = {
      {1988, "1988"},         {3.25, "3.25000"},    {-0.5, "-0.50000"},
      {2.0 / 3, "0.66667"},   {2.999999, "3"},      {0, "0"},
      {-9, "-9"},             {-0.000001, "0"},     {123456789.12345, "123456789.12345"},
      {2147483647, "2147483647"}, {-2147483648.0, "-2147483648"},
      {1e12, "0"},            {NAN, "0"},           {-INFINITY, "0"},
  };
  for (const Case& c : cases) EXPECT_EQ(NUMBER_TEXT(c.value), c.text) << c.value;
}

TEST_F(Calculator, EntryValue) {
  struct Case {
    const char* text;
    double value;
  } cases[] = {
      {"  12 ", 12}, {"-3.5", -3.5}, {"5.", 5}, {".25", 0.25}, {"0.1234567890123", 0.1234567890123},
      {"", 0},       {"   ", 0},     {"-", 0},  {"1-2", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(TEXT_VALUE(c.text), c.value) << '"' << c.text << '"';
}

// Each row: starting value, keys (the last one Enter or Esc), the value handed back, the flag
// and the tones heard.
TEST_F(Calculator, KeysAndResults) {
  struct Case {
    double start;
    std::string keys;
    double result;
    bool cancelled;
    int bells;
  } cases[] = {
      {12, "\r", 0, false, 0},                // the start only enters through an operation
      {12, "+\r", 12, false, 0},
      {0, "5+3*\r", 15, false, 0},
      {0, "7+/\r", 7, false, 0},              // division by an entry of 0 is skipped
      {0, "7/\r", 0, false, 0},
      {0, "9-\r", -9, false, 0},
      {0, "2+3/\r", 2.0 / 3, false, 0},
      {0, "1.5+2.25+\r", 3.75, false, 0},
      {5, "\x1B", 5, true, 0},
      {0, "5+\x1B", 0, true, 0},           // Esc leaves the value as it came
      {0, "999999999+1+\r", 0, false, 1},     // overflow: error, then 0
      {0, "999999999-1-\r", 0, false, 1},
      {0, "99999+99999*\r", 0, false, 1},
      {0, "999999999+\r", 999999999, false, 0},
      {0, "9999999999+\r", 999999999, false, 1},  // the tenth digit is refused
      {0, "0.12345678901234+\r", 0.1234567890123, false, 1},  // 15 characters at most
      {0, "1.5.+\r", 1.5, false, 1},          // a second point
      {0, "5A+\r", 5, false, 1},              // a key without a meaning
      {0, "5+3C\r", 0, false, 0},             // C clears entry and total
      {0, "5+3c2+\r", 2, false, 0},
      {0, "5+" + key::ext(key::kF9) + "2+\r", 2, false, 0},  // F9 has the code of C
      {0, "12\b+\r", 1, false, 0},
      {0, "12" + key::ext(key::kLeft) + "+\r", 1, false, 0},  // Left has the code of K
      {0, "12K+\r", 1, false, 0},
      {0, "5+;\r", 5, false, 0},              // Enter closing the help box ends it too
      {0, "5+" + key::ext(key::kF1) + "\x1B", 0, true, 0},
      {0, "5+;x+\r", 5, false, 0},            // the key closing the help does nothing else
      {1e12, "+\r", 0, false, 0},             // a start the entry cannot hold opens as 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("keys \"" + c.keys + "\" from " + std::to_string(c.start));
    Start(true);
    con::headless_feed(c.keys);
    double value = c.start;
    bool cancelled = !c.cancelled;
    EXPECT_EQ(Outcome([&] { CALCULATOR(value, cancelled); }), -1);
    EXPECT_DOUBLE_EQ(value, c.result);
    EXPECT_EQ(cancelled, c.cancelled);
    EXPECT_EQ(con::headless_bells(), c.bells);
    EXPECT_EQ(con::headless_keys_left(), 0);
    EXPECT_EQ(toolkit::Windows.OpenWindows, 0);
  }
}

TEST_F(Calculator, OverflowErrorLastsOneSecond) {
  double value = 0;
  bool cancelled = false;
  // Both runs end waiting for a key; only the second has overflowed.
  auto elapsed = [&](const std::string& keys) {
    Start(true);
    con::headless_feed(keys);
    EXPECT_EQ(Outcome([&] { CALCULATOR(value, cancelled); }), con::kScriptEnded);
    return con::headless_clock_ms();
  };
  const long long plain = elapsed("999999999+1");
  const long long overflowed = elapsed("999999999+1+");
  EXPECT_GE(overflowed - plain, 1000);
  EXPECT_EQ(Total(), Padded("0"));
  EXPECT_EQ(con::headless_bells(), 1);
}

TEST_F(Calculator, ShowsTotalEntryAndMark) {
  struct Case {
    double start;
    std::string keys, total, entry, mark;
  } cases[] = {
      {-0.5, "", "0", "-0.50000", " "},
      {1988, "", "0", "1988", " "},
      {3.25, "+", "3.25000", "0", "+"},
      {0, "9-", "-9", "0", "-"},
      {0, "9-4", "-9", "4", " "},
      {0, "007", "0", "7", " "},          // leading zeros are dropped
      {0, "0.50", "0", "0.50", " "},      // an entry with a point is left as typed
      {0, "2+3/", "0.66667", "0", "/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("keys \"" + c.keys + "\"");
    Start(true);
    con::headless_feed(c.keys);
    double value = c.start;
    bool cancelled = false;
    EXPECT_EQ(Outcome([&] { CALCULATOR(value, cancelled); }), con::kScriptEnded);
    EXPECT_EQ(Total(), Padded(c.total));
    EXPECT_EQ(Entry(), Padded(c.entry));
    // "=" and the mark appear from the first key on.
    EXPECT_EQ(Calc(21, 2, 1), c.keys.empty() ? " " : "=");
    if (!c.keys.empty()) {
      EXPECT_EQ(Calc(21, 3, 1), c.mark);
    }
  }
}

TEST_F(Calculator, ASixteenCharacterTotalLeavesNothingBehind) {
  con::headless_feed("12345678.5-10*0.5+");
  double value = 0;
  bool cancelled = false;
  EXPECT_EQ(Outcome([&] { CALCULATOR(value, cancelled); }), con::kScriptEnded);
  EXPECT_EQ(Total(), "-123456784.50000");
  Start(true);
  con::headless_feed("12345678.5-10*0.5+C");
  EXPECT_EQ(Outcome([&] { CALCULATOR(value, cancelled); }), con::kScriptEnded);
  EXPECT_EQ(Total(), Padded("0"));
  EXPECT_EQ(con::cell_attr(70, 12), 0x60);
}

TEST_F(Calculator, WindowKeypadAndColours) {
  con::headless_feed("5");
  double value = 0;
  bool cancelled = false;
  EXPECT_EQ(Outcome([&] { CALCULATOR(value, cancelled); }), con::kScriptEnded);
  EXPECT_NE(con::row_text(10).find(" CALCULATOR "), std::string::npos);
  EXPECT_EQ(Calc(3, 5, 18), "\xDD" "1   \xDD" "2   \xDD" "3   \xDD" "+ ");
  EXPECT_EQ(Calc(3, 6, 18), "\xDF\xDF\xDF  \xDF\xDF\xDF  \xDF\xDF\xDF  \xDF\xDF\xDF");
  EXPECT_EQ(Calc(3, 11, 18), "\xDD\x1B   \xDD" "0   \xDD" "C   \xDD" "/ ");
  EXPECT_EQ(Calc(3, 12, 18), Calc(3, 6, 18));
  EXPECT_EQ(con::cell_attr(55, 12), 0x0F);   // total: 15 on 0, its whole field
  EXPECT_EQ(con::cell_attr(69, 13), 0x0F);   // entry field up to column 19
  EXPECT_EQ(con::cell_attr(71, 12), 0x60);   // "=" in the window colours
  EXPECT_EQ(con::cell_attr(53, 15), 0x60);

  Start(false);
  con::headless_feed("5");
  EXPECT_EQ(Outcome([&] { CALCULATOR(value, cancelled); }), con::kScriptEnded);
  EXPECT_EQ(con::cell_attr(71, 12), 0x70);
  EXPECT_EQ(con::cell_attr(55, 12), 0x0F);
}

TEST_F(Calculator, HelpBox) {
  con::headless_feed(";");
  double value = 0;
  bool cancelled = false;
  EXPECT_EQ(Outcome([&] { CALCULATOR(value, cancelled); }), con::kScriptEnded);
  ASSERT_EQ(toolkit::Windows.OpenWindows, 2);
  const WindowEntry& w = toolkit::Windows.WindowTable[2];
  EXPECT_EQ(w.Left, 20);
  EXPECT_EQ(w.Top, 7);
  EXPECT_EQ(w.Right, 60);
  EXPECT_EQ(w.Bottom, 17);
  EXPECT_EQ(w.Back, 11);
  EXPECT_NE(con::row_text(7).find("CALCULATOR HELP"), std::string::npos);
  EXPECT_NE(con::row_text(9).find("<<< HOW TO USE THE CALCULATOR >>>"), std::string::npos);
}

TEST_F(Calculator, NumLockOnWhileWaitingOffAfterwards) {
  con::set_keyboard_status(0x03);
  double value = 0;
  bool cancelled = false;
  EXPECT_EQ(Outcome([&] { CALCULATOR(value, cancelled); }), con::kScriptEnded);
  EXPECT_EQ(con::keyboard_status(), 0x23);

  for (uint8_t before : {uint8_t{0x00}, uint8_t{0x20}, uint8_t{0x61}}) {
    Start(true);
    con::set_keyboard_status(before);
    con::headless_feed("1\r");
    EXPECT_EQ(Outcome([&] { CALCULATOR(value, cancelled); }), -1);
    EXPECT_EQ(con::keyboard_status(), before & ~0x20);
  }
}

}  // namespace

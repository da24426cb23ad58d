// The clock pop-up: the A/P rule, the window, the redraw when the second changes and the key
// that closes it.
#include <string>

#include "tests/popups/popup_fixture.h"
#include "toolkit/popups.h"

namespace {

class Clock : public PopupTest {
 protected:
  // Where the field input opens it: columns 66 to 79, rows 2 to 4; the time from column 68.
  static std::string Shown() { return At(67, 3, 12); }
  void SetTime(int h, int m, int s, int ms) {
    os::use_virtual_clock(os::DateTime{2026, 3, 15, h, m, s, ms});
  }
};

TEST_F(Clock, HoursZeroToTwelveKeepTheirNumberAndTakeA) {
  struct Case {
    int h, m, s;
    const char* text;
  } cases[] = {
      {13, 5, 9, "01:05:09 P"},  {23, 59, 59, "11:59:59 P"}, {12, 30, 0, "12:30:00 A"},
      {0, 15, 0, "00:15:00 A"},  {9, 5, 3, "09:05:03 A"},    {12, 59, 59, "12:59:59 A"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CLOCK_TEXT(c.h, c.m, c.s), c.text);
    // And as the window shows it, waiting for a key.
    Start(true);
    SetTime(c.h, c.m, c.s, 0);
    con::headless_idle_limit(500);
    EXPECT_EQ(Outcome([] { CLOCK(66, 2, 5, 15); }), con::kScriptEnded);
    EXPECT_EQ(Shown(), std::string(" ") + c.text + " ") << c.text;
  }
}

TEST_F(Clock, WindowAndColours) {
  con::headless_idle_limit(1);
  EXPECT_EQ(Outcome([] { CLOCK(66, 2, 5, 15); }), con::kScriptEnded);
  EXPECT_EQ(At(66, 2, 14), "\xD5\xCD\xCD\xCD TIME \xCD\xCD\xCD\xB8");
  EXPECT_EQ(At(66, 4, 14), "\xD4" + std::string(12, '\xCD') + "\xBE");
  EXPECT_EQ(con::cell_attr(68, 3), 0x75);
}

TEST_F(Clock, RedrawsWhenTheSecondChanges) {
  SetTime(13, 5, 58, 300);
  con::headless_idle_limit(2000);
  EXPECT_EQ(Outcome([] { CLOCK(66, 2, 5, 15); }), con::kScriptEnded);
  // 2 seconds later, waited in steps that end on the second, not in a spin.
  EXPECT_EQ(Shown(), " 01:06:00 P ");
  EXPECT_EQ(os::now().second, 0);
  EXPECT_EQ(con::headless_clock_ms(), 2000);
}

// Every key waiting when it closes is read and thrown away, type-ahead included, so that no key
// reaches the field input afterwards.
TEST_F(Clock, AnyKeyClosesItAndIsConsumed) {
  const std::string before = con::dump_screen(true);
  for (const std::string& k : {std::string("x"), std::string("\r"), key::ext(key::kF4),
                               "x" + key::ext(key::kDown) + "\r"}) {
    con::headless_feed(k);
    EXPECT_EQ(Outcome([] { CLOCK(66, 2, 5, 15); }), -1);
    EXPECT_EQ(con::headless_keys_left(), 0);
    EXPECT_EQ(toolkit::Windows.OpenWindows, 0);
    EXPECT_EQ(con::dump_screen(true), before);
  }
}

}  // namespace

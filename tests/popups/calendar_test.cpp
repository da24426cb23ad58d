// The calendar pop-up: the sheet's layout and weekdays, leap years, month and year paging with
// its limits, the faults for bad arguments, today's highlight, the help box and closing keys.
#include <string>

#include "tests/popups/popup_fixture.h"
#include "toolkit/popups.h"

namespace {

constexpr int kLeft = 3, kTop = 3;  // where the field input opens it

// Text of the sheet's interior at (x, y), window coordinates.
std::string Sheet(int x, int y, int n) { return At(kLeft + x, kTop + y, n); }
uint8_t SheetAttr(int x, int y) { return con::cell_attr(kLeft + x, kTop + y); }

// Opens the calendar with the keys fed so far and leaves it open when the script runs out.
void OpenAndWait(int month, int year, const std::string& keys = "") {
  con::headless_feed(keys);
  EXPECT_EQ(Outcome([&] { CALENDAR(kLeft, kTop, 0, 6, month, year); }), con::kScriptEnded);
}

class Calendar : public PopupTest {};

TEST_F(Calendar, January1988StartsOnFridayUnderTheWeekdayLine) {
  OpenAndWait(1, 1988);
  EXPECT_EQ(Sheet(11, 1, 12), "January 1988");
  EXPECT_EQ(Sheet(4, 2, 27), "SUN MON TUE WED THU FRI SAT");
  EXPECT_EQ(Sheet(1, 3, 33), std::string(23, ' ') + "1   2" + std::string(5, ' '));
  EXPECT_EQ(Sheet(1, 4, 30), "   3   4   5   6   7   8   9  ");
  EXPECT_EQ(Sheet(1, 8, 10), "   31     ");
  EXPECT_EQ(con::cell_char(kLeft, kTop), 213);
  EXPECT_EQ(con::cell_char(kLeft + 34, kTop + 9), 190);
}

// Oracle figures from an independent calendar: column and row of the month's last day.
TEST_F(Calendar, MonthLengthsAndWeekdays) {
  struct Case {
    int month, year, first_col, days, last_row, last_col;
  } cases[] = {
      {2, 1900, 20, 28, 7, 16},  // not a leap year: divisible by 100
      {2, 2000, 12, 29, 7, 12},  // leap: divisible by 400
      {2, 2096, 16, 29, 7, 16},
      {1, 2000, 28, 31, 8, 8},   // 31 days from a Saturday fill rows 3 to 8
      {12, 2099, 12, 31, 7, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.month) + "/" + std::to_string(c.year));
    Start(true);
    OpenAndWait(c.month, c.year);
    EXPECT_EQ(Sheet(c.first_col, 3, 2), "1 ");
    EXPECT_EQ(Sheet(c.last_col, c.last_row, 3), std::to_string(c.days) + " ");
    // Nothing after the last day.
    const int after = c.last_col + 2;
    EXPECT_EQ(Sheet(after, c.last_row, 34 - after), std::string(34 - after, ' '));
    if (c.last_row < 8) {
      EXPECT_EQ(Sheet(1, 8, 33), std::string(33, ' '));
    }
  }
}

TEST_F(Calendar, KeysPageThroughMonthsAndYearsWithinLimits) {
  struct Case {
    int month, year;
    std::string keys, title;
  } cases[] = {
      {1, 1900, key::ext(key::kUp), "December 1900"},
      {12, 2099, key::ext(key::kDown), "January 2099"},
      {6, 1900, key::ext(key::kPgUp), "June 1900"},
      {6, 2099, key::ext(key::kPgDn), "June 2099"},
      {12, 1999, key::ext(key::kDown), "January 2000"},
      {3, 2000, key::ext(key::kUp) + key::ext(key::kUp), "January 2000"},
      {9, 1988, key::ext(key::kPgDn) + key::ext(key::kPgDn), "September 1990"},
      // Typed characters with the codes of the keys act like them.
      {9, 1988, "P", "October 1988"},
      {9, 1988, "H", "August 1988"},
      {9, 1988, "I", "September 1987"},
      {9, 1988, "Q", "September 1989"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    Start(true);
    OpenAndWait(c.month, c.year, c.keys);
    const int col = (34 - static_cast<int>(c.title.size())) / 2;
    EXPECT_EQ(Sheet(1, 1, 33), std::string(static_cast<size_t>(col - 1), ' ') + c.title +
                                   std::string(static_cast<size_t>(34 - col) - c.title.size(),
                                               ' '));
  }
}

TEST_F(Calendar, BadArgumentsEndTheProgramWithWindowErrors) {
  struct Case {
    int month, year;
    std::string message;
  } cases[] = {
      {0, 2000, "Invalid Month Specified   <during CALENDAR>"},
      {13, 2000, "Invalid Month Specified   <during CALENDAR>"},
      {6, 1899, "Invalid Year Specified   <during CALENDAR>"},
      {6, 2100, "Invalid Year Specified   <during CALENDAR>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    Start(true);
    EXPECT_EQ(Outcome([&] { CALENDAR(kLeft, kTop, 0, 6, c.month, c.year); }), os::kExitRuntime);
    EXPECT_NE(con::row_text(24).find(c.message), std::string::npos) << con::row_text(24);
  }
}

TEST_F(Calendar, TodayIsHighlightedOnlyOnTodaysMonth) {
  // The virtual clock stands at 15 March 2026, a Sunday in the third row.
  OpenAndWait(3, 2026);
  EXPECT_EQ(Sheet(4, 5, 2), "15");
  EXPECT_EQ(SheetAttr(4, 5), 0x6E);          // 14 on 6
  EXPECT_EQ(SheetAttr(8, 5), 0x60);          // the 16th: window colours
  EXPECT_EQ(SheetAttr(12, 1), 0x6E);         // "March 2026" from column 12
  EXPECT_EQ(SheetAttr(4, 2), 0x60);

  Start(true);
  OpenAndWait(3, 2027);
  EXPECT_EQ(SheetAttr(12, 1), 0x60);
  for (int x = 1; x <= 33; ++x) EXPECT_EQ(SheetAttr(x, 5), 0x60) << x;

  Start(true);
  con::headless_feed("");
  EXPECT_EQ(Outcome([] { CALENDAR(kLeft, kTop, 14, 1, 3, 2026); }), con::kScriptEnded);
  EXPECT_EQ(SheetAttr(4, 5), 0x1F);          // 15 when the window's own colour is 14

  Start(false);
  con::headless_feed("");
  EXPECT_EQ(Outcome([] { CALENDAR(kLeft, kTop, 0, 15, 3, 2026); }), con::kScriptEnded);
  EXPECT_EQ(SheetAttr(4, 5), 0x07);          // the start-up attribute
  EXPECT_EQ(SheetAttr(8, 5), 0x70);          // reverse video
  EXPECT_EQ(SheetAttr(12, 1), 0x07);
}

TEST_F(Calendar, HelpBoxOpensAwayFromTheSheetAndReturnsToIt) {
  OpenAndWait(9, 1988, key::ext(key::kF1));
  EXPECT_EQ(toolkit::Windows.OpenWindows, 2);
  const WindowEntry& w = toolkit::Windows.WindowTable[2];
  EXPECT_EQ(w.Left, 40);
  EXPECT_EQ(w.Top, 12);
  EXPECT_EQ(w.Right, 78);
  EXPECT_EQ(w.Bottom, 18);
  EXPECT_NE(con::row_text(12).find("CALENDAR HELP"), std::string::npos);
  EXPECT_NE(con::row_text(14).find("Use the UP and DOWN"), std::string::npos);

  // Typed ";" is F1; the key that closes the box does nothing else, then the sheet is back.
  Start(true);
  OpenAndWait(9, 1988, ";" + key::ext(key::kDown));
  EXPECT_EQ(toolkit::Windows.OpenWindows, 1);
  EXPECT_EQ(Sheet(10, 1, 14), "September 1988");

  // A calendar low and right puts the box top left.
  Start(true);
  con::headless_feed(key::ext(key::kF1));
  EXPECT_EQ(Outcome([] { CALENDAR(42, 14, 0, 6, 9, 1988); }), con::kScriptEnded);
  EXPECT_EQ(toolkit::Windows.WindowTable[2].Left, 3);
  EXPECT_EQ(toolkit::Windows.WindowTable[2].Top, 2);
}

TEST_F(Calendar, AnyOtherKeyClosesAndIsConsumed) {
  const std::string before = con::dump_screen(true);
  for (const std::string& k : {std::string("\x1B"), std::string("\r"), std::string("A"),
                               std::string("x"), key::ext(key::kF2), key::ext(key::kHome)}) {
    con::headless_feed(k);
    EXPECT_EQ(Outcome([] { CALENDAR(kLeft, kTop, 0, 6, 9, 1988); }), -1);
    EXPECT_EQ(con::headless_keys_left(), 0);
    EXPECT_EQ(toolkit::Windows.OpenWindows, 0);
    EXPECT_EQ(con::dump_screen(true), before);
  }
}

}  // namespace

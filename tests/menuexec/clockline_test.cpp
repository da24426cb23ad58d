// The clock line: the date and time fields on row 2, cleared before they are rewritten.
#include "tests/menuexec/fixture.h"

namespace {

using ClockLine = ExecTest;

TEST_F(ClockLine, AShorterDateOrTimeLeavesNoDigitsOfTheLongerOne) {
  os::use_virtual_clock(os::DateTime{2026, 12, 31, 23, 59, 59, 0});
  DRAW_HEADER();
  CLOCK_LINE();
  EXPECT_EQ(con::row_text(2).substr(2, 8), "12/31/26");
  EXPECT_EQ(con::row_text(2).substr(70, 8), "23:59:59");
  os::advance_clock(1000);
  CLOCK_LINE();
  EXPECT_EQ(con::row_text(2).substr(2, 8), "1/1/27  ");
  EXPECT_EQ(con::row_text(2).substr(70, 8), "0:00:00 ");
  // The frame around the fields is untouched, and the fields are cyan on black.
  EXPECT_EQ(con::cell_char(1, 2), 0xBA);
  EXPECT_EQ(con::cell_char(80, 2), 0xBA);
  EXPECT_EQ(con::cell_attr(3, 2), 0x03);
  EXPECT_EQ(con::cell_attr(71, 2), 0x03);
}

TEST_F(ClockLine, MinutesAndSecondsHaveTwoDigitsAndTheYearItsLastTwo) {
  os::use_virtual_clock(os::DateTime{2005, 3, 4, 7, 5, 9, 0});
  CLOCK_LINE();
  EXPECT_EQ(con::row_text(2).substr(2, 8), "3/4/05  ");
  EXPECT_EQ(con::row_text(2).substr(70, 8), "7:05:09 ");
}

}  // namespace

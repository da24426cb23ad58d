// The menu screen: text from a file is shown as characters (control bytes never obeyed) and cut
// at column 80 instead of running into the next row; the monochrome screen's attributes.
#include "tests/menuexec/fixture.h"

namespace {

using DrawMenu = ExecTest;

TEST_F(DrawMenu, RecordTextIsShownAsCharactersAndNeverWraps) {
  MenuRecord r = Item(std::string("A\r\nB\x07" "C\x08" "D"));
  r.MenuTitle = std::string(79, 'T') + "!";
  menuexec::Exec.MenuTable[1] = r;
  menuexec::Exec.MenuItemCount = 1;
  DRAW_HEADER();
  DRAW_MENU();
  EXPECT_EQ(con::headless_bells(), 0);
  const std::string item = "A\r\nB\x07" "C\x08" "D";
  EXPECT_EQ(con::row_text(9).substr(37, 8), item);  // 8 characters start at column 38
  // An 80-character title starts at column 2 and ends at 80; row 8 keeps its frame and separator.
  EXPECT_EQ(con::row_text(7).substr(1, 79), std::string(79, 'T'));
  EXPECT_EQ(con::cell_char(1, 8), 0xBA);
  EXPECT_EQ(con::row_text(8).substr(10, 61), std::string(61, '\xC4'));
}

TEST_F(DrawMenu, MonochromeFrameAndClockUseTheStartAttributeAndTheLegendItsLowIntensity) {
  con::headless_reset(false);
  menuexec::Exec.StartAttr = 0x0F;
  menuexec::Exec.MenuTable[1] = Item("one");
  menuexec::Exec.MenuItemCount = 1;
  DRAW_HEADER();
  DRAW_MENU();
  CLOCK_LINE();
  EXPECT_EQ(con::cell_attr(1, 1), 0x0F);
  EXPECT_EQ(con::cell_attr(30, 2), 0x0F);   // heading
  EXPECT_EQ(con::cell_attr(1, 23), 0x0F);
  EXPECT_EQ(con::cell_attr(2, 23), 0x07);   // legend
  EXPECT_EQ(con::cell_attr(79, 23), 0x07);
  EXPECT_EQ(con::cell_attr(80, 23), 0x0F);
  EXPECT_EQ(con::cell_attr(71, 4), 0x0F);   // page
  EXPECT_EQ(con::cell_attr(3, 2), 0x0F);    // date
  EXPECT_EQ(con::cell_attr(71, 2), 0x0F);   // time
}

}  // namespace

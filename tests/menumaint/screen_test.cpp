// The editor's screen: the frame, heading, labels and colour chart that each cycle draws, and
// the create question's box.
#include "tests/menumaint/harness.h"

using namespace mm;

using EditorScreen = EditorTest;

TEST_F(EditorScreen, ColourScreenLayout) {
  ASSERT_EQ(run(""), con::kScriptEnded);  // waits in the file name
  const std::string frame_top = "\xd5" + std::string(78, '\xcd') + "\xb8";
  EXPECT_EQ(con::row_text(1), frame_top);
  EXPECT_EQ(con::row_text(3), "\xc6" + std::string(78, '\xcd') + "\xb5");
  EXPECT_EQ(con::row_text(24), "\xd4" + std::string(78, '\xcd') + "\xbe");
  std::string row2 = con::row_text(2);
  EXPECT_EQ(row2.substr(2, 19), "Pelnor Technologies");
  EXPECT_EQ(row2.substr(29, 23), "MENU MAINTENANCE SYSTEM");
  EXPECT_EQ(row2.substr(67, 11), "Version 1.0");
  EXPECT_EQ(row2[0], '\xb3');
  EXPECT_EQ(row2[79], '\xb3');
  struct Label {
    int col, row;
    const char* text;
  };
  const Label labels[] = {{3, 5, "Name of Menu File"}, {3, 7, "Title"},
                          {16, 9, "Program Description"}, {48, 8, "Security"},
                          {49, 9, "Level"}, {60, 9, "Program Name"},
                          {3, 21, "Text Color"}, {23, 21, "Menu Color"},
                          {43, 21, "Highlight Color"}, {63, 21, "Shadow Color"}};
  for (const Label& l : labels) {
    SCOPED_TRACE(l.text);
    EXPECT_EQ(con::row_text(l.row).substr(l.col - 1, std::string(l.text).size()), l.text);
    EXPECT_EQ(con::cell_attr(l.col, l.row), 0x1F);
  }
  EXPECT_EQ(con::cell_attr(40, 15), 0x1F);  // cleared in white on blue

  // The chart: " c" in colour c on light grey (7 on blue), then " " and a block in colour c.
  std::string chart;
  for (int c = 0; c <= 15; ++c) chart += " " + std::to_string(c) + " \xdd";
  EXPECT_EQ(con::row_text(23).substr(5, chart.size()), chart);
  EXPECT_EQ(con::cell_attr(7, 23), 0x70);           // "0"
  EXPECT_EQ(con::cell_attr(9, 23), 0x70);           // block 0
  EXPECT_EQ(con::cell_attr(35, 23), 0x17);          // "7" on blue
  EXPECT_EQ(con::cell_attr(37, 23), 0x17);
  EXPECT_EQ(con::cell_attr(73, 23), 0x7F);          // "15"
  EXPECT_EQ(con::cell_attr(75, 23), 0x7F);
  EXPECT_EQ(con::cell_attr(76, 23), 0x1F);          // behind the chart
  // The file name field, entered in the swapped colours.
  EXPECT_EQ(con::cell_attr(21, 5), 0x71);
  EXPECT_EQ(con::cursor_column(), 21);
  EXPECT_EQ(con::cursor_row(), 5);
}

TEST_F(EditorScreen, MonochromeScreenHasNoChart) {
  con::headless_reset(false);
  ASSERT_EQ(run(""), con::kScriptEnded);
  EXPECT_EQ(con::row_text(23), "\xb3" + std::string(78, ' ') + "\xb3");
  EXPECT_EQ(con::cell_attr(40, 15), 0x07);
  EXPECT_EQ(con::cell_attr(1, 1), 0x0F);
  EXPECT_EQ(con::cell_attr(3, 5), 0x0F);  // the labels in the frame's colour, on the start-up background
}

TEST_F(EditorScreen, CreateQuestionBox) {
  ASSERT_EQ(run("NEW" + kEnter), con::kScriptEnded);
  EXPECT_NE(con::row_text(3).substr(24, 36).find("*** WARNING ***"), std::string::npos);
  EXPECT_EQ(con::cell_attr(30, 8), 0x4F);
  // The answer waits at column 26 of the box's inside, on the row after the text, showing N.
  EXPECT_EQ(con::cursor_column(), 26);
  int abs_row = con::cursor_row() + 3;
  EXPECT_EQ(con::cell_char(51, abs_row), 'N');
  EXPECT_NE(con::row_text(abs_row).substr(26, 24).find_first_not_of(' '), std::string::npos);
}

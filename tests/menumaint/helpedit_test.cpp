// The help message editor on its own: keys on the six-by-forty grid, wrapping, deleting within
// a line, clearing, the help box, and how the editor is left and stores the text.
#include "tests/menumaint/harness.h"
#include "toolkit/screen.h"

using namespace mm;

namespace {

// Item 1's help message field (6) with a recognisable text: line y is the letter 'a' + y - 1
// followed by "0123456789" cycling, so every cell tells where it came from.
std::string patterned() {
  std::string s;
  for (int y = 0; y < 6; ++y) {
    s += static_cast<char>('a' + y);
    for (int x = 1; x < 40; ++x) s += static_cast<char>('0' + x % 10);
  }
  return s;
}

class HelpEditorTest : public EditorTest {
 protected:
  // Runs the editor on item 1's help message; returns the stored message.
  std::string edit(const std::string& start, const std::string& keys, int& index) {
    RESET_EDITOR();
    SET_HELP_TEXTS();
    RESET_ITEM_TABLE();
    INIT_WINDOWS();
    menumaint::Editor.ItemTable[1].HelpMessage = start;
    for (int y = 1; y <= 6; ++y)
      for (int x = 1; x <= 40; ++x) menumaint::HelpEditor.HelpGrid[y][x] = start[40 * (y - 1) + x - 1];
    menumaint::Editor.Index = 6;
    con::headless_feed(keys);
    try {
      EDIT_HELP_MESSAGE();
      done_ = true;
    } catch (const os::Halted& h) {
      EXPECT_EQ(h.code, con::kScriptEnded);
    }
    index = menumaint::Editor.Index;
    return menumaint::Editor.ItemTable[1].HelpMessage;
  }
  bool done_ = false;
};

std::string with(std::string s, size_t at, const std::string& part) {
  s.replace(at, part.size(), part);
  return s;
}

// Line y (1-based) of s with its column x deleted.
std::string deleted(const std::string& s, int y, int x) {
  std::string line = s.substr(40 * (y - 1), 40);
  line.erase(x - 1, 1);
  line += ' ';
  return with(s, 40 * (y - 1), line);
}

}  // namespace

TEST_F(HelpEditorTest, KeysEditTheGrid) {
  const std::string p = patterned();
  const std::string blank(240, ' ');
  struct Case {
    const char* what;
    std::string start, keys, stored;
    int index;
  };
  const Case cases[] = {
      {"typing overwrites from line 1, column 1", p, "Hi" + kEnter, with(p, 0, "Hi"), 7},
      {"240 characters fill the grid and typing goes on at the start", blank,
       repeat("x", 240) + "AB" + kTab, with(repeat("x", 240), 0, "AB"), 7},
      {"a character on column 40 wraps to the next line", blank,
       kEnd + "XY" + kEnter, with(blank, 39, "XY"), 7},
      {"Backspace at the start deletes column 40 of line 6", p, kBs + kEnter,
       with(p, 239, " "), 7},
      {"Backspace deletes the character before the cursor within its line", p,
       kRight + kRight + kBs + kEnter, deleted(p, 1, 2), 7},
      {"Del in column 40 only blanks column 40", p, kEnd + kDel + kEnter, with(p, 39, " "), 7},
      {"Del on a full line moves the rest of that line left", p, kDown + kDel + kEnter,
       deleted(p, 2, 1), 7},
      {"Del never pulls characters up from the next line", p, kDown + kRight + repeat(kDel, 39) + kEnter,
       with(p, 41, std::string(39, ' ')), 7},
      {"Ctrl-E then Enter stores 240 blanks", p, "\x05" + kEnter, blank, 7},
      {"Ctrl-E puts the cursor on line 1, column 1", p, kPgDn + "\x05" + "Z" + kEnter,
       with(blank, 0, "Z"), 7},
      {"Shift-Tab stores the text and goes back", p, "Q" + kShiftTab, with(p, 0, "Q"), 5},
      {"Esc, Alt letters and other keys do nothing", p,
       kEsc + key::ext(45) + key::ext(key::kF10) + "\x01" + kEnter, p, 7},
      {"Left from the start wraps to column 40 of line 6", p, kLeft + "L" + kEnter,
       with(p, 239, "L"), 7},
      {"Up from line 1 wraps to line 6, column unchanged", p, kRight + kUp + "U" + kEnter,
       with(p, 201, "U"), 7},
      {"Down from line 6 wraps to line 1", p, kPgDn + kDown + "D" + kEnter, with(p, 39, "D"), 7},
      {"Right past column 40 of line 6 wraps to the start", p, kPgDn + kRight + "R" + kEnter,
       with(p, 0, "R"), 7},
      {"Home and PgUp go to column 1", p, kDown + kEnd + kHome + "H" + kPgDn + kPgUp + "P" + kEnter,
       with(with(p, 40, "H"), 0, "P"), 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fresh();
    int index = 0;
    EXPECT_EQ(edit(c.start, c.keys, index), c.stored);
    EXPECT_TRUE(done_);
    EXPECT_EQ(index, c.index);
  }
}

TEST_F(HelpEditorTest, WindowShowsTheGridBelowABlankRow) {
  int index = 0;
  edit(patterned(), "", index);  // the script ends while the editor waits
  EXPECT_EQ(toolkit::Windows.OpenWindows, 1);
  EXPECT_EQ(con::row_text(4).substr(34, 42).find("HELP MESSAGE"), 15u);
  EXPECT_EQ(con::row_text(5).substr(35, 40), std::string(40, ' '));
  EXPECT_EQ(con::row_text(6).substr(35, 40), patterned().substr(0, 40));
  EXPECT_EQ(con::row_text(11).substr(35, 40), patterned().substr(200, 40));
  EXPECT_EQ(con::row_text(12).substr(35, 40), std::string(40, ' '));
  EXPECT_EQ(con::cell_attr(36, 6), 0x5F);
  EXPECT_EQ(con::cursor_column(), 1);
  EXPECT_EQ(con::cursor_row(), 2);
}

TEST_F(HelpEditorTest, DeletingRewritesTheRestOfTheLineOnScreen) {
  int index = 0;
  edit(patterned(), kDown + kDel, index);
  EXPECT_EQ(con::row_text(7).substr(35, 40), deleted(patterned(), 2, 1).substr(40, 40));
}

TEST_F(HelpEditorTest, F1ShowsTheHelpBoxUntilAKey) {
  int index = 0;
  edit(patterned(), kF1, index);
  EXPECT_EQ(toolkit::Windows.OpenWindows, 2);
  EXPECT_NE(con::row_text(10).find("*** HELP MESSAGE EDITOR ***"), std::string::npos);
  EXPECT_NE(con::dump_screen().find("Enter the HELP MESSAGE"), std::string::npos);

  Fresh();
  // The extended key that closes the box is eaten whole; typing then goes on in the grid.
  EXPECT_EQ(edit(patterned(), kF1 + kDown + "K" + kEnter, index), with(patterned(), 0, "K"));
  EXPECT_EQ(toolkit::Windows.OpenWindows, 1);
  EXPECT_EQ(con::row_text(10).find("*** HELP MESSAGE EDITOR ***"), std::string::npos);
}

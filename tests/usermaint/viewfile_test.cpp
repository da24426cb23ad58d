// The record pick-list over a user dictionary of N users (ids U001, U002, ...): paging,
// scrolling, the flags that stop PgUp and PgDn, the pick, and the layouts it refuses.
#include <cstdio>
#include <vector>

#include "console/console.h"
#include "os/os.h"
#include "tests/common/userdict.h"
#include "tests/usermaint/fixture.h"
#include "toolkit/windows.h"
#include "usermaint/scanrec.h"
#include "usermaint/usermaint.h"
#include "usermaint/viewfile.h"

namespace {

// The text is eight characters for numbers up to 999 ("U007" plus four blanks), the blank-padded
// form in which the ids are compared as keys, and the zero padding makes key order the same as
// number order.
std::string Id(int i) {
  char b[16];
  std::snprintf(b, sizeof b, "U%03d    ", i);
  return b;
}

// A test calls Make, then View, then reads the screen through Shown and Highlighted. The two
// handles stay open between the calls, so a test can also position the index itself before the
// list runs.
class PickList : public UsermaintTest {
 protected:
  void Make(int n) {
    std::vector<UserRecord> users;
    for (int i = 1; i <= n; ++i) {
      UserRecord u;
      u.UserId = Id(i);
      u.UserName = "Name " + std::to_string(i);
      users.push_back(u);
    }
    // With n = 0 the vector is empty, which gives the empty-file test its dictionary.
    dict::WriteRecords(kUserDataFile, kUserIndexFile, users);
    // Fresh handles for each call: a table test runs Make once per case, after Fresh has emptied
    // the directory the previous handles were opened in.
    file_ = RecordFile();
    index_ = KeyIndex();
    OpenFile(file_, kUserDataFile, kUserRecordSize);
    OpenIndex(index_, kUserIndexFile, kUserKeyLength, kUserDuplicates);
    MAKE_SCAN_DICTIONARY();
    INIT_WINDOWS();
  }
  // Runs the list with these keys; false when the key script ran out inside it (the screen then
  // shows the list as the last key left it).
  bool View(const std::string& keys, const std::string& start, std::string& result, int column = 1) {
    con::headless_feed(keys);
    try {
      // A normal return means the list ended by itself, as after Enter or Esc; the exception means
      // it was still waiting for a key. In that case the code that follows the wait never runs, so
      // the window stays on the screen for the checks.
      VIEW_FILE(file_, index_, "USERDTY ", start, result, column);
      return true;
    } catch (const os::Halted&) {
      return false;
    }
  }
  // The ids shown on list rows 3..10 (screen rows 9..16, the id from screen column 13).
  static std::vector<std::string> Shown() {
    std::vector<std::string> ids;
    for (int row = 9; row <= 16; ++row) {
      // Screen column 13 is offset 12. Four characters take "U001" without its padding, the form
      // Ids builds, and a blank row becomes an empty string to match the filler there.
      std::string id = con::row_text(row).substr(12, 4);
      ids.push_back(id == "    " ? "" : id);
    }
    return ids;
  }
  // The list row (3..10) drawn in the highlight colours (5 on 0), 0 when none is.
  static int Highlighted() {
    // Row 9 gives 3 and row 16 gives 10. A second highlighted row turns the result into -1, which
    // no case expects, so a highlight left behind on the old row fails the test as surely as a
    // missing one.
    int found = 0;
    for (int row = 9; row <= 16; ++row)
      if (con::cell_attr(13, row) == 0x05) found = found ? -1 : row - 6;
    return found;
  }
  RecordFile file_;
  KeyIndex index_;
};

// Always fills up to eight entries, one per list row: Ids(9, 9) is "U009" and seven empty strings,
// so the comparison also proves that the rows below the last record were cleared.
std::vector<std::string> Ids(int from, int to) {
  std::vector<std::string> v;
  for (int i = from; i <= to; ++i) v.push_back(Id(i).substr(0, 4));
  while (v.size() < 8) v.push_back("");
  return v;
}

TEST_F(PickList, PagesScrollsAndStopsAtTheEndsOfTheFile) {
  struct Case {
    const char* name;
    int records;
    std::string start;
    std::string keys;
    std::vector<std::string> shown;  // list rows 3..10
    int highlighted;
  } cases[] = {
      {"8 records: one page with both flags, Down on the last keeps it", 8, "", Keys({kEnd, kDown, kPgDn, kPgUp}),
       Ids(1, 8), 10},
      {"9 records: PgDn shows the ninth alone", 9, "", kPgDn, Ids(9, 9), 3},
      {"9 records: Up scrolls the eighth in at row 3", 9, "", Keys({kPgDn, kUp}), Ids(8, 9), 3},
      {"9 records: PgDn then finds nothing after the ninth", 9, "", Keys({kPgDn, kUp, kPgDn}), Ids(9, 9), 3},
      {"3 records: rows 6..10 empty, Ctrl-PgDn the same page", 3, "", kCtrlPgDn, Ids(1, 3), 3},
      {"3 records: End stops at the last record", 3, "", kEnd, Ids(1, 3), 5},
      {"Down on row 10 scrolls by one line", 20, "", Keys({kEnd, kDown}), Ids(2, 9), 10},
      {"Up on row 3 scrolls back by one line", 20, "", Keys({kEnd, kDown, kHome, kUp}), Ids(1, 8), 3},
      {"Up on the first record keeps it highlighted", 20, "", Keys({kUp, kUp}), Ids(1, 8), 3},
      {"a start key beyond every key starts at the first record", 20, "ZZZZZZZZ", "", Ids(1, 8), 3},
      {"the list starts at the first key at or after the start key", 20, "U005", "", Ids(5, 12), 3},
      {"PgDn and PgUp", 20, "", Keys({kPgDn, kPgDn, kPgUp}), Ids(9, 16), 3},
      {"PgUp on the first page does nothing", 20, "", Keys({kDown, kPgUp}), Ids(1, 8), 4},
      {"Ctrl-PgDn shows the last eight, PgDn then does nothing", 20, "", Keys({kCtrlPgDn, kPgDn}), Ids(13, 20), 3},
      {"Ctrl-PgUp goes back to the first page", 20, "", Keys({kCtrlPgDn, kCtrlPgUp}), Ids(1, 8), 3},
      {"F1 shows the help; its key is read and thrown away", 20, "", Keys({kF1, kDown, kDown}), Ids(1, 8), 4},
  };
  for (const Case& c : cases) {
    Fresh();
    Make(c.records);
    std::string result(8, ' ');
    // None of the scripts holds Enter or Esc, so each run must end inside the list; a true here
    // would mean that the list closed on a paging key.
    EXPECT_FALSE(View(c.keys, c.start, result)) << c.name;
    EXPECT_EQ(Shown(), c.shown) << c.name << "\n" << con::dump_screen();
    EXPECT_EQ(Highlighted(), c.highlighted) << c.name;
    EXPECT_EQ(result, std::string(8, ' ')) << c.name;
  }
}

// From row 3 to row 10 are seven steps, 70 ms at 10 ms each; going back with Home adds seven more,
// 140 ms in all.
TEST_F(PickList, HomeAndEndStepOneRowAtATimeWithTenMillisecondPauses) {
  Make(20);
  std::string result(8, ' ');
  long long t0 = con::headless_clock_ms();
  View("", "", result);
  // The run without keys measures what the later runs spend besides the stepping, and is
  // subtracted from them.
  long long opening = con::headless_clock_ms() - t0;  // the window's growing animation
  // The run before was cut off with its window still open, so the window state is set up anew
  // before the next opening is timed.
  INIT_WINDOWS();
  t0 = con::headless_clock_ms();
  View(kEnd, "", result);
  EXPECT_EQ(Highlighted(), 10);
  EXPECT_EQ(con::headless_clock_ms() - t0 - opening, 70);
  INIT_WINDOWS();
  t0 = con::headless_clock_ms();
  View(Keys({kEnd, kHome}), "", result);
  EXPECT_EQ(Highlighted(), 3);
  EXPECT_EQ(con::headless_clock_ms() - t0 - opening, 140);
}

TEST_F(PickList, EnterCopiesExactlyTheResultsLengthAndEscLeavesItAlone) {
  Make(20);
  std::string result(8, ' ');
  EXPECT_TRUE(View(Keys({kDown, kEnter}), "", result));
  EXPECT_EQ(result, "U002    ");
  std::string shorter = "abc";
  // Two Downs pick U003, and the three-character result receives only "U00".
  EXPECT_TRUE(View(Keys({kDown, kDown, kEnter}), "", shorter));
  EXPECT_EQ(shorter, "U00");
  std::string kept = "ORIGINAL";
  EXPECT_TRUE(View(Keys({kDown, kEsc}), "", kept));
  EXPECT_EQ(kept, "ORIGINAL");
  // Column 2 of the layout is the name.
  std::string name(6, '.');
  // PgDn brings the ninth record to the highlighted first row; its name cut to six characters is
  // "Name 9".
  EXPECT_TRUE(View(Keys({kPgDn, kEnter}), "", name, 2));
  EXPECT_EQ(name, "Name 9");
  // The window is gone and the screen under it is back.
  EXPECT_EQ(toolkit::Windows.OpenWindows, 0);
}

TEST_F(PickList, TheCallersIndexPositionIsUntouched) {
  Make(20);
  int32_t ref = 0;
  std::string key = Id(5);
  FindKey(index_, ref, key);
  ASSERT_TRUE(AccessOK);
  std::string result(8, ' ');
  // Ctrl-PgDn puts U013 on the top row, Up scrolls U012 in above it, and Enter picks that, far
  // from the caller's U005.
  EXPECT_TRUE(View(Keys({kCtrlPgDn, kUp, kEnter}), "", result));
  EXPECT_EQ(result, "U012    ");
  // The next key must be the one after U005; had the list moved the caller's position, a key near
  // U012 would come instead.
  NextKey(index_, ref, key);
  EXPECT_TRUE(AccessOK);
  EXPECT_EQ(key, Id(6));
}

TEST_F(PickList, AnEmptyFileOpensAndClosesTheWindowAtOnce) {
  Make(0);
  std::string result = "ORIGINAL";
  // The key script is empty, so a true result shows that the list returned without waiting for a
  // key.
  EXPECT_TRUE(View("", "", result));
  EXPECT_EQ(result, "ORIGINAL");
  EXPECT_EQ(toolkit::Windows.OpenWindows, 0);
}

// Writes a scan dictionary holding these columns of layout "USERDTY ".
void WriteLayout(const std::vector<std::pair<int, int>>& columns) {
  // Make has already written a scan dictionary, so this runs after it and replaces both files.
  std::remove("SCANDTY.DAT");
  std::remove("SCANDTY.IDX");
  RecordFile f;
  KeyIndex x;
  MakeFile(f, kScanDataFile, kScanRecordSize);
  MakeIndex(x, kScanIndexFile, kScanKeyLength, kScanDuplicates);
  int n = 0;
  for (auto [start, width] : columns) {
    ScanRecord s;
    char key[32];
    // The key is the eight-character layout name and a two-digit number, so the columns sort in
    // the order given, the first being 01.
    std::snprintf(key, sizeof key, "USERDTY %02d", ++n);
    s.KeyText = key;
    s.ColumnStart = static_cast<int16_t>(start);
    s.ColumnWidth = static_cast<int16_t>(width);
    s.Title = "T";
    uint8_t rec[kScanRecordSize];
    PackScanRecord(s, rec);
    int32_t ref = 0;
    // The record goes in first because the key stores the reference that AddRec hands back.
    AddRec(f, ref, rec);
    std::string k = key;
    AddKey(x, ref, k);
  }
  CloseFile(f);
  CloseIndex(x);
}

TEST_F(PickList, LayoutsThatBreakTheLimitsAreRefusedInABoxAndNeverDrawn) {
  struct Case {
    const char* name;
    // Start and width count bytes of the user record from 1: {6, 8} is the id text and {16, 30}
    // the name text, each just after its length byte. {90, 8} would need bytes 90 to 97 of a
    // 95-byte record.
    std::vector<std::pair<int, int>> columns;
    int column;
    bool refused;
  } cases[] = {
      {"the largest line that fits", {{6, 8}, {16, 30}, {1, 11}}, 1, false},
      {"a line one wider than 58", {{6, 8}, {16, 30}, {1, 12}}, 1, true},
      {"26 columns", std::vector<std::pair<int, int>>(26, {6, 1}), 1, true},
      {"a column reaching past the 95-byte record", {{90, 8}}, 1, true},
      {"a column starting before the record", {{0, 8}}, 1, true},
      {"a column of negative width", {{6, -1}}, 1, true},
      {"a column number outside the layout", {{6, 8}, {16, 30}}, 3, true},
  };
  for (const Case& c : cases) {
    Fresh();
    Make(3);
    WriteLayout(c.columns);
    std::string result = "ORIGINAL";
    // False in both kinds of case, as the list and the refusal box each wait for a key that never
    // comes; the screen checks below tell them apart.
    EXPECT_FALSE(View("", "", result, c.column)) << c.name;
    EXPECT_EQ(con::dump_screen().find("no pick list") != std::string::npos, c.refused)
        << c.name << "\n" << con::dump_screen();
    EXPECT_EQ(Shown()[0] == "U001", !c.refused) << c.name;
  }
}

TEST_F(PickList, ALayoutNameWithoutColumnsShowsNothing) {
  Make(3);
  // The scan files exist but hold no keys, which differs from a missing dictionary: no box waits
  // for a key, and the call returns.
  WriteLayout({});
  std::string result = "ORIGINAL";
  EXPECT_TRUE(View("", "", result));
  EXPECT_EQ(result, "ORIGINAL");
  EXPECT_EQ(toolkit::Windows.OpenWindows, 0);
}

}  // namespace

namespace {

TEST_F(PickList, OnAMonochromeScreenTheListIsReverseVideoAndTheHighlightNormal) {
  // The reset replaces the console that the fixture set up, so the idle limit is given again to
  // let the wait for a key end the run. It comes before Make so that the windows are initialised
  // on the monochrome screen.
  con::headless_reset(false);
  con::headless_idle_limit(60000);
  Make(3);
  std::string result(8, ' ');
  // Down moves the highlight to the second record, screen row 10, so row 9 also shows that a line
  // left by the highlight returns to the list colours.
  EXPECT_FALSE(View(kDown, "", result));
  EXPECT_EQ(con::cell_attr(13, 9), 0x70);   // list line
  EXPECT_EQ(con::cell_attr(13, 10), 0x0F);  // highlighted line
  EXPECT_EQ(con::cell_attr(13, 8), 0x70);   // heading row
}

}  // namespace

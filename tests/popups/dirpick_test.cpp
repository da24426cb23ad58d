// The directory picker: which names are listed and in what order, the pages and the arrow
// rules on full and short pages, what Enter and Esc hand back, the no-files message, masks with
// a directory part, long names and the 512-name limit.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "tests/popups/popup_fixture.h"
#include "toolkit/popups.h"

namespace fs = std::filesystem;

namespace {

// The interior starts at column 4, row 3: interior (x, y) is screen (3 + x, 2 + y).
std::string Pane(int x, int y, int n) { return At(3 + x, 2 + y, n); }
uint8_t PaneAttr(int x, int y) { return con::cell_attr(3 + x, 2 + y); }
// Where name s (1..36) of a page stands.
int SlotX(int s) { return 2 + 14 * ((s - 1) % 3); }
int SlotY(int s) { return 3 + (s - 1) / 3; }

class Directory : public PopupTest {
 protected:
  void SetUp() override {
    PopupTest::SetUp();
    tmp_ = std::make_unique<testkit::TempDir>(true);
    dir_ = tmp_->path();
  }
  void TearDown() override {
    tmp_.reset();
    PopupTest::TearDown();
  }
  void Touch(const std::string& name) { std::ofstream(dir_ / name) << "x"; }
  // F01.TXT ... in sorted order.
  static std::string Numbered(int i) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "F%03d.TXT", i);
    return buf;
  }
  void TouchNumbered(int n) {
    for (int i = 1; i <= n; ++i) Touch(Numbered(i));
  }
  // Runs the picker to its end; the name it hands back.
  std::string Pick(std::string name, const std::string& keys) {
    con::headless_feed(keys);
    EXPECT_EQ(Outcome([&] { DIRECTORY(0, name); }), -1);
    EXPECT_EQ(toolkit::Windows.OpenWindows, 0);
    return name;
  }
  // Runs it until the keys run out, leaving the window on screen.
  void Open(std::string name, const std::string& keys = "") {
    con::headless_feed(keys);
    EXPECT_EQ(Outcome([&] { DIRECTORY(0, name); }), con::kScriptEnded);
  }

  std::unique_ptr<testkit::TempDir> tmp_;
  fs::path dir_;
};

const std::string kUp = key::ext(key::kUp), kDown = key::ext(key::kDown),
                  kLeft = key::ext(key::kLeft), kRight = key::ext(key::kRight),
                  kPgDn = key::ext(key::kPgDn), kPgUp = key::ext(key::kPgUp);

TEST_F(Directory, ListsOrdinaryFilesSortedByCharacterCode) {
  for (const char* n : {"b.txt", "ab", "B", "A.TXT", "a", "ZZ", ".hidden"}) Touch(n);
  fs::create_directory(dir_ / "SUBDIR");
  Open("");
  const std::string sorted[] = {"A.TXT", "B", "ZZ", "a", "ab", "b.txt"};
  for (int s = 1; s <= 6; ++s) {
    const std::string& n = sorted[s - 1];
    EXPECT_EQ(Pane(SlotX(s), SlotY(s), 12), n + std::string(12 - n.size(), ' '));
  }
  EXPECT_EQ(Pane(32, 2, 7), "6 Files");
  EXPECT_EQ(Pane(16, 15, 11), "Page 1 of 1");
  EXPECT_EQ(Pane(1, 2, static_cast<int>(dir_.string().size())), dir_.string());
  // The first name is current: 10 on 0; the others 0 on 10; the header 11 on 10 (the console
  // keeps backgrounds 0-7, so 10 is 2).
  EXPECT_EQ(PaneAttr(SlotX(1), SlotY(1)), 0x0A);
  EXPECT_EQ(PaneAttr(SlotX(2), SlotY(2)), 0x20);
  EXPECT_EQ(PaneAttr(1, 2), 0x2B);
  EXPECT_EQ(PaneAttr(16, 15), 0x2B);
  // Enter hands back the current name; a plain name without wildcards lists everything too.
  Start(true);
  EXPECT_EQ(Pick("readme", kRight + kRight + "\r"), "ZZ");
}

TEST_F(Directory, MonochromeColours) {
  Start(false);
  Touch("ONE");
  Touch("TWO");
  Open("*.*");
  EXPECT_EQ(PaneAttr(SlotX(1), SlotY(1)), 0x0F);
  EXPECT_EQ(PaneAttr(SlotX(2), SlotY(2)), 0x70);
  EXPECT_EQ(PaneAttr(32, 2), 0x07);
}

TEST_F(Directory, ThirtySevenFilesMakeTwoPages) {
  TouchNumbered(37);
  Open("*.TXT", kPgDn);
  EXPECT_EQ(Pane(32, 2, 8), "37 Files");
  EXPECT_EQ(Pane(16, 15, 11), "Page 2 of 2");
  EXPECT_EQ(Pane(SlotX(1), SlotY(1), 8), Numbered(37));
  EXPECT_EQ(Pane(SlotX(2), SlotY(2), 8), std::string(8, ' '));
  EXPECT_EQ(PaneAttr(SlotX(1), SlotY(1)), 0x0A);

  // On the page of one name every arrow stays on it; the page keys stop at the ends.
  for (const std::string& k : {kUp, kDown, kLeft, kRight, kPgDn}) {
    Start(true);
    EXPECT_EQ(Pick("*.TXT", kPgDn + k + "\r"), Numbered(37));
  }
  Start(true);
  EXPECT_EQ(Pick("*.TXT", kPgUp + kRight + kPgDn + kPgUp + kRight + "\r"), Numbered(2));
}

// Each row: files in the directory, keys before Enter, the number of the name picked.
TEST_F(Directory, ArrowRules) {
  struct Case {
    int files;
    std::string keys;
    int picked;
  } cases[] = {
      {36, kRight + kUp, 35},          // row 3, column 16 -> row 14, column 16
      {36, kUp, 34},
      {36, kLeft, 36},                 // before the first: the last
      {36, kLeft + kRight, 1},         // past the last: the first
      {36, kDown, 4},
      {36, kLeft + kUp + kDown, 36},
      {36, kLeft + kDown, 3},          // below the last row: the first row, same column
      {8, kRight + kUp, 8},            // short page: the lowest name of the column
      {8, kRight + kRight + kUp, 6},
      {8, kUp, 7},
      {8, kUp + kDown, 1},             // past the count: the first row
      {8, kRight + kRight + kDown + kDown, 3},
      {8, kLeft, 8},
      {8, kLeft + kRight, 1},
      {40, kPgDn + kLeft, 40},
      {40, kPgDn + kDown + kDown, 37},
      {40, kPgDn + kUp, 40},
      {40, kRight + kPgDn + kPgUp, 1},  // a page change makes the page's first current
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.files) + " files, pick " + std::to_string(c.picked));
    for (const auto& e : fs::directory_iterator(dir_)) fs::remove(e.path());
    TouchNumbered(c.files);
    Start(true);
    EXPECT_EQ(Pick("*.*", c.keys + "\r"), Numbered(c.picked));
  }
}

TEST_F(Directory, OtherKeysDoNothingAndEscGivesAnEmptyName) {
  TouchNumbered(5);
  EXPECT_EQ(Pick("*.*", "x7 " + key::ext(key::kHome) + key::ext(key::kEnd) + "\r"), Numbered(1));
  EXPECT_EQ(con::headless_bells(), 0);
  EXPECT_EQ(Pick("*.*", kRight + "\x1B"), "");
}

TEST_F(Directory, HelpBox) {
  TouchNumbered(5);
  Open("*.*", kRight + key::ext(key::kF1));
  ASSERT_EQ(toolkit::Windows.OpenWindows, 2);
  EXPECT_EQ(toolkit::Windows.WindowTable[2].Left, 20);
  EXPECT_EQ(toolkit::Windows.WindowTable[2].Bottom, 17);
  EXPECT_NE(con::row_text(7).find("FILE VIEW HELP"), std::string::npos);
  // The key that closes it is only that; the current name stays.
  Start(true);
  EXPECT_EQ(Pick("*.*", kRight + key::ext(key::kF1) + kRight + "\r"), Numbered(2));
}

TEST_F(Directory, NoFilesShowsTheMessageAndGivesTheMaskBack) {
  Open("*.TXT");
  EXPECT_EQ(Pane(10, 6, 20), "NO DIRECTORY ENTRIES");
  EXPECT_EQ(Pane(10, 7, 20), "OR NO SUCH DIRECTORY");
  EXPECT_EQ(PaneAttr(10, 6), 0x2B);

  struct Case {
    std::string name, back;
  } cases[] = {
      {"*.txt      ", "*.TXT      "},             // upper-cased, blanks kept
      {"", dir_.string() + "/*.*"},                // no wildcard: the built mask
      {"nosuch/*.*", "NOSUCH/*.*"},
  };
  for (const Case& c : cases) {
    Start(true);
    EXPECT_EQ(Pick(c.name, key::ext(key::kF2)), c.back);
    EXPECT_EQ(con::headless_keys_left(), 0);
  }
}

TEST_F(Directory, MaskWithADirectoryPartInAnyCase) {
  fs::create_directory(dir_ / "Sub");
  for (const char* n : {"one.txt", "Two.TXT", "three.dat"}) std::ofstream(dir_ / "Sub" / n) << "x";
  Touch("top.txt");
  Open("sUb/*.TxT   ");
  EXPECT_EQ(Pane(1, 2, 5), "SUB/ ");
  EXPECT_EQ(Pane(32, 2, 7), "2 Files");
  EXPECT_EQ(Pane(SlotX(1), SlotY(1), 8), "Two.TXT ");
  EXPECT_EQ(Pane(SlotX(2), SlotY(2), 8), "one.txt ");
  // The bare name comes back, without the directory.
  Start(true);
  EXPECT_EQ(Pick("sUb/*.TxT", kRight + "\r"), "one.txt");
  Start(true);
  Open((dir_ / "SUB" / "*.DAT").string());
  EXPECT_EQ(Pane(32, 2, 7), "1 Files");
}

TEST_F(Directory, LongNamesShowCutAndArePickedWhole) {
  Touch("a-very-long-file-name.text");
  Touch("b");
  Open("*.*");
  EXPECT_EQ(Pane(SlotX(1), SlotY(1), 14), "a-very-long~  ");
  EXPECT_EQ(Pane(SlotX(2), SlotY(2), 2), "b ");
  Start(true);
  EXPECT_EQ(Pick("*.*", "\r"), "a-very-long-file-name.text");
}

TEST_F(Directory, ControlBytesInNamesShowAsQuestionMarks) {
  Touch("a\nb\rc\bd\ae");
  Touch("z");
  Open("*.*");
  EXPECT_EQ(Pane(SlotX(1), SlotY(1), 9), "a?b?c?d?e");
  EXPECT_EQ(Pane(SlotX(2), SlotY(2), 1), "z");
  EXPECT_EQ(con::headless_bells(), 0);
  Start(true);
  EXPECT_EQ(Pick("*.*", "\r"), "a\nb\rc\bd\ae");
}

TEST_F(Directory, TheSearchStopsAt512Names) {
  TouchNumbered(600);
  std::string keys;
  for (int i = 0; i < 20; ++i) keys += kPgDn;
  Open("*.TXT", keys);
  EXPECT_EQ(Pane(32, 2, 9), "512 Files");
  EXPECT_EQ(Pane(16, 15, 13), "Page 15 of 15");
  // The last page holds names 505 to 512.
  EXPECT_EQ(Pane(SlotX(8), SlotY(8), 1), "F");
  EXPECT_EQ(Pane(SlotX(9), SlotY(9), 1), " ");
}

}  // namespace

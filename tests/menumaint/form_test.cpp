// The menu editor's form driven by key scripts: where the field number goes, what the save
// writes, how files made by other means are read, and how a failed save ends the program.
#include <sys/stat.h>

#include "tests/menumaint/harness.h"

using namespace mm;

namespace {

// A new menu: the name, Enter, and Y to the create question.
std::string make_new(const std::string& name) { return name + kEnter + "Y" + kEnter; }
// One item typed forward through its four fields.
std::string item_keys(const std::string& desc, const std::string& level, const std::string& prog,
                      const std::string& help = "") {
  return desc + kEnter + level + kEnter + prog + kEnter + help + kEnter;
}

const std::string kOldTitle = "Old Menu";
// A menu of `n` items (descriptions "Item1".., programs "P1.EXE"..) with colours 1, 2, 3, 4.
std::vector<MenuRecord> old_menu(int n) {
  std::vector<MenuRecord> v;
  for (int i = 1; i <= n; ++i)
    v.push_back(item(kOldTitle, "Item" + std::to_string(i), i, "P" + std::to_string(i) + ".EXE",
                     pad("Help" + std::to_string(i), 240), 1, 2, 3, 4));
  return v;
}

struct PathCase {
  const char* what;
  bool existing;       // OLD.MDF (two items) exists before the run
  std::string keys;
  int field;           // the field waiting for a key when the script ends
};

}  // namespace

using FormPaths = EditorTest;

TEST_F(FormPaths, FieldNumberWalksByTheFormRules) {
  const std::string title = kEnter;  // title left forward, unchanged
  const std::string blank9 = repeat(kEnter, 9);
  const PathCase cases[] = {
      {"a blank name with Enter repeats the name entry", false, kEnter + kEnter + "  " + kEnter, 1},
      {"Esc, Up and F2 in the name repeat the entry", true, "OLD" + kEsc + kUp + kF2, 1},
      {"an existing file continues with the title", true, "OLD" + kEnter, 2},
      {"N to the create question returns to the name", false, "NEW" + kEnter + "N" + kEnter, 1},
      {"Y to the create question goes to the title", false, make_new("NEW"), 2},
      {"Up in the title goes to the file name", true, "OLD" + kEnter + kUp, 1},
      {"Up in item 1's description goes to the title", true, "OLD" + kEnter + title + kUp, 2},
      {"a blank description forward jumps to the next description", false,
       make_new("NEW") + title + kEnter, 7},
      {"a blank description backward reaches the previous description", false,
       make_new("NEW") + title + item_keys("A", "", "") + kUp, 3},
      {"Esc on a blank description reaches the title", false, make_new("NEW") + title + kEsc, 2},
      {"Up on item 1's blank description reaches the title", false,
       make_new("NEW") + title + kUp, 2},
      {"F2 on item 1's blank description reaches the title, not the save", false,
       make_new("NEW") + title + kF2, 2},
      {"F2 on a blank description reaches the previous item's level", false,
       make_new("NEW") + title + item_keys("A", "", "") + kF2, 4},
      {"a described item goes on to its level, program and help", false,
       make_new("NEW") + title + "A" + kEnter + kEnter + kEnter, 6},
      {"Shift-Tab in the help editor goes back to the program name", false,
       make_new("NEW") + title + "A" + kEnter + kEnter + kEnter + kShiftTab, 5},
      {"after item 10 come the colours", false, make_new("NEW") + title + repeat(kEnter, 10), 43},
      {"back from the text colour without item 10 lands on its description", false,
       make_new("NEW") + title + repeat(kEnter, 10) + kUp, 39},
      {"back from the text colour with item 10 lands on its help message", false,
       make_new("NEW") + title + blank9 + item_keys("Z", "", "") + kUp, 42},
      {"Shift-Tab from the menu colour reaches the text colour", false,
       make_new("NEW") + title + repeat(kEnter, 11) + kShiftTab, 43},
      {"leaving the shadow colour forward saves and starts again", false,
       make_new("NEW") + title + repeat(kEnter, 14), 1},
      {"Esc in an item's level saves and starts again", false, make_new("NEW") + title + "A" + kEnter + kEsc, 1},
      {"Esc in a colour saves and starts again", false, make_new("NEW") + title + repeat(kEnter, 12) + kEsc, 1},
  };
  for (const PathCase& c : cases) {
    SCOPED_TRACE(c.what);
    Fresh();
    if (c.existing) write_bytes("OLD.MDF", pack(old_menu(2)));
    EXPECT_EQ(run(c.keys), con::kScriptEnded);
    EXPECT_EQ(menumaint::Editor.Index, c.field);
    if (c.keys.find(kEsc) != std::string::npos && c.field == 1 && !c.existing) {
      EXPECT_TRUE(std::filesystem::exists("NEW.MDF")) << "saved";
    }
  }
}

// Each entry field offers its own help text on F1 and the end-program question on F10 (the
// create answer offers help only); only the file name offers the directory picker on F8.
TEST_F(FormPaths, EachFieldOffersItsHelpAndItsAccessories) {
  struct FieldCase {
    const char* what;
    std::string keys;  // from the start to the field
    const char* help;  // how its help text begins
    bool end_question, picker;
  };
  const std::string fresh = make_new("NEW");
  const std::string colours = fresh + repeat(kEnter, 11);
  const FieldCase cases[] = {
      {"file name", "", "Enter the FILE NAME", true, true},
      {"create answer", "NEW" + kEnter, "Enter \"Y\" if", false, false},
      {"title", fresh, "Enter the TITLE", true, false},
      {"description", fresh + kEnter, "Enter the DESCRIPTION", true, false},
      {"security level", fresh + kEnter + "A" + kEnter, "Enter the SECURITY LEVEL", true, false},
      {"program name", fresh + kEnter + "A" + kEnter + kEnter, "Enter the PROGRAM NAME", true, false},
      {"text colour", colours, "Enter the TEXT COLOR", true, false},
      {"menu colour", colours + kEnter, "Enter the MENU COLOR", true, false},
      {"highlight colour", colours + kEnter + kEnter, "Enter the HIGHLIGHT COLOR", true, false},
      {"shadow colour", colours + repeat(kEnter, 3), "Enter the SHADOW COLOR", true, false},
  };
  for (const FieldCase& c : cases) {
    SCOPED_TRACE(c.what);
    const struct {
      std::string key, shows;
      bool expected;
    } probes[] = {{kF1, c.help, true},
                  {kF10, "Are You Sure You Want To End This Program?", c.end_question},
                  {key::ext(key::kF8), "DISK DIRECTORY", c.picker}};
    for (const auto& p : probes) {
      Fresh();
      ASSERT_EQ(run(c.keys + p.key), con::kScriptEnded);
      EXPECT_EQ(con::dump_screen().find(p.shows) != std::string::npos, p.expected) << p.shows;
    }
  }
}

TEST_F(FormPaths, CreateQuestionRepeatsUntilYOrN) {
  EXPECT_EQ(run("NEW" + kEnter + "Q" + kEnter + "x" + kEnter + kEsc), con::kScriptEnded);
  EXPECT_NE(con::dump_screen().find("*** WARNING ***"), std::string::npos);
  EXPECT_NE(con::dump_screen().find("Sorry, that MENU does not exist."), std::string::npos);
  EXPECT_EQ(menumaint::Editor.Index, 2);  // still inside the question: the name field was left forward

  Fresh();
  EXPECT_EQ(run("NEW" + kEnter + "n" + kEnter), con::kScriptEnded);
  EXPECT_EQ(menumaint::Editor.Index, 1);
  EXPECT_EQ(con::dump_screen().find("*** WARNING ***"), std::string::npos);  // box closed
}

using FormSave = EditorTest;

// A new menu starts with colours that show, in its colour fields from the start, so that a
// menu saved before they are reached is not black on black.
TEST_F(FormSave, NewFileStartsBlankWithLevelsZeroAndVisibleColours) {
  // Esc in item 1's level: its program name was never entered.
  ASSERT_EQ(run(make_new("NEW") + kEnter + "First" + kEnter + kEsc), con::kScriptEnded);
  auto recs = records("NEW.MDF");
  ASSERT_EQ(recs.size(), 1u);
  const MenuRecord& r = recs[0];
  EXPECT_EQ(r.MenuTitle, std::string(60, ' '));
  EXPECT_EQ(r.Description, pad("First", 45));
  EXPECT_EQ(r.SecurityLevel, 0);
  EXPECT_EQ(r.ProgramName, std::string(80, ' '));
  EXPECT_EQ(r.HelpMessage, std::string(240, ' '));
  EXPECT_EQ(r.TextColor, 15);
  EXPECT_EQ(r.MenuColor, 1);
  EXPECT_EQ(r.HighlightColor, 14);
  EXPECT_EQ(r.ShadowColor, 8);

  TearDown();
  SetUp();
  ASSERT_EQ(run(make_new("NEW")), con::kScriptEnded);
  // Each value in its field, in the field colours (white on blue swapped: blue on grey).
  const struct {
    int col, width;
    const char* shown;
  } fields[] = {{14, 2, "15"}, {34, 1, "1"}, {59, 2, "14"}, {76, 2, "8 "}};
  for (const auto& f : fields) {
    const std::string row = con::row_text(21);
    EXPECT_EQ(row.substr(static_cast<size_t>(f.col - 1), static_cast<size_t>(f.width)), f.shown);
    EXPECT_EQ(con::cell_attr(f.col, 21), 0x71) << f.col;
  }
}

// A save that would make the menu unreadable is refused with a box saying why, and the form
// goes back to the colour at fault; the colours count as the executor shows them.
TEST_F(FormSave, ColoursThatHideTheMenuAreRefused) {
  // A menu of one item saved once with its first colours, opened again and walked to the text
  // colour (title, item 1's four fields, items 2 to 10).
  const std::string to_colours =
      make_new("NEW") + kEnter + "Only" + kEnter + kEsc + "NEW" + kEnter + repeat(kEnter, 14);
  const std::string clear = key::ext(key::kCtrlHome);
  struct Case {
    const char* what;
    std::string colours;  // typed from the text colour on
    int field;            // where the form stands after the box; 0: saved
    const char* says;
  } cases[] = {
      {"text on its own colour", clear + "1", 43, "The TEXT COLOR is the same as"},
      {"blinking text on its own colour", clear + "17", 43, "The TEXT COLOR is the same as"},
      {"a menu colour of 9 is blue", clear + "1" + kEnter + clear + "9", 43,
       "The TEXT COLOR is the same as"},
      {"the highlight in the text's colour", kEnter + kEnter + clear + "15", 45,
       "The HIGHLIGHT COLOR is the"},
      {"bright text on its dark form is fine", clear + "9", 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    ASSERT_EQ(run(to_colours + c.colours + kEsc), con::kScriptEnded);
    const std::string screen = con::dump_screen();
    if (c.says == nullptr) {
      EXPECT_EQ(screen.find("*** WARNING ***"), std::string::npos) << screen;
      EXPECT_EQ(menumaint::Editor.Index, 1);
      EXPECT_EQ(records("NEW.MDF").at(0).TextColor, 9);
      continue;
    }
    EXPECT_NE(screen.find("*** WARNING ***"), std::string::npos) << screen;
    EXPECT_NE(screen.find(c.says), std::string::npos) << screen;
    TearDown();
    SetUp();
    ASSERT_EQ(run(to_colours + c.colours + kEsc + " "), con::kScriptEnded);
    EXPECT_EQ(con::dump_screen().find("*** WARNING ***"), std::string::npos) << "box closed";
    EXPECT_EQ(menumaint::Editor.Index, c.field);
    EXPECT_EQ(records("NEW.MDF").at(0).TextColor, 15) << "nothing was written";
  }
}

// A level above 255 is refused (one beep, the field again) instead of being stored as its low
// 8 bits, also when the field is left with Esc, which would save; so is a lone "-", which the
// field would store as level 0, open to everyone.
TEST_F(FormSave, ALevelAbove255OrNoNumberIsRefused) {
  const std::string to_level = make_new("NEW") + kEnter + "Only" + kEnter;
  struct Case {
    const char* what;
    std::string keys;
    int bells, index, level;  // index: where the form stands when the script ends
    std::string shown;
  } cases[] = {
      {"300 with Enter", "300" + kEnter, 1, 4, 300, "300"},
      {"300 with Esc", "300" + kEsc, 1, 4, 300, "300"},
      {"256 with Up", "256" + kUp, 1, 4, 256, "256"},
      {"255 is taken", "255" + kEnter, 0, 5, 255, "255"},
      {"300 mended to 200", "300" + kEnter + "2" + kEnter, 1, 5, 200, "200"},
      // The field again with the level it had.
      {"a lone - with Enter", "-" + kEnter, 1, 4, 0, "0  "},
      {"a lone - with Esc", "-" + kEsc, 1, 4, 0, "0  "},
      {"a lone - mended to 7", "-" + kEnter + "7" + kEnter, 1, 5, 7, "7  "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    ASSERT_EQ(run(to_level + c.keys), con::kScriptEnded);
    EXPECT_EQ(con::headless_bells(), c.bells);
    EXPECT_EQ(menumaint::Editor.Index, c.index);
    EXPECT_EQ(con::row_text(10).substr(49, 3), c.shown);
    EXPECT_FALSE(std::filesystem::exists("NEW.MDF")) << "nothing saved";
    if (c.level <= 255) {
      EXPECT_EQ(menumaint::Editor.ItemTable[1].SecurityLevel, c.level);
    }
  }
}

TEST_F(FormSave, FourItemsThenEscInItemFourProgramName) {
  write_bytes("OLD.MDF", pack(old_menu(1)));
  std::string keys = "OLD" + kEnter + kEnter + item_keys("", "", "", "");  // item 1 kept
  keys += item_keys("Second", "20", "two.exe", "Help two");
  keys += item_keys("Third", "30", "sub.mdf");
  keys += "Fourth" + kEnter + "4" + kEnter + "end" + kEsc;
  ASSERT_EQ(run(keys), con::kScriptEnded);
  auto recs = records("OLD.MDF");
  ASSERT_EQ(recs.size(), 4u);
  for (const MenuRecord& r : recs) {
    EXPECT_EQ(r.MenuTitle, pad(kOldTitle, 60));
    EXPECT_EQ(r.TextColor, 1);
    EXPECT_EQ(r.MenuColor, 2);
    EXPECT_EQ(r.HighlightColor, 3);
    EXPECT_EQ(r.ShadowColor, 4);
    EXPECT_EQ(r.HelpMessage.size(), 240u);
  }
  EXPECT_EQ(recs[0].Description, pad("Item1", 45));
  EXPECT_EQ(recs[0].ProgramName, pad("P1.EXE", 24));
  EXPECT_EQ(recs[0].HelpMessage, pad("Help1", 240));
  EXPECT_EQ(recs[1].ProgramName, pad("TWO.EXE", 24));  // the entry turns it to upper case
  EXPECT_EQ(recs[1].SecurityLevel, 20);
  EXPECT_EQ(recs[1].HelpMessage, pad("Help two", 240));
  EXPECT_EQ(recs[2].SecurityLevel, 30);
  EXPECT_EQ(recs[2].ProgramName, pad("SUB.MDF", 24));
  EXPECT_EQ(recs[3].Description, pad("Fourth", 45));
  EXPECT_EQ(recs[3].ProgramName, pad("END", 24));       // Esc stores what was typed
}

TEST_F(FormSave, ItemsBehindABlankDescriptionAreNotWritten) {
  std::string keys = make_new("GAP") + "T" + kEnter + item_keys("One", "", "") + kEnter;
  keys += item_keys("Three", "", "") + kEsc;  // Esc on item 4's blank description: the title
  keys += kEsc;                                // Esc in the title saves
  ASSERT_EQ(run(keys), con::kScriptEnded);
  auto recs = records("GAP.MDF");
  ASSERT_EQ(recs.size(), 1u);
  EXPECT_EQ(recs[0].Description, pad("One", 45));
}

TEST_F(FormSave, NameWithAnExtensionEditsTheMdfFile) {
  write_bytes("DEMO.MDF", pack(old_menu(2)));
  ASSERT_EQ(run("demo.xyz" + kEnter + "New Title" + kEsc), con::kScriptEnded);
  auto recs = records("DEMO.MDF");
  ASSERT_EQ(recs.size(), 2u);
  EXPECT_EQ(recs[1].MenuTitle, pad("New Title", 60));
  EXPECT_EQ(recs[1].Description, "Item2");
  EXPECT_EQ(names(), "DEMO.MDF ");  // no temporary file left behind
  // The next cycle's name entry drops the extension: an empty field.
  EXPECT_EQ(menumaint::Editor.Index, 1);
  EXPECT_EQ(con::row_text(5).substr(20, 8), "        ");
}

TEST_F(FormSave, UpToTheFileNameDropsUnsavedItemEdits) {
  write_bytes("OLD.MDF", pack(old_menu(2)));
  std::string keys = "OLD" + kEnter + kEnter + repeat(kEnter, 8);  // items 1 and 2 as read
  keys += "Gone!" + kEnter;                                         // a new item 3
  // Back to the file name: item 3's description, item 2's help, program ... item 1's help ...
  keys += kUp + kUp + kShiftTab + repeat(kUp, 3) + kShiftTab + repeat(kUp, 4);
  keys += kEnter + kEsc;  // the file again, then save from the title
  ASSERT_EQ(run(keys), con::kScriptEnded);
  auto recs = records("OLD.MDF");
  ASSERT_EQ(recs.size(), 2u);
  EXPECT_EQ(recs[1].Description, "Item2");
}

// The rows stop showing the items at once when the table is reset, whatever comes next: the
// same file again, another one, a new one. What they show is what a save would write.
TEST_F(FormSave, ResettingTheItemTableClearsTheItemRows) {
  write_bytes("OLD.MDF", pack(old_menu(2)));
  write_bytes("TWO.MDF", pack(old_menu(1)));
  // Items 1 and 2 entered, so that they show, and item 3 typed; then back to the title.
  const std::string shown = "OLD" + kEnter + kEnter + repeat(kEnter, 8) + "Gone!" + kEnter +
                            kUp + kUp + kShiftTab + repeat(kUp, 3) + kShiftTab + repeat(kUp, 3);
  struct Case {
    const char* what;
    std::string keys;
  } cases[] = {
      {"at the file name", shown + kUp},
      {"another file opened", shown + kUp + "TWO" + kEnter},
      {"a new file created", shown + kUp + "NEW" + kEnter + "Y" + kEnter},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    write_bytes("OLD.MDF", pack(old_menu(2)));
    write_bytes("TWO.MDF", pack(old_menu(1)));
    ASSERT_EQ(run(shown), con::kScriptEnded);
    ASSERT_EQ(con::row_text(10).substr(2, 5), "Item1") << "the test's premise";
    ASSERT_EQ(con::row_text(12).substr(2, 5), "Gone!");
    TearDown();
    SetUp();
    write_bytes("OLD.MDF", pack(old_menu(2)));
    write_bytes("TWO.MDF", pack(old_menu(1)));
    ASSERT_EQ(run(c.keys), con::kScriptEnded);
    for (int row = 10; row <= 19; ++row) {
      EXPECT_EQ(con::row_text(row).substr(1, 78), std::string(78, ' ')) << "row " << row;
      EXPECT_EQ(con::cell_attr(3, row), 0x1F) << "the form's colours, row " << row;
    }
  }
}

TEST_F(FormSave, HelpMessageTypedInTheGridIsStoredInItsItem) {
  std::string keys = make_new("HLP") + kEnter + item_keys("One", "", "", "First help");
  keys += item_keys("Two", "", "", repeat("x", 45)) + kEsc + kEsc;
  ASSERT_EQ(run(keys), con::kScriptEnded);
  auto recs = records("HLP.MDF");
  ASSERT_EQ(recs.size(), 2u);
  EXPECT_EQ(recs[0].HelpMessage, pad("First help", 240));
  EXPECT_EQ(recs[1].HelpMessage, pad(repeat("x", 45), 240));
}

TEST_F(FormSave, EndProgramQuestionEndsWithoutSavingAndLeavesTheScreen) {
  const std::string before = pack(old_menu(2));
  write_bytes("OLD.MDF", before);
  EXPECT_EQ(run("OLD" + kEnter + "Changed" + kF10 + "Y" + kEnter), 0);
  EXPECT_EQ(file_bytes("OLD.MDF"), before);
  EXPECT_EQ(con::row_text(2).substr(29, 23), "MENU MAINTENANCE SYSTEM");
  EXPECT_EQ(con::row_text(7).substr(10, 7), "Changed");
}

// Files made by other means are read into the 12 entries and written back as the editor holds
// them; the run opens the file and saves at once from the title.
TEST_F(FormSave, FilesMadeByOtherMeansAreCutAndPadded) {
  struct Case {
    const char* what;
    std::string bytes;
    size_t records;
    std::function<void(const std::vector<MenuRecord>&)> check;
  };
  std::string long_length = pack({item("T", "Desc", 1, "X.EXE", pad("h", 240), 15, 1, 14, 8)});
  long_length[86] = static_cast<char>(200);   // Description claims 200 of its 80 characters
  long_length[248 + 0] = static_cast<char>(255);
  std::vector<MenuRecord> thirteen = old_menu(13);
  const Case cases[] = {
      {"more than 12 records are cut at 12", pack(thirteen), 12,
       [](const std::vector<MenuRecord>& r) { EXPECT_EQ(r[11].Description, "Item12"); }},
      {"a short help message is stored padded to 240",
       pack({item("T", "D", 0, "P", "Short help", 15, 1, 14, 8)}), 1,
       [](const std::vector<MenuRecord>& r) { EXPECT_EQ(r[0].HelpMessage, pad("Short help", 240)); }},
      {"a length byte above the capacity is cut", long_length, 1,
       [](const std::vector<MenuRecord>& r) {
         EXPECT_EQ(r[0].Description.size(), 80u);
         EXPECT_EQ(r[0].Description.substr(0, 4), "Desc");
         EXPECT_EQ(r[0].HelpMessage.size(), 255u);
       }},
      {"a trailing piece shorter than a record is dropped", pack(old_menu(1)) + std::string(496, 'z'),
       1, [](const std::vector<MenuRecord>& r) { EXPECT_EQ(r[0].ProgramName, "P1.EXE"); }},
      {"an empty file stays empty", std::string(), 0, [](const std::vector<MenuRecord>&) {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fresh();
    write_bytes("OTHER.MDF", c.bytes);
    ASSERT_EQ(run("OTHER" + kEnter + kEsc), con::kScriptEnded);
    auto recs = records("OTHER.MDF");
    EXPECT_EQ(file_bytes("OTHER.MDF").size(), c.records * kMenuRecordSize);
    ASSERT_EQ(recs.size(), c.records);
    c.check(recs);
  }
}

TEST_F(FormSave, ShortHelpMessageShowsPaddedInTheGrid) {
  write_bytes("OTHER.MDF", pack({item("T", "D", 0, "P", "Short")}));
  ASSERT_EQ(run("OTHER" + kEnter + kEnter + kEnter + kEnter + kEnter), con::kScriptEnded);
  EXPECT_EQ(con::row_text(6).substr(35, 40), pad("Short", 40));
  EXPECT_EQ(con::row_text(11).substr(35, 40), std::string(40, ' '));
}

TEST_F(FormSave, ValuesShowOnlyWhenTheirFieldIsEntered) {
  write_bytes("OLD.MDF", pack(old_menu(2)));
  ASSERT_EQ(run("OLD" + kEnter), con::kScriptEnded);
  EXPECT_EQ(con::row_text(7).substr(10, 8), kOldTitle);
  EXPECT_EQ(con::row_text(10).substr(2, 45), std::string(45, ' '));
  Fresh();
  write_bytes("OLD.MDF", pack(old_menu(2)));
  ASSERT_EQ(run("OLD" + kEnter + kEnter + kEnter), con::kScriptEnded);
  EXPECT_EQ(con::row_text(10).substr(2, 5), "Item1");
  EXPECT_EQ(con::row_text(10).substr(49, 1), "1");
  EXPECT_EQ(con::row_text(10).substr(54, 24), std::string(24, ' '));
}

// The save makes a new file and renames it over the old one: the old file's permission bits
// carry over, and whatever stands under the temporary name (a save cut short, a planted link)
// is replaced, never written through.
TEST_F(FormSave, SaveKeepsTheModeAndReplacesAStaleTemporary) {
  write_bytes("OLD.MDF", pack(old_menu(2)));
  ASSERT_EQ(chmod("OLD.MDF", 0640), 0);
  write_bytes("VICTIM", "keep");
  std::filesystem::create_symlink("VICTIM", "OLD.MDF.$$$");
  ASSERT_EQ(run("OLD" + kEnter + kEsc), con::kScriptEnded);
  struct stat st;
  ASSERT_EQ(lstat("OLD.MDF", &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(records("OLD.MDF").size(), 2u);
  EXPECT_EQ(file_bytes("VICTIM"), "keep");
  EXPECT_EQ(names().find("$$$"), std::string::npos);
}

TEST_F(FormSave, MenuFileReachedThroughALinkIsUpdatedWhereItLies) {
  std::filesystem::create_directory("shared");
  write_bytes("shared/REAL.MDF", pack(old_menu(2)));
  std::filesystem::create_symlink("shared/REAL.MDF", "LINK.MDF");
  ASSERT_EQ(run("LINK" + kEnter + "Linked" + kEsc), con::kScriptEnded);
  EXPECT_TRUE(std::filesystem::is_symlink("LINK.MDF"));
  auto recs = records("shared/REAL.MDF");
  ASSERT_EQ(recs.size(), 2u);
  EXPECT_EQ(recs[0].MenuTitle, pad("Linkednu", 60));  // typed over "Old Menu"
  EXPECT_EQ(names().find("$$$"), std::string::npos);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator("shared"),
                          std::filesystem::directory_iterator()),
            1);
}

using FormFailures = EditorTest;

// A save that cannot complete ends with the run-time error and leaves the old file as it was,
// with no temporary file behind.
TEST_F(FormFailures, FailedSaveKeepsTheOldFile) {
  struct Case {
    const char* what;
    os::Op op;
    int nth;
    int code;
  };
  const Case cases[] = {
      {"the create fails", os::Op::Create, 1, 5},
      {"the first write fails", os::Op::Write, 1, 101},
      {"a later write fails", os::Op::Write, 2, 101},
      {"making it durable fails", os::Op::Commit, 1, 101},
      // The third close: the reading of OLD.MDF and the save's look at its mode close it first.
      {"closing it fails", os::Op::Close, 3, 101},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fresh();
    const std::string before = pack(old_menu(3));
    write_bytes("OLD.MDF", before);
    con::headless_feed("OLD" + kEnter);
    os::fail_nth(c.op, c.nth);
    EXPECT_EQ(run(kEsc), os::kExitRuntime);
    EXPECT_NE(con::dump_screen().find("Runtime error " + std::to_string(c.code)), std::string::npos);
    EXPECT_EQ(file_bytes("OLD.MDF"), before);
    EXPECT_EQ(names(), "OLD.MDF ");
  }
}

TEST_F(FormFailures, FailedReadEndsTheProgram) {
  write_bytes("OLD.MDF", pack(old_menu(3)));
  os::fail_nth(os::Op::Read, 2);
  EXPECT_EQ(run("OLD" + kEnter), os::kExitRuntime);
  EXPECT_NE(con::dump_screen().find("Runtime error 100"), std::string::npos);
}

TEST_F(FormFailures, UnreadableFileIsNotOfferedForCreation) {
  // A directory of the menu's name: it exists but cannot be read as a file.
  std::filesystem::create_directory("ODD.MDF");
  EXPECT_EQ(run("ODD" + kEnter + "Y" + kEnter), os::kExitRuntime);
  EXPECT_NE(con::dump_screen().find("Runtime error 5"), std::string::npos);
  EXPECT_EQ(con::dump_screen().find("*** WARNING ***"), std::string::npos);
  EXPECT_TRUE(std::filesystem::is_directory("ODD.MDF"));
}

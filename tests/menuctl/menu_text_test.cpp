// Menus as text: export then import gives back the very bytes of every file menumaint writes and
// of random valid menus; a text that breaks a limit is refused whole, with its line and reason,
// and the old menu stays.
#include <gtest/gtest.h>

#include <random>

#include "console/console.h"
#include "menuctl/menuctl.h"
#include "menumaint/editor.h"
#include "tests/menuctl/run.h"
#include "toolkit/screen.h"

namespace {

using namespace ctltest;
using namespace menuctl;

// Brings a field to exactly n bytes: "END" at 24 gets 21 blanks, and a longer text would be cut.
std::string Pad(std::string s, size_t n) {
  s.resize(n, ' ');
  return s;
}

// A random string of the field's stored form: any bytes but the editor's own widths padded.
std::string RandomBytes(std::mt19937& rng, size_t len) {
  // The distribution is over int because the standard does not allow it over char types; the cast
  // then keeps the byte's bits. Zero bytes, control codes and quotes can all turn up.
  std::string s;
  std::uniform_int_distribution<int> byte(0, 255);
  for (size_t i = 0; i < len; ++i) s += static_cast<char>(byte(rng));
  return s;
}

// Export of the file, then import of the text under another name (back); the text.
std::string Reimport(const Scratch& d, const std::string& name, const std::string& back = "BACK.MDF") {
  // The checks here are EXPECT and not ASSERT, since a function that returns a value cannot hold
  // gtest's fatal assertions. After a failed step it goes on, and the caller still gets whatever
  // text was exported.
  Result ex = Menuctl(d.path, "menu export " + name);
  EXPECT_EQ(ex.rc, 0) << ex.err;
  Spill(d.file("menu.toml"), ex.out);
  Result im = Menuctl(d.path, "menu import menu.toml " + back);
  EXPECT_EQ(im.rc, 0) << im.err << ex.out;
  return ex.out;
}

// The same, and the two files' bytes must be the same.
void RoundTrip(const Scratch& d, const std::string& name) {
  const std::string text = Reimport(d, name);
  EXPECT_EQ(Slurp(d.file("BACK.MDF")), Slurp(d.file(name))) << text;
}

std::string Trimmed(const std::string& s) {
  // Only blanks at the end go; a closing zero byte or other control code stays, so a comparison of
  // trimmed fields still sees it. A field of blanks alone becomes empty.
  const size_t end = s.find_last_not_of(' ');
  return end == std::string::npos ? "" : s.substr(0, end + 1);
}

// Menus saved by menumaint's own save, as its form leaves the fields.
TEST(MenuText, MenumaintFilesComeBackByteForByte) {
  // The menus are saved under bare names, so the process works inside the scratch directory until
  // the loop is done. The old directory is kept to go back to afterwards.
  Scratch d;
  char here[4096];
  ASSERT_NE(getcwd(here, sizeof here), nullptr);
  ASSERT_EQ(chdir(d.path.c_str()), 0);
  std::mt19937 rng(7);
  const char* programs[] = {"END", "RETURN", "SUB.MDF", "PAYROLL", "RUN.BAT A B", ""};
  for (int n : {0, 1, 4, 10, 12}) {
    // The editor and its item table are globals; without both resets, items of the menu before
    // would still be there for the next one.
    RESET_EDITOR();
    RESET_ITEM_TABLE();
    // With one item the title is 80 blanks, the state of a field the form never visited; otherwise
    // it is padded to 60. Both widths must survive the trip through the text.
    menumaint::Editor.Buffer.MenuTitle = n == 1 ? std::string(80, ' ') : Pad("Main \x82\xC9\xCD menu", 60);
    // For n = 1, 4, 10 and 12 this gives text colours 7, 28, 70 and 84 on menu colours 1, 4, 0 and
    // 2. The low four bits of the text (7, 12, 6, 4) differ from the low three of the menu and
    // from the highlight's 15, so import does not refuse the pair.
    menumaint::Editor.Buffer.TextColor = static_cast<uint8_t>(n * 7);
    menumaint::Editor.Buffer.MenuColor = static_cast<uint8_t>(n % 10);
    menumaint::Editor.Buffer.HighlightColor = 31;
    menumaint::Editor.Buffer.ShadowColor = 99;
    // Items are filled in from index 1, not 0.
    for (int i = 1; i <= n; ++i) {
      ItemEntry& e = menumaint::Editor.ItemTable[i];
      e.Description = Pad("Item \"" + std::to_string(i) + "\" \\ \x01\xFF", 45);
      // The last item of the longest menu wraps: 12 * 23 = 276 is stored as 20. Item 11 has 253,
      // near the top of the range.
      e.SecurityLevel = static_cast<uint8_t>(i * 23);
      // Item 3 gets the 80 blanks of an unvisited field. The others take the list by i % 6: item 1
      // is RETURN, item 2 SUB.MDF, item 5 an empty name padded to 24 blanks, and item 6 END.
      e.ProgramName = i == 3 ? std::string(80, ' ') : Pad(programs[i % 6], 24);
      e.HelpMessage = RandomBytes(rng, 240);
    }
    const std::string name = "M" + std::to_string(n) + ".MDF";
    WRITE_MENU_FILE(name);
    RoundTrip(d, name);
    // The form's padding is not in the text; the never visited fields of 80 blanks are.
    if (n != 4) continue;
    // Four items are enough to have both item 2, whose padding must vanish from the text, and item
    // 3, whose 80 blanks must stay. The byte FF at the end of a description is no padding: it
    // comes out as a no-break space.
    const std::string text = Menuctl(d.path, "menu export " + name).out;
    for (const std::string& line : std::vector<std::string>{"title = \"Main \xC3\xA9\xE2\x95\x94\xE2\x95\x90 menu\"\n",
                             "description = \"Item \\\"2\\\" \\\\ \xE2\x98\xBA\xC2\xA0\"\n",
                             "program = \"SUB.MDF\"\n", "program = \"" + std::string(80, ' ') + "\"\n"})
      EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
  }
  // A menu written by menuctl exports to the text of the menumaint file it came from.
  ASSERT_EQ(chdir(here), 0);
  // The second import goes to AGAIN.MDF so that it does not write over BACK.MDF, the file it was
  // exported from.
  const std::string text = Reimport(d, "M4.MDF");
  EXPECT_EQ(Reimport(d, "BACK.MDF", "AGAIN.MDF"), text);
}

TEST(MenuText, RandomMenusKeepTheirTextAndComeBackAfterOneImport) {
  Scratch d;
  std::mt19937 rng(11);
  // The seed is fixed, so a failing round comes up again on the next run with the same library.
  // The ranges are those import accepts: levels to 255, colours to 99, the menu colour to 9; a
  // count of 0 gives an empty file.
  std::uniform_int_distribution<int> count(0, kMaxMenuItems), len(0, 80), helpLen(0, 255), level(0, 255),
      colour(0, 99), menuColour(0, 9);
  for (int round = 0; round < 25; ++round) {
    std::vector<MenuRecord> recs(static_cast<size_t>(count(rng)));
    MenuRecord wide;
    wide.MenuTitle = RandomBytes(rng, static_cast<size_t>(len(rng)));
    // This colour may be drawn again below, as import refuses text in the menu's colour or the
    // highlight's. For example, text 17 on menu 9 clashes, since 17 & 15 and 9 & 7 are both 1.
    // Redrawing the text alone is enough, because it takes part in both comparisons.
    wide.TextColor = static_cast<uint8_t>(colour(rng));
    wide.MenuColor = static_cast<uint8_t>(menuColour(rng));
    wide.HighlightColor = static_cast<uint8_t>(colour(rng));
    wide.ShadowColor = static_cast<uint8_t>(colour(rng));
    // Colours menumaint would refuse to save are not valid menus.
    while ((wide.TextColor & 15) == (wide.MenuColor & 7) || (wide.HighlightColor & 15) == (wide.TextColor & 15))
      wide.TextColor = static_cast<uint8_t>(colour(rng));
    std::string bytes;
    for (size_t i = 0; i < recs.size(); ++i) {
      MenuRecord& r = recs[i];
      r = wide;
      // Every third record carries menu-wide fields of its own (files not written by menumaint).
      if (i % 3 == 2) r.MenuTitle = RandomBytes(rng, 5), r.ShadowColor = 1;
      // Import refuses a blank description, so one is drawn until it holds something else. The
      // added 1 makes the length 1 to 81, never 0.
      do r.Description = RandomBytes(rng, static_cast<size_t>(len(rng)) + 1);
      while (r.Description.find_first_not_of(' ') == std::string::npos);
      r.SecurityLevel = static_cast<uint8_t>(level(rng));
      r.ProgramName = RandomBytes(rng, static_cast<size_t>(len(rng)));
      r.HelpMessage = RandomBytes(rng, static_cast<size_t>(helpLen(rng)));
      uint8_t raw[kMenuRecordSize];
      PackMenuRecord(r, raw);
      bytes.append(reinterpret_cast<const char*>(raw), kMenuRecordSize);
    }
    Spill(d.file("R.MDF"), bytes);
    // Each field keeps its text, without trailing blanks, and a second round trip keeps every
    // byte.
    Reimport(d, "R.MDF");
    // The comparison is with the records read back from R.MDF, not with those drawn, so it starts
    // from what the file really holds.
    std::vector<MenuRecord> back, stored;
    ASSERT_EQ(ReadMenuFile(d.file("BACK.MDF"), back), 0);
    ASSERT_EQ(ReadMenuFile(d.file("R.MDF"), stored), 0);
    // Fatal on purpose: the loop below indexes both lists by the number of records drawn.
    ASSERT_EQ(back.size(), recs.size());
    for (size_t i = 0; i < recs.size(); ++i) {
      EXPECT_EQ(Trimmed(back[i].MenuTitle), Trimmed(stored[i].MenuTitle));
      EXPECT_EQ(Trimmed(back[i].Description), Trimmed(stored[i].Description));
      EXPECT_EQ(Trimmed(back[i].ProgramName), Trimmed(stored[i].ProgramName));
      EXPECT_EQ(Trimmed(back[i].HelpMessage), Trimmed(stored[i].HelpMessage));
      EXPECT_EQ(back[i].SecurityLevel, stored[i].SecurityLevel);
      EXPECT_EQ(back[i].ShadowColor, stored[i].ShadowColor);
    }
    RoundTrip(d, "BACK.MDF");
    // Stops at the first round with a failure, so that the files and messages belong to one menu
    // instead of being followed by further rounds.
    if (HasFailure()) return;
  }
}

TEST(MenuText, ExportAsJson) {
  Scratch d;
  MenuRecord r;
  // The length is given because the literal holds a zero byte, at which a plain conversion would
  // stop after "Main". The 6 bytes and 54 blanks make up a title of 60.
  r.MenuTitle = std::string("Main\x00\x82", 6) + std::string(54, ' ');
  r.TextColor = 15, r.MenuColor = 1, r.HighlightColor = 14, r.ShadowColor = 8;
  r.Description = "Payroll \"x\"" + std::string(34, ' ');
  r.SecurityLevel = 10;
  r.ProgramName = "PAYROLL" + std::string(17, ' ');
  r.HelpMessage = std::string(240, ' ');
  // The second record differs from the first only in its shadow colour. The menu-wide values are
  // taken from the first record, and an item that departs from them in one gets all five written
  // out, as the expected text shows.
  MenuRecord other = r;
  other.ShadowColor = 7;
  std::string bytes;
  for (const MenuRecord& m : {r, other}) {
    uint8_t raw[kMenuRecordSize];
    PackMenuRecord(m, raw);
    bytes.append(reinterpret_cast<const char*>(raw), kMenuRecordSize);
  }
  Spill(d.file("M.MDF"), bytes);
  Result ex = Menuctl(d.path, "menu export M.MDF --json");
  ASSERT_EQ(ex.rc, 0) << ex.err;
  EXPECT_EQ(JsonQuery(d, ex.out),
            "{\"highlight_color\": 14, \"items\": [{\"description\": \"Payroll \\\"x\\\"\", \"help\": \"\", \"level\": 10, "
            "\"program\": \"PAYROLL\"}, {\"description\": \"Payroll \\\"x\\\"\", \"help\": \"\", \"highlight_color\": 14, "
            "\"level\": 10, \"menu_color\": 1, \"program\": \"PAYROLL\", \"shadow_color\": 7, \"text_color\": 15, \"title\": "
            "\"Main\\u0000\\u00e9\"}], \"menu_color\": 1, \"shadow_color\": 8, \"text_color\": 15, \"title\": \"Main\\u0000\\u00e9\"}\n");
  // A file without records is a valid menu and exports with an empty item list rather than an
  // error.
  Spill(d.file("E.MDF"), "");
  EXPECT_EQ(JsonQuery(d, Menuctl(d.path, "menu export E.MDF --json").out, "d['items']"), "[]\n");
}

TEST(MenuText, TextMapsBytesToScreenCharacters) {
  MenuRecord r;
  r.MenuTitle = std::string("A\x00\x01\xC9\"\\", 6);
  r.Description = "x";
  // Called directly, without a file or the program. Zero has no screen character and becomes an
  // escape; 01 and C9 become the characters the PC screen shows for them; the quote and the
  // backslash are escaped as TOML requires.
  const std::string text = MenuToToml({r});
  EXPECT_NE(text.find("title = \"A\\u0000\xE2\x98\xBA\xE2\x95\x94\\\"\\\\\""), std::string::npos) << text;
}

std::string Head(const std::string& text = "15", const std::string& menu = "1") {
  return "title = \"T\"\ntext_color = " + text + "\nmenu_color = " + menu +
         "\nhighlight_color = 14\nshadow_color = 8\n";
}
const std::string kHead = Head();

// Lines 6 to 9 after kHead: the table, description, level, program; extra from line 10.
std::string Item(const std::string& extra = "", const std::string& level = "5", const std::string& desc = "D") {
  // The level is inserted as written, so a case can pass a quoted "5" or 0x1F. With the default
  // arguments the item is valid, and the extra text is the only thing that can be wrong with it.
  return "[[item]]\ndescription = \"" + desc + "\"\nlevel = " + level + "\nprogram = \"P\"\n" + extra;
}

TEST(MenuText, TextsThatBreakALimitAreRefusedWhole) {
  // Each text breaks one limit. The line and the reason are looked for as parts of the error
  // output, so a reason need only hold the words that tell this fault from others.
  struct Case {
    const char* what;
    std::string text;
    const char* line;  // "FILE:N:" of the error
    const char* reason;
  };
  std::string fourteen;
  for (int i = 0; i < 14; ++i) fourteen += Item();
  const std::vector<Case> cases = {
      {"level above 255", kHead + Item("", "256"), "t.toml:8:", "\"level\" must be a whole number from 0 to 255"},
      {"negative level", kHead + Item("", "-1"), "t.toml:8:", "from 0 to 255"},
      {"a string for a level", kHead + Item("", "\"5\""), "t.toml:8:", "whole number"},
      {"a level in hexadecimal", kHead + Item("", "0x1F"), "t.toml:8:", "\"level\" must be written in decimal"},
      {"a colour in octal", Head("0o17") + Item(), "t.toml:2:", "must be written in decimal"},
      {"menu colour 10", Head("15", "10") + Item(), "t.toml:3:", "from 0 to 9"},
      {"text colour 100", Head("100") + Item(), "t.toml:2:", "from 0 to 99"},
      {"title of 81", "title = \"" + std::string(81, 'x') + "\"\n" + kHead.substr(kHead.find('\n') + 1) + Item(),
       "t.toml:1:", "81 characters long, at most 80"},
      {"description of 81", kHead + Item("", "5", std::string(81, 'd')), "t.toml:7:", "at most 80"},
      {"help of 256", kHead + Item("help = \"" + std::string(256, 'h') + "\"\n"), "t.toml:10:", "at most 255"},
      {"fourteen items", kHead + fourteen, "t.toml:58:", "at most 13 items"},
      {"blank description", kHead + Item("", "5", "   "), "t.toml:7:", "blank"},
      {"missing program", kHead + "[[item]]\ndescription = \"D\"\nlevel = 0\n", "t.toml:6:", "\"program\" is missing"},
      {"missing title", kHead.substr(kHead.find('\n') + 1) + Item(), "t.toml:", "\"title\" is missing"},
      {"unknown key", kHead + Item("colour = 3\n"), "t.toml:10:", "unknown key \"colour\""},
      {"a character without a byte", kHead + Item("help = \"\xE2\x82\xAC\"\n"), "t.toml:10:", "U+20AC"},
      {"a tab", kHead + Item("help = \"a\\tb\"\n"), "t.toml:10:", "U+0009"},
      {"not TOML", kHead + "[[item]\n", "t.toml:6:", ""},
      {"text in the menu colour", Head("17", "1") + Item(), "t.toml:2:", "the text colour is the menu colour"},
      {"highlight in the text colour", Head("14", "1") + Item(), "t.toml:2:", "the highlight colour is the text colour"},
  };
  Scratch d;
  // The old file need not be a menu: all that counts is that its bytes are still there after each
  // refusal.
  const std::string old = Slurp(MENU_SOURCE_DIR "/README.md").substr(0, 504);
  for (const Case& c : cases) {
    // Written anew for each case, so that damage done by one would not spoil the comparison in the
    // next.
    Spill(d.file("OLD.MDF"), old);
    Spill(d.file("t.toml"), c.text);
    Result r = Menuctl(d.path, "menu import t.toml OLD.MDF");
    EXPECT_EQ(r.rc, 1) << c.what;
    EXPECT_NE(r.err.find(std::string("menuctl: ") + c.line), std::string::npos) << c.what << "\n" << r.err;
    EXPECT_NE(r.err.find(c.reason), std::string::npos) << c.what << "\n" << r.err;
    EXPECT_NE(r.err.find("OLD.MDF not written"), std::string::npos) << c.what;
    EXPECT_EQ(Slurp(d.file("OLD.MDF")), old) << c.what;
  }
}

TEST(MenuText, MoreItemsThanTheEditorShowsAreWrittenWithAWarning) {
  Scratch d;
  std::string text = kHead;
  // Thirteen is the most that import takes; a fourteenth item is refused in the test above.
  // Between what the editor shows and this limit there is only a warning, and the exit code stays
  // 0.
  for (int i = 0; i < 13; ++i) text += Item();
  Spill(d.file("t.toml"), text);
  Result r = Menuctl(d.path, "menu import t.toml BIG.MDF");
  EXPECT_EQ(r.rc, 0) << r.err;
  EXPECT_NE(r.err.find("warning"), std::string::npos);
  // The size shows that each of the 13 items was written, none dropped along with the warning.
  EXPECT_EQ(Slurp(d.file("BIG.MDF")).size(), 13u * kMenuRecordSize);
}

TEST(MenuText, ImportKeepsTheModeAndWritesThroughALink) {
  Scratch d;
  Spill(d.file("t.toml"), kHead + Item());
  Spill(d.file("REAL.MDF"), "");
  ASSERT_EQ(chmod(d.file("REAL.MDF").c_str(), 0640), 0);
  // The target is relative, so it is found beside the link, whatever directory the program runs
  // in.
  ASSERT_EQ(symlink("REAL.MDF", d.file("LINK.MDF").c_str()), 0);
  ASSERT_EQ(Menuctl(d.path, "menu import t.toml LINK.MDF").rc, 0);
  struct stat st;
  // lstat looks at the link itself. A new file renamed over the name LINK.MDF would make it a
  // plain file and leave REAL.MDF empty.
  ASSERT_EQ(lstat(d.file("LINK.MDF").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  ASSERT_EQ(stat(d.file("REAL.MDF").c_str(), &st), 0);
  // The mask leaves only the permission bits, without the file type that st_mode also carries.
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(st.st_size, kMenuRecordSize);
  EXPECT_FALSE(access(d.file("REAL.MDF.$$$").c_str(), F_OK) == 0);
}

// What lstat says of a name: its type and, for a link, where it leads.
std::string EntryOf(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return "none";
  if (S_ISLNK(st.st_mode)) {
    // readlink adds no closing zero, so the string's length is taken from its return value.
    char to[256] = {};
    return "link to " + std::string(to, static_cast<size_t>(readlink(path.c_str(), to, sizeof to - 1)));
  }
  return S_ISFIFO(st.st_mode) ? "fifo" : S_ISDIR(st.st_mode) ? "directory" : "file";
}

TEST(MenuText, ImportRefusesAnythingButAFileOrALinkToOne) {
  struct Case {
    const char* what;
    // The lambdas return nothing, as ASSERT needs; a failure inside one ends that lambda only, not
    // the test.
    void (*make)(const std::string& at);
  };
  const std::vector<Case> cases = {
      {"a pipe", [](const std::string& at) { ASSERT_EQ(mkfifo(at.c_str(), 0644), 0); }},
      {"a looping link", [](const std::string& at) { ASSERT_EQ(symlink("X.MDF", at.c_str()), 0); }},
      {"a dangling link", [](const std::string& at) { ASSERT_EQ(symlink("GONE.MDF", at.c_str()), 0); }},
      {"a link to a directory", [](const std::string& at) { ASSERT_EQ(symlink(".", at.c_str()), 0); }},
      {"a directory", [](const std::string& at) { ASSERT_EQ(mkdir(at.c_str(), 0755), 0); }},
  };
  for (const Case& c : cases) {
    Scratch d;
    Spill(d.file("t.toml"), kHead + Item());
    // Opening a pipe for writing normally waits for a reader, and there is none here. The kind of
    // the target therefore has to be found out before it is opened, or the test would hang.
    c.make(d.file("X.MDF"));
    const std::string before = EntryOf(d.file("X.MDF"));
    Result r = Menuctl(d.path, "menu import t.toml X.MDF");
    EXPECT_EQ(r.rc, 1) << c.what;
    EXPECT_NE(r.err.find("X.MDF is not a regular file or a link to one; nothing changed"), std::string::npos)
        << c.what << "\n" << r.err;
    // The same type and, for a link, the same target as before: the looping link still names
    // itself, and the dangling one is not replaced by a file.
    EXPECT_EQ(EntryOf(d.file("X.MDF")), before) << c.what;
    EXPECT_EQ(EntryOf(d.file("X.MDF.$$$")), "none") << c.what;
  }
}

TEST(MenuText, ExitCodes) {
  Scratch d;
  // Code 1 stands for a command that was understood but failed on its files, 2 for a command line
  // that is wrong. X.MDF does not exist either, yet level 256 gives 2: the option is refused ahead
  // of the missing menu.
  EXPECT_EQ(Menuctl(d.path, "menu export NONE.MDF").rc, 1);
  EXPECT_EQ(Menuctl(d.path, "menu import none.toml X.MDF").rc, 1);
  EXPECT_EQ(Menuctl(d.path, "menu").rc, 2);
  EXPECT_EQ(Menuctl(d.path, "menu check X.MDF --level 256").rc, 2);
  EXPECT_EQ(Menuctl(d.path, "frobnicate").rc, 2);
  Result help = Menuctl(d.path, "--help");
  EXPECT_EQ(help.rc, 0);
  EXPECT_NE(help.out.find("users"), std::string::npos);
  Result version = Menuctl(d.path, "--version");
  EXPECT_EQ(version.rc, 0);
  // With a start of 0, rfind tries only the first position, so this asks whether the output begins
  // with the name and a blank.
  EXPECT_EQ(version.out.rfind("menuctl ", 0), 0u);
}

}  // namespace

// users export and import against real dictionaries: adds, changes and deletes as the file says,
// nothing the second time, nothing at all on a dry run or a bad row, both files sound after.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>

#include "menuctl/menuctl.h"
#include "tests/menuctl/run.h"

namespace {

using namespace ctltest;

// Has keyedtool check the data file and its index against each other, with records of 95 bytes and
// keys of 8, the longest id allowed. It uses EXPECT, so the calling test goes on after a failure.
void ExpectSound(const Scratch& d) {
  Result r = Keyedtool(d.path, "check USERDTY.DAT 95 USERDTY.IDX 8");
  EXPECT_EQ(r.rc, 0) << r.out << r.err;
}

const char* kStaff =
    "id,name,level\n"
    "jsmith,Jo Smith,10\n"
    "\"boss\",\"Boss, Mary \"\"The\"\" \",255\r\n"
    "Zed,  Zed Nought,0\n"
    "\n"
    "dup\xC3\xA9,Ren\xC3\xA9 \xC3\x87,7\n";

TEST(Users, ImportThenExportInKeyOrderAndAgainNothing) {
  Scratch d;
  Spill(d.file("staff.csv"), kStaff);
  Result first = Menuctl(d.path, "users import staff.csv");
  ASSERT_EQ(first.rc, 1) << "an id outside printable ASCII";
  EXPECT_NE(first.err.find("line 6: the id holds a character outside printable ASCII"), std::string::npos) << first.err;
  std::string staff = kStaff;
  // The accented letter takes two bytes, so five bytes give way to "dup". The accents in the name
  // stay, since a name may hold them where an id may not.
  staff.replace(staff.find("dup\xC3\xA9"), 5, "dup");
  Spill(d.file("staff.csv"), staff);
  first = Menuctl(d.path, "users import staff.csv");
  ASSERT_EQ(first.rc, 0) << first.err;
  EXPECT_NE(first.out.find("added JSMITH, Jo Smith, level 10"), std::string::npos) << first.out;
  // All four users count as added, which also shows that the refused first try had stored none of
  // them.
  EXPECT_NE(first.out.find("4 added, 0 changed, 0 deleted, 0 unchanged"), std::string::npos) << first.out;
  ExpectSound(d);
  Result ex = Menuctl(d.path, "users export");
  ASSERT_EQ(ex.rc, 0) << ex.err;
  // The rows come in key order with capital ids, not in the order of the list. Quotes are put
  // around a name with a comma, a quote or a leading space. The space that ended the boss's name
  // is gone, while the two in front of Zed Nought are kept.
  EXPECT_EQ(ex.out,
            "id,name,level\r\n"
            "BOSS,\"Boss, Mary \"\"The\"\"\",255\r\n"
            "DUP,Ren\xC3\xA9 \xC3\x87,7\r\n"
            "JSMITH,Jo Smith,10\r\n"
            "ZED,\"  Zed Nought\",0\r\n");
  const std::string dat = Slurp(d.file("USERDTY.DAT")), idx = Slurp(d.file("USERDTY.IDX"));
  // Both the hand-written list and the export must match the dictionary. For the first this means
  // that small letters in an id and a trailing space in a name do not count as changes.
  for (const char* again : {"staff.csv", "export.csv"}) {
    Spill(d.file("export.csv"), ex.out);
    Result r = Menuctl(d.path, std::string("users import ") + again);
    EXPECT_EQ(r.rc, 0) << r.err;
    EXPECT_EQ(r.out, "0 added, 0 changed, 0 deleted, 4 unchanged\n") << again;
  }
  EXPECT_TRUE(Slurp(d.file("USERDTY.DAT")) == dat);
  EXPECT_TRUE(Slurp(d.file("USERDTY.IDX")) == idx);
}

TEST(Users, ChangesDeletesAndTheDryRun) {
  Scratch d;
  Spill(d.file("a.csv"), "id,name,level\nA1,One,1\nA2,Two,2\nA3,Three,3\n");
  ASSERT_EQ(Menuctl(d.path, "users import a.csv").rc, 0);
  // Against the first list this changes the level of A2, given in small letters, and the name of
  // A3, adds A4 and leaves out A1.
  Spill(d.file("b.csv"), "id,name,level\na2,Two,20\nA3,Tre,3\nA4,Four,4\n");
  const std::string dat = Slurp(d.file("USERDTY.DAT")), idx = Slurp(d.file("USERDTY.IDX"));
  // Changes and additions follow the rows of the list, and deletions come after them. The line end
  // is left off here and added where the text is compared.
  const std::string expected =
      "changed A2, level 2 -> 20\nchanged A3, name Three -> Tre\nadded A4, Four, level 4\ndeleted A1\n"
      "1 added, 2 changed, 1 deleted, 0 unchanged";
  // The dry run goes first, so the real import later starts from the same dictionary and must do
  // what was announced.
  Result dry = Menuctl(d.path, "users import b.csv --dry-run --delete-missing");
  EXPECT_EQ(dry.rc, 0) << dry.err;
  EXPECT_EQ(dry.out,
            "would change A2, level 2 -> 20\nwould change A3, name Three -> Tre\nwould add A4, Four, level 4\n"
            "would delete A1\n1 to add, 2 to change, 1 to delete, 0 unchanged (dry run: nothing changed)\n");
  EXPECT_TRUE(Slurp(d.file("USERDTY.DAT")) == dat);
  EXPECT_TRUE(Slurp(d.file("USERDTY.IDX")) == idx);
  // Without --delete-missing A1 stays.
  Result keep = Menuctl(d.path, "users import b.csv --dry-run");
  EXPECT_NE(keep.out.find("1 to add, 2 to change, 0 to delete, 0 unchanged"), std::string::npos) << keep.out;
  // The dot is the directory argument, naming the current folder.
  Result real = Menuctl(d.path, "users import b.csv . --delete-missing");
  EXPECT_EQ(real.rc, 0) << real.err;
  EXPECT_EQ(real.out, expected + "\n");
  ExpectSound(d);
  EXPECT_EQ(Menuctl(d.path, "users export").out, "id,name,level\r\nA2,Two,20\r\nA3,Tre,3\r\nA4,Four,4\r\n");
  // The freed record is taken again by the next add.
  Spill(d.file("c.csv"), "id,name,level\nA5,Five,5\n");
  ASSERT_EQ(Menuctl(d.path, "users import c.csv").rc, 0);
  ExpectSound(d);
  // That is 475 bytes, five records of 95, with four users in the dictionary: A2 to A5.
  EXPECT_EQ(Slurp(d.file("USERDTY.DAT")).size(), 5u * 95);
}

// Every case shares one dictionary holding OLD. The rows around the bad one are good and would add
// NEW if they were applied, so the unchanged files show that an import is taken whole or not at
// all.
TEST(Users, BadRowsAreRefusedWithTheirLinesAndNothingChanges) {
  struct Case {
    const char* what;
    const char* row;
    const char* reason;
  };
  const std::vector<Case> cases = {
      {"id of 9", "ABCDEFGHI,Long,1", "the id \"ABCDEFGHI\" is longer than 8 characters"},
      {"blank id", "   ,Nobody,1", "the id is blank"},
      {"empty id", ",Nobody,1", "the id is blank"},
      {"control character in the id", "A\tB,Tab,1", "outside printable ASCII"},
      {"name of 31", "N31,1234567890123456789012345678901,1", "the name is 31 characters long"},
      {"level 256", "L,Level,256", "the level \"256\" is not a number from 0 to 255"},
      {"level -1", "L,Level,-1", "is not a number from 0 to 255"},
      {"level blank", "L,Level,", "is not a number"},
      {"same id twice (case)", "old,Again,1", "the id \"old\" is there twice"},
      {"two fields", "X,Y", "expected 3 fields, as the header has, found 2"},
      {"four fields", "X,Y,1,2", "expected 3 fields, as the header has, found 4"},
      {"open quote", "X,\"Y,1", "a quoted field is not closed"},
  };
  Scratch d;
  Spill(d.file("base.csv"), "id,name,level\nOLD,Old,1\n");
  ASSERT_EQ(Menuctl(d.path, "users import base.csv").rc, 0);
  const std::string dat = Slurp(d.file("USERDTY.DAT")), idx = Slurp(d.file("USERDTY.IDX"));
  for (const Case& c : cases) {
    Spill(d.file("bad.csv"), std::string("id,name,level\nNEW,New,5\nOLD,Old,1\n") + c.row + "\n");
    Result r = Menuctl(d.path, "users import bad.csv --delete-missing");
    EXPECT_EQ(r.rc, 1) << c.what;
    EXPECT_NE(r.err.find("bad.csv: line 4: "), std::string::npos) << c.what << "\n" << r.err;
    EXPECT_NE(r.err.find(c.reason), std::string::npos) << c.what << "\n" << r.err;
    EXPECT_NE(r.err.find("nothing changed"), std::string::npos) << c.what;
    // Nothing may be announced on standard output, not even the addition of NEW.
    EXPECT_EQ(r.out, "") << c.what;
  }
  EXPECT_TRUE(Slurp(d.file("USERDTY.DAT")) == dat);
  EXPECT_TRUE(Slurp(d.file("USERDTY.IDX")) == idx);
  // Without a header the first row is read as one, and it lacks the three column names.
  Spill(d.file("nohead.csv"), "OLD,Old,1\n");
  EXPECT_EQ(Menuctl(d.path, "users import nohead.csv").rc, 1);
}

// Cells a spreadsheet would run as formulas are exported with a ' in front, and the import takes
// exactly that one away: the export of the export is the same text, the files the same bytes.
TEST(Users, FormulaCellsAreExportedAsTextAndComeBack) {
  Scratch d;
  // The first four rows start with the four signs that get a ' in front. Q1 is stored as "=quoted
  // by hand", since the import takes the ' away, and Q2 as "'-twice", losing one of two. Q3 keeps
  // its ' because no such sign follows it, and in Q4 the sign is not at the start.
  Spill(d.file("a.csv"),
        "id,name,level\n"
        "=ID,=1+2,1\n"
        "+S,+SUM(1),2\n"
        "-N,-2+3,3\n"
        "@A1,@A1,4\n"
        "Q1,'=quoted by hand,5\n"
        "Q2,''-twice,6\n"
        "Q3,'plain,7\n"
        "Q4,it's =fine,8\n");
  ASSERT_EQ(Menuctl(d.path, "users import a.csv").rc, 0);
  Result ex = Menuctl(d.path, "users export");
  ASSERT_EQ(ex.rc, 0) << ex.err;
  // The order is that of the stored ids, without the added mark: plus, minus, equals, at sign,
  // then the letters.
  EXPECT_EQ(ex.out,
            "id,name,level\r\n"
            "'+S,'+SUM(1),2\r\n"
            "'-N,'-2+3,3\r\n"
            "'=ID,'=1+2,1\r\n"
            "'@A1,'@A1,4\r\n"
            "Q1,'=quoted by hand,5\r\n"
            "Q2,''-twice,6\r\n"
            "Q3,'plain,7\r\n"
            "Q4,it's =fine,8\r\n");
  const std::string dat = Slurp(d.file("USERDTY.DAT")), idx = Slurp(d.file("USERDTY.IDX"));
  Spill(d.file("back.csv"), ex.out);
  Result again = Menuctl(d.path, "users import back.csv --delete-missing");
  // If the ' stayed on an id, "'=ID" would be a new user and =ID a missing one, so
  // --delete-missing would turn the difference into additions and deletions.
  EXPECT_EQ(again.out, "0 added, 0 changed, 0 deleted, 8 unchanged\n") << again.err;
  EXPECT_TRUE(Slurp(d.file("USERDTY.DAT")) == dat);
  EXPECT_TRUE(Slurp(d.file("USERDTY.IDX")) == idx);
  EXPECT_EQ(Menuctl(d.path, "users export").out, ex.out);
  // Tab and carriage return, which no stored name shows as such, are escaped all the same.
  for (const std::string cell : {"\tx", "\rx", "'\tx", "x\t", "", "'", "''"})
    EXPECT_EQ(menuctl::CsvFormulaPlain(menuctl::CsvFormulaSafe(cell)), cell);
  // The round trip above would also hold if neither function did anything; these two lines show
  // that the ' is really put in front.
  EXPECT_EQ(menuctl::CsvFormulaSafe("\tx"), "'\tx");
  EXPECT_EQ(menuctl::CsvFormulaSafe("\rx"), "'\rx");
}

// The dictionary reached through links (a site that keeps it elsewhere): the import changes the
// files the links lead to and keeps the links; a pipe in place of either file is refused.
TEST(Users, ImportWritesThroughLinksAndRefusesOtherFiles) {
  Scratch d;
  ASSERT_EQ(mkdir(d.file("store").c_str(), 0755), 0);
  ASSERT_EQ(mkdir(d.file("dir").c_str(), 0755), 0);
  Spill(d.file("a.csv"), "id,name,level\nA,One,1\n");
  ASSERT_EQ(Menuctl(d.file("store"), "users import ../a.csv").rc, 0);
  // The target of a relative link is resolved from the folder that holds the link, hence the step
  // up from dir to store.
  for (const char* f : {"USERDTY.DAT", "USERDTY.IDX"})
    ASSERT_EQ(symlink((std::string("../store/") + f).c_str(), d.file(std::string("dir/") + f).c_str()), 0);
  Spill(d.file("b.csv"), "id,name,level\nA,One,1\nB,Two,2\nC,Three,3\n");
  // Two new users make both the data file and the index change, so both links are put to use.
  Result r = Menuctl(d.file("dir"), "users import ../b.csv");
  ASSERT_EQ(r.rc, 0) << r.err;
  struct stat st;
  for (const char* f : {"USERDTY.DAT", "USERDTY.IDX"}) {
    // lstat looks at the link itself, where stat would follow it and report the file behind it.
    ASSERT_EQ(lstat(d.file(std::string("dir/") + f).c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << f;
  }
  // Read from store directly, so the new users must have arrived in the files that the links lead
  // to.
  EXPECT_EQ(Menuctl(d.file("store"), "users export").out, "id,name,level\r\nA,One,1\r\nB,Two,2\r\nC,Three,3\r\n");
  EXPECT_EQ(Keyedtool(d.file("store"), "check USERDTY.DAT 95 USERDTY.IDX 8").rc, 0);

  const std::string idx = Slurp(d.file("store/USERDTY.IDX"));
  // One file at a time is swapped for a pipe while the other stays a link, so each is shown to be
  // checked for itself.
  for (const char* f : {"USERDTY.DAT", "USERDTY.IDX"}) {
    const std::string at = d.file(std::string("dir/") + f);
    ASSERT_EQ(rename(at.c_str(), d.file("dir/saved").c_str()), 0);
    ASSERT_EQ(mkfifo(at.c_str(), 0644), 0);
    // This list holds only A, so an import that went through would delete B and C. Waiting on the
    // pipe would be wrong too: an ordinary open for reading blocks until somebody writes.
    Result p = Menuctl(d.file("dir"), "users import ../a.csv --delete-missing");
    EXPECT_EQ(p.rc, 1) << f;
    EXPECT_NE(p.err.find(std::string(f) + " is not a regular file or a link to one; nothing changed"), std::string::npos)
        << p.err;
    // The pipe must still be there, not replaced by a regular file.
    ASSERT_EQ(lstat(at.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode)) << f;
    ASSERT_EQ(unlink(at.c_str()), 0);
    // The link goes back in place, so the next round and the last comparison find both of them.
    ASSERT_EQ(rename(d.file("dir/saved").c_str(), at.c_str()), 0);
  }
  EXPECT_TRUE(Slurp(d.file("store/USERDTY.IDX")) == idx);
}

TEST(Users, ColumnsAreReadByTheirNamesInAnyOrderAndWithAnotherDelimiter) {
  Scratch d;
  // The columns stand in another order than the export's, and their names differ in case from it.
  Spill(d.file("semi.csv"), "Level;ID;Name\n10;jsmith;\"Smith; Jo\"\n3;ann;Ann\n");
  Result r = Menuctl(d.path, "users import semi.csv");
  EXPECT_EQ(r.rc, 1) << "a comma file is one column here";
  r = Menuctl(d.path, "users import semi.csv --delimiter ';'");
  ASSERT_EQ(r.rc, 0) << r.err;
  // The quotes follow the chosen delimiter: "Smith; Jo" needs them here because of its semicolon.
  EXPECT_EQ(Menuctl(d.path, "users export --delimiter ';'").out,
            "id;name;level\r\nANN;Ann;3\r\nJSMITH;\"Smith; Jo\";10\r\n");
  // Columns of other names are refused by name, or skipped when told.
  Spill(d.file("extra.csv"), "name,dept,id,level,room\nAnn,HR,ann,4,12\n");
  r = Menuctl(d.path, "users import extra.csv");
  EXPECT_EQ(r.rc, 1);
  EXPECT_NE(r.err.find("line 1: unknown columns \"dept\", \"room\""), std::string::npos) << r.err;
  r = Menuctl(d.path, "users import extra.csv --ignore-columns");
  EXPECT_EQ(r.rc, 0) << r.err;
  // ANN was at level 3 from the list above. JSMITH is not in this list but is not deleted, as
  // --delete-missing was not given, and the counts leave such users out.
  EXPECT_EQ(r.out, "changed ANN, level 3 -> 4\n0 added, 1 changed, 0 deleted, 0 unchanged\n");
  // A header without one of the three columns, or with one twice, is refused.
  for (const char* head : {"id,name\n", "id,name,level,ID\n"}) {
    Spill(d.file("h.csv"), head);
    r = Menuctl(d.path, "users import h.csv --ignore-columns");
    EXPECT_EQ(r.rc, 1) << head;
    EXPECT_NE(r.err.find("line 1: "), std::string::npos) << r.err;
  }
  // A delimiter of two characters is a mistake in the command line, so the exit code is 2.
  EXPECT_EQ(Menuctl(d.path, "users export --delimiter ';;'").rc, 2);
}

// The commands on one user, each with what it prints and leaves; a dictionary of two to start.
TEST(Users, OneUserAtATime) {
  struct Case {
    const char* args;
    int rc;
    const char* out;    // standard output, whole
    const char* err;    // part of standard error
    const char* after;  // users list afterwards
  };
  // The starting list, which is also what a refused command or a dry run has to leave.
  const char* kTwo = "ID       LEVEL  NAME\nANN          3  Ann\nBOB         20  Bob\n";
  // Exit code 1 means that the dictionary stands against the command, such as an id that exists
  // already or is not there; 2 means that the command line is wrong whatever the dictionary holds.
  // Setting BOB's name together with the level it has already reports the name alone.
  const std::vector<Case> cases = {
      {"add jo --name 'Jo Smith' --level 10", 0, "added JO, Jo Smith, level 10\n", "",
       "ID       LEVEL  NAME\nANN          3  Ann\nBOB         20  Bob\nJO          10  Jo Smith\n"},
      {"add jo --name Jo --level 10 --dry-run", 0, "would add JO, Jo, level 10\n", "", kTwo},
      {"add Ann --name Again --level 1", 1, "", "the user ANN exists already", kTwo},
      {"add toolongid --name X --level 1", 2, "", "longer than 8 characters", kTwo},
      {"add x --name X --level 256", 2, "", "not a number from 0 to 255", kTwo},
      {"add x --name 1234567890123456789012345678901 --level 1", 2, "", "at most 30 fit", kTwo},
      {"add x --level 1", 2, "", "--name", kTwo},
      {"set bob --level 21", 0, "changed BOB, level 20 -> 21\n", "",
       "ID       LEVEL  NAME\nANN          3  Ann\nBOB         21  Bob\n"},
      {"set bob --name Robert --level 20", 0, "changed BOB, name Bob -> Robert\n", "",
       "ID       LEVEL  NAME\nANN          3  Ann\nBOB         20  Robert\n"},
      {"set bob --level 20", 0, "BOB unchanged\n", "", kTwo},
      {"set bob --level 1 --dry-run", 0, "would change BOB, level 20 -> 1\n", "", kTwo},
      {"set bob", 2, "", "give --name, --level or both", kTwo},
      {"set nobody --level 1", 1, "", "there is no user NOBODY", kTwo},
      {"delete ann", 0, "deleted ANN\n", "", "ID       LEVEL  NAME\nBOB         20  Bob\n"},
      {"delete ann --dry-run", 0, "would delete ANN\n", "", kTwo},
      {"delete nobody", 1, "", "there is no user NOBODY", kTwo},
      {"show bob", 0, "ID       LEVEL  NAME\nBOB         20  Bob\n", "", kTwo},
      {"show nobody", 1, "", "there is no user NOBODY", kTwo},
  };
  for (const Case& c : cases) {
    // A new dictionary for each case, so that neither the order of the cases nor an earlier
    // deletion matters.
    Scratch d;
    Spill(d.file("two.csv"), "id,name,level\nann,Ann,3\nbob,Bob,20\n");
    ASSERT_EQ(Menuctl(d.path, "users import two.csv").rc, 0);
    Result r = Menuctl(d.path, std::string("users ") + c.args);
    EXPECT_EQ(r.rc, c.rc) << c.args << "\n" << r.err;
    EXPECT_EQ(r.out, c.out) << c.args;
    // An empty text is found in any string, so for the cases that succeed this does not test
    // standard error.
    EXPECT_NE(r.err.find(c.err), std::string::npos) << c.args << "\n" << r.err;
    EXPECT_EQ(Menuctl(d.path, "users list").out, c.after) << c.args;
    ExpectSound(d);
  }
  // The first add makes the dictionary; --dir names it from elsewhere.
  Scratch d;
  ASSERT_EQ(mkdir(d.file("dict").c_str(), 0755), 0);
  EXPECT_EQ(Menuctl(d.path, "users add a --name A --level 1 --dir dict").rc, 0);
  EXPECT_EQ(Menuctl(d.path, "users list --dir dict").out, "ID       LEVEL  NAME\nA            1  A\n");
  // The dictionary was made in dict and not in the folder above it.
  EXPECT_EQ(Menuctl(d.path, "users list").rc, 1) << "no dictionary here";
}

TEST(Users, JsonDocuments) {
  Scratch d;
  // The name holds quotes, a backslash and a letter beyond ASCII, three things that JSON output
  // has to escape or encode properly.
  Spill(d.file("u.csv"), "id,name,level\nann,\"Ann \"\"A\"\" \\ \xC3\xA9\",3\nbob,Bob,20\n");
  ASSERT_EQ(Menuctl(d.path, "users import u.csv").rc, 0);
  // This is the text that Python prints, which writes the accented letter as an escape; menuctl
  // may write it in another way as long as it reads back the same.
  const std::string all =
      "{\"users\": [{\"id\": \"ANN\", \"level\": 3, \"locked\": false, \"name\": \"Ann \\\"A\\\" \\\\ \\u00e9\"}, "
      "{\"id\": \"BOB\", \"level\": 20, \"locked\": false, \"name\": \"Bob\"}]}\n";
  for (const char* cmd : {"users list --json", "users export --json"}) {
    Result r = Menuctl(d.path, cmd);
    EXPECT_EQ(r.rc, 0) << cmd;
    EXPECT_EQ(JsonQuery(d, r.out), all) << cmd << "\n" << r.out;
  }
  // One user is the bare object, without the "users" list around it.
  EXPECT_EQ(JsonQuery(d, Menuctl(d.path, "users show bob --json").out),
            "{\"id\": \"BOB\", \"level\": 20, \"locked\": false, \"name\": \"Bob\"}\n");
  Spill(d.file("none.csv"), "id,name,level\n");
  ASSERT_EQ(Menuctl(d.path, "users import none.csv --delete-missing").rc, 0);
  // An empty dictionary gives an empty list; the key does not go missing.
  EXPECT_EQ(JsonQuery(d, Menuctl(d.path, "users list --json").out), "{\"users\": []}\n");
}

// A staff list of several pieces (the reader takes one at a time) reads the same from a file and
// from a pipe (held whole): the same faults on the same lines, the same dictionary, and a second
// reading of the file that changes nothing.
TEST(Users, AListOfManyPiecesFromAFileOrAPipe) {
  const int kRows = 100000;
  std::string csv = "id,name,level\n";
  for (int i = 0; i < kRows; ++i) {
    char row[64];
    // Every 997th row has a quoted name with a comma, and odd rows end in CR LF, so quotes and
    // two-byte line ends are spread over the whole text. The five digits keep the ids at one width
    // and in rising order.
    std::snprintf(row, sizeof row, i % 997 ? "u%05d,Staff %d,%d%s" : "u%05d,\"Staff, %d\",%d%s", i, i, i % 256,
                  i % 2 ? "\r\n" : "\n");
    csv += row;
  }
  // With more than two pieces, some rows must fall near or across the borders between them. Should
  // the piece grow, this stops the test before it passes without testing that.
  ASSERT_GT(csv.size(), 2 * menuctl::kCsvPiece);
  std::string bad = csv;
  bad.replace(bad.find("u90001,"), 7, "u90000,");
  bad += "u00007,Late,999\n";
  Scratch d;
  Spill(d.file("bad.csv"), bad);
  const std::string menuctl = std::string(MENU_BIN_DIR) + "/menuctl/menuctl";
  Result file = Menuctl(d.path, "users import bad.csv");
  // The program text carries the pipe: Exec puts the arguments and the redirections after it, so
  // they belong to menuctl, and the exit code is menuctl's as well.
  Result pipe = Exec(d.path, "cat bad.csv | " + menuctl, "users import /dev/stdin");
  EXPECT_EQ(file.rc, 1);
  EXPECT_EQ(file.err,
            "menuctl: bad.csv: line 90003: the id \"u90000\" is there twice\n"
            "menuctl: bad.csv: line 100002: the level \"999\" is not a number from 0 to 255\n"
            "menuctl: bad.csv: line 100002: the id \"u00007\" is there twice\n"
            "menuctl: 3 bad rows; nothing changed\n");
  std::string fromPipe = pipe.err;
  // The messages name the file as it was given, so the pipe's name is exchanged for the other
  // before the two are compared. Its length is 10.
  for (size_t at; (at = fromPipe.find("/dev/stdin")) != std::string::npos;) fromPipe.replace(at, 10, "bad.csv");
  EXPECT_EQ(fromPipe, file.err);

  // A second directory, so that both imports start with no dictionary and their files can be
  // compared byte for byte.
  Scratch e;
  Spill(d.file("staff.csv"), csv);
  Spill(e.file("staff.csv"), csv);
  file = Menuctl(d.path, "users import staff.csv");
  pipe = Exec(e.path, "cat staff.csv | " + menuctl, "users import /dev/stdin");
  ASSERT_EQ(file.rc, 0) << file.err;
  EXPECT_EQ(pipe.rc, 0) << pipe.err;
  EXPECT_EQ(file.out, pipe.out);
  // The level is 997 modulo 256, which is 229. The comma in the name shows that the quoted field
  // was read as one.
  EXPECT_NE(file.out.find("added U00997, Staff, 997, level 229\n"), std::string::npos);
  EXPECT_NE(file.out.find("\n100000 added, 0 changed, 0 deleted, 0 unchanged\n"), std::string::npos);
  EXPECT_TRUE(Slurp(d.file("USERDTY.DAT")) == Slurp(e.file("USERDTY.DAT")));
  EXPECT_TRUE(Slurp(d.file("USERDTY.IDX")) == Slurp(e.file("USERDTY.IDX")));
  ExpectSound(d);
  EXPECT_EQ(Menuctl(d.path, "users import staff.csv").out, "0 added, 0 changed, 0 deleted, 100000 unchanged\n");
}

// An index whose keys are out of order (damaged) is read as a whole before the list is matched
// against it, so that each user is still found by its key.
TEST(Users, AnIndexOutOfOrderStillFindsEachUser) {
  Scratch d;
  Spill(d.file("a.csv"), "id,name,level\nA,Ann,1\nB,Bob,2\n");
  ASSERT_EQ(Menuctl(d.path, "users import a.csv").rc, 0);
  // The root (page 1, a leaf) holds A then B: 345-byte pages, entries of 17 bytes after 5.
  std::string idx = Slurp(d.file("USERDTY.IDX"));
  // Two pages of 345 bytes. The offsets below rely on this layout, so the test stops here if it is
  // not so.
  ASSERT_EQ(idx.size(), 690u);
  // The entries start at bytes 350 and 367. Both are copied before either is written, since the
  // first write covers the old A.
  const std::string first = idx.substr(345 + 5, 17), second = idx.substr(345 + 5 + 17, 17);
  idx.replace(345 + 5, 17, second);
  idx.replace(345 + 5 + 17, 17, first);
  Spill(d.file("USERDTY.IDX"), idx);
  Spill(d.file("b.csv"), "id,name,level\nA,Ann,5\nB,Bob,2\n");
  Result r = Menuctl(d.path, "users import b.csv --delete-missing");
  EXPECT_EQ(r.rc, 0) << r.err;
  // A user who was not found by key would count as new, and the stored one as missing and deleted.
  // One change and one unchanged user show that both were matched.
  EXPECT_EQ(r.out, "changed A, level 1 -> 5\n0 added, 1 changed, 0 deleted, 1 unchanged\n");
}

// Exit code 1 covers what is missing, be it the dictionary, its folder, the list or the index; the
// damaged file at the end gives 3 instead.
TEST(Users, MissingFilesAndDirectories) {
  Scratch d;
  EXPECT_EQ(Menuctl(d.path, "users export").rc, 1);
  EXPECT_EQ(Menuctl(d.path, "users export /nonexistent").rc, 1);
  EXPECT_EQ(Menuctl(d.path, "users import none.csv").rc, 1);
  Spill(d.file("a.csv"), "id,name,level\nA,A,1\n");
  // A dry run into an empty directory creates nothing.
  EXPECT_EQ(Menuctl(d.path, "users import a.csv --dry-run").rc, 0);
  EXPECT_NE(access(d.file("USERDTY.DAT").c_str(), F_OK), 0);
  // A data file without its index is left for usermaint to rebuild.
  ASSERT_EQ(Menuctl(d.path, "users import a.csv").rc, 0);
  // Just the index is removed; the import must then refuse and neither build a new one nor start
  // over.
  unlink(d.file("USERDTY.IDX").c_str());
  Result r = Menuctl(d.path, "users import a.csv");
  EXPECT_EQ(r.rc, 1);
  EXPECT_NE(r.err.find("USERDTY.IDX is missing"), std::string::npos) << r.err;
  // A damaged data file is the keyed layer's fatal error.
  Spill(d.file("USERDTY.IDX"), std::string(345, '\x7f'));
  EXPECT_EQ(Menuctl(d.path, "users export").rc, 3);
}

}  // namespace

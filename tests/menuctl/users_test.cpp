// users export and import against real dictionaries: adds, changes and deletes as the file says,
// nothing the second time, nothing at all on a dry run or a bad row, both files sound after.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "menuctl/menuctl.h"
#include "tests/menuctl/run.h"

namespace {

using namespace ctltest;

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
  staff.replace(staff.find("dup\xC3\xA9"), 5, "dup");
  Spill(d.file("staff.csv"), staff);
  first = Menuctl(d.path, "users import staff.csv");
  ASSERT_EQ(first.rc, 0) << first.err;
  EXPECT_NE(first.out.find("added JSMITH, Jo Smith, level 10"), std::string::npos) << first.out;
  EXPECT_NE(first.out.find("4 added, 0 changed, 0 deleted, 0 unchanged"), std::string::npos) << first.out;
  ExpectSound(d);
  Result ex = Menuctl(d.path, "users export");
  ASSERT_EQ(ex.rc, 0) << ex.err;
  EXPECT_EQ(ex.out,
            "id,name,level\r\n"
            "BOSS,\"Boss, Mary \"\"The\"\"\",255\r\n"
            "DUP,Ren\xC3\xA9 \xC3\x87,7\r\n"
            "JSMITH,Jo Smith,10\r\n"
            "ZED,\"  Zed Nought\",0\r\n");
  const std::string dat = Slurp(d.file("USERDTY.DAT")), idx = Slurp(d.file("USERDTY.IDX"));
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
  Spill(d.file("b.csv"), "id,name,level\na2,Two,20\nA3,Tre,3\nA4,Four,4\n");
  const std::string dat = Slurp(d.file("USERDTY.DAT")), idx = Slurp(d.file("USERDTY.IDX"));
  const std::string expected =
      "changed A2, level 2 -> 20\nchanged A3, name Three -> Tre\nadded A4, Four, level 4\ndeleted A1\n"
      "1 added, 2 changed, 1 deleted, 0 unchanged";
  Result dry = Menuctl(d.path, "users import b.csv --dry-run --delete-missing");
  EXPECT_EQ(dry.rc, 0) << dry.err;
  EXPECT_EQ(dry.out, expected + " (dry run: nothing changed)\n");
  EXPECT_TRUE(Slurp(d.file("USERDTY.DAT")) == dat);
  EXPECT_TRUE(Slurp(d.file("USERDTY.IDX")) == idx);
  // Without --delete-missing A1 stays.
  Result keep = Menuctl(d.path, "users import b.csv --dry-run");
  EXPECT_NE(keep.out.find("1 added, 2 changed, 0 deleted, 0 unchanged"), std::string::npos) << keep.out;
  Result real = Menuctl(d.path, "users import b.csv . --delete-missing");
  EXPECT_EQ(real.rc, 0) << real.err;
  EXPECT_EQ(real.out, expected + "\n");
  ExpectSound(d);
  EXPECT_EQ(Menuctl(d.path, "users export").out, "id,name,level\r\nA2,Two,20\r\nA3,Tre,3\r\nA4,Four,4\r\n");
  // The freed record is taken again by the next add.
  Spill(d.file("c.csv"), "id,name,level\nA5,Five,5\n");
  ASSERT_EQ(Menuctl(d.path, "users import c.csv").rc, 0);
  ExpectSound(d);
  EXPECT_EQ(Slurp(d.file("USERDTY.DAT")).size(), 5u * 95);
}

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
      {"two fields", "X,Y", "expected 3 fields"},
      {"four fields", "X,Y,1,2", "expected 3 fields"},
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
    EXPECT_EQ(r.out, "") << c.what;
  }
  EXPECT_TRUE(Slurp(d.file("USERDTY.DAT")) == dat);
  EXPECT_TRUE(Slurp(d.file("USERDTY.IDX")) == idx);
  Spill(d.file("nohead.csv"), "OLD,Old,1\n");
  EXPECT_EQ(Menuctl(d.path, "users import nohead.csv").rc, 1);
}

// Cells a spreadsheet would run as formulas are exported with a ' in front, and the import takes
// exactly that one away: the export of the export is the same text, the files the same bytes.
TEST(Users, FormulaCellsAreExportedAsTextAndComeBack) {
  Scratch d;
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
  EXPECT_EQ(again.out, "0 added, 0 changed, 0 deleted, 8 unchanged\n") << again.err;
  EXPECT_TRUE(Slurp(d.file("USERDTY.DAT")) == dat);
  EXPECT_TRUE(Slurp(d.file("USERDTY.IDX")) == idx);
  EXPECT_EQ(Menuctl(d.path, "users export").out, ex.out);
  // Tab and carriage return, which no stored name shows as such, are escaped all the same.
  for (const std::string cell : {"\tx", "\rx", "'\tx", "x\t", "", "'", "''"})
    EXPECT_EQ(menuctl::CsvFormulaPlain(menuctl::CsvFormulaSafe(cell)), cell);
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
  for (const char* f : {"USERDTY.DAT", "USERDTY.IDX"})
    ASSERT_EQ(symlink((std::string("../store/") + f).c_str(), d.file(std::string("dir/") + f).c_str()), 0);
  Spill(d.file("b.csv"), "id,name,level\nA,One,1\nB,Two,2\nC,Three,3\n");
  Result r = Menuctl(d.file("dir"), "users import ../b.csv");
  ASSERT_EQ(r.rc, 0) << r.err;
  struct stat st;
  for (const char* f : {"USERDTY.DAT", "USERDTY.IDX"}) {
    ASSERT_EQ(lstat(d.file(std::string("dir/") + f).c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << f;
  }
  EXPECT_EQ(Menuctl(d.file("store"), "users export").out, "id,name,level\r\nA,One,1\r\nB,Two,2\r\nC,Three,3\r\n");
  EXPECT_EQ(Keyedtool(d.file("store"), "check USERDTY.DAT 95 USERDTY.IDX 8").rc, 0);

  const std::string idx = Slurp(d.file("store/USERDTY.IDX"));
  for (const char* f : {"USERDTY.DAT", "USERDTY.IDX"}) {
    const std::string at = d.file(std::string("dir/") + f);
    ASSERT_EQ(rename(at.c_str(), d.file("dir/saved").c_str()), 0);
    ASSERT_EQ(mkfifo(at.c_str(), 0644), 0);
    Result p = Menuctl(d.file("dir"), "users import ../a.csv --delete-missing");
    EXPECT_EQ(p.rc, 1) << f;
    EXPECT_NE(p.err.find(std::string(f) + " is not a regular file or a link to one; nothing changed"), std::string::npos)
        << p.err;
    ASSERT_EQ(lstat(at.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode)) << f;
    ASSERT_EQ(unlink(at.c_str()), 0);
    ASSERT_EQ(rename(d.file("dir/saved").c_str(), at.c_str()), 0);
  }
  EXPECT_TRUE(Slurp(d.file("store/USERDTY.IDX")) == idx);
}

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
  unlink(d.file("USERDTY.IDX").c_str());
  Result r = Menuctl(d.path, "users import a.csv");
  EXPECT_EQ(r.rc, 1);
  EXPECT_NE(r.err.find("USERDTY.IDX is missing"), std::string::npos) << r.err;
  // A damaged data file is the keyed layer's fatal error.
  Spill(d.file("USERDTY.IDX"), std::string(345, '\x7f'));
  EXPECT_EQ(Menuctl(d.path, "users export").rc, 3);
}

}  // namespace

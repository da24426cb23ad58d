// The users commands' grammar as an administrator meets it: the directory given either way, each
// mistake refused in one line that names it, the results of the changing commands as JSON read
// back by another parser, a list written with another delimiter, and locked ids as menuctl
// shows them; also the staff list and the menu's text read through the failure seam.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "menuctl/menuctl.h"
#include "os/os.h"
#include "tests/common/completion.h"
#include "tests/menuctl/run.h"

namespace {

using namespace ctltest;

// A dictionary of ANN (3) and BOB (20) in the folder "dict" of a scratch directory.
struct TwoUsers {
  // The directory is made before the constructor's body runs, so the body can write into it, and
  // it is removed together with the fixture. Two TwoUsers therefore share no files.
  Scratch s;
  TwoUsers() {
    mkdir(s.file("dict").c_str(), 0755);
    Spill(s.file("two.csv"), "id,name,level\nann,Ann,3\nbob,Bob,20\n");
    // The ids are given in small letters and stored as ANN and BOB, which is how the tests below
    // expect them back. ASSERT cannot be used in a constructor, so a failed import is reported
    // here and the test still goes on.
    EXPECT_EQ(Menuctl(s.path, "users import two.csv dict").rc, 0);
  }
};

// The nine commands run in three forms each on one dictionary, so no case may leave ANN or BOB
// altered: add, set and delete are dry runs, the import repeats the starting list, and the lock is
// taken off again by the case after it. A case that really changed a user would break the ones
// that follow.
TEST(UsersCli, EveryUsersCommandTakesTheDirectoryEitherWay) {
  struct Case {
    const char* command;  // with DIR where the folder goes
    const char* out;      // the start of what it prints
  };
  const std::vector<Case> cases = {
      {"users export DIR", "id,name,level\r\nANN,Ann,3\r\n"},
      {"users list DIR", "ID       LEVEL  NAME\nANN "},
      {"users show bob DIR", "ID       LEVEL  NAME\nBOB "},
      {"users import two.csv DIR", "0 added, 0 changed, 0 deleted, 2 unchanged\n"},
      {"users add cy DIR --name Cy --level 1 --dry-run", "would add CY, Cy, level 1\n"},
      {"users set bob DIR --level 1 --dry-run", "would change BOB, level 20 -> 1\n"},
      {"users delete bob DIR --dry-run", "would delete BOB\n"},
      {"users lock bob DIR", "locked BOB\n"},
      {"users unlock bob DIR", "unlocked BOB\n"},
  };
  TwoUsers t;
  for (const Case& c : cases)
    for (const char* form : {"dict", "--dir dict", "dict --dir dict"}) {
      std::string cmd = c.command;
      // For "users show bob DIR" this gives "users show bob dict", "users show bob --dir dict" and
      // "users show bob dict --dir dict"; the last names one folder in both ways and is accepted.
      // A command in the table must hold DIR, since replace throws when find returns npos.
      cmd.replace(cmd.find("DIR"), 3, form);
      // A lock given the second time over is the same lock; unlock answers either way.
      Result r = Menuctl(t.s.path, cmd);
      EXPECT_EQ(r.rc, 0) << cmd << "\n" << r.err;
      // The first form has already removed the lock when the other two run, so for those the exit
      // code is checked and the text is not.
      if (std::string(c.command).rfind("users unlock", 0) == 0 && std::string(form) != "dict") continue;
      // The output is cut to the length of the expected start. An output shorter than that is
      // compared whole, so it fails here instead of throwing.
      EXPECT_EQ(r.out.substr(0, std::string(c.out).size()), c.out) << cmd;
    }
  // Unlike the third form above, the two names differ here, and that is a mistake in the command
  // line, with exit code 2.
  Result twice = Menuctl(t.s.path, "users list dict --dir other");
  EXPECT_EQ(twice.rc, 2);
  EXPECT_EQ(twice.err, "menuctl: the directory is given twice, as dict and as --dir other (see menuctl --help)\n");
}

// Standard error is compared whole, so a second line or a changed usage text fails the case. The
// cases share one dictionary, since a refused command has to leave it as it was.
TEST(UsersCli, EachMistakeIsOneLineThatNamesIt) {
  struct Case {
    const char* args;
    const char* err;  // the whole of standard error
  };
  // The arguments pass through a shell, so '' arrives as an empty level and ' 7' as one with a
  // leading space. The level cases are spellings that a lenient number parser could take: empty,
  // hexadecimal, a leading space, an exponent. 2099-02-30 has the right shape but is no real day,
  // while 2001-02-03 is a real day that has passed. MAIN.MDF is not made here, yet the level is
  // what the message is about.
  const std::vector<Case> cases = {
      {"users frob",
       "menuctl: users: unknown command \"frob\"; the commands are export, import, add, set, delete, show, lock, "
       "unlock, list (see menuctl --help)\n"},
      {"frob", "menuctl: unknown command \"frob\"; the commands are menu, users, sessions, logout, recordings (see menuctl --help)\n"},
      {"users", "menuctl: users: a command is needed: export, import, add, set, delete, show, lock, unlock, list "
                "(see menuctl --help)\n"},
      {"users list --frob",
       "menuctl: users list: unknown option --frob; usage: menuctl users list [DIR|--dir DIR] [--json] (see menuctl --help)\n"},
      {"users list dict extra",
       "menuctl: users list: \"extra\" was not expected; usage: menuctl users list [DIR|--dir DIR] [--json] (see menuctl --help)\n"},
      {"users add cy --name Cy --level",
       "menuctl: users add: --level needs a value; usage: menuctl users add ID [DIR|--dir DIR] --name NAME --level N "
       "[--dry-run] [--json] (see menuctl --help)\n"},
      {"users add --name Cy --level 1",
       "menuctl: users add: ID is missing; usage: menuctl users add ID [DIR|--dir DIR] --name NAME --level N [--dry-run] "
       "[--json] (see menuctl --help)\n"},
      {"users add cy --name Cy --level '' --dir dict", "menuctl: --level: the level \"\" is not a number from 0 to 255 (see menuctl --help)\n"},
      {"users add cy --name Cy --level 0x1F --dir dict",
       "menuctl: --level: the level \"0x1F\" is not a number from 0 to 255 (see menuctl --help)\n"},
      {"users set bob --level ' 7' --dir dict", "menuctl: --level: the level \" 7\" is not a number from 0 to 255 (see menuctl --help)\n"},
      {"users set bob --level 1e2 --dir dict", "menuctl: --level: the level \"1e2\" is not a number from 0 to 255 (see menuctl --help)\n"},
      {"menu check MAIN.MDF --level 0x1F",
       "menuctl: menu check --level: the level \"0x1F\" is not a number from 0 to 255 (see menuctl --help)\n"},
      {"users lock bob --dir dict --until 2001-02-03",
       "menuctl: --until 2001-02-03 is past: the lock would end before it began; nothing changed (see menuctl --help)\n"},
      {"users lock bob --dir dict --until 2099-02-30",
       "menuctl: --until \"2099-02-30\" is not a date YYYY-MM-DD or a time YYYY-MM-DD HH:MM (see menuctl --help)\n"},
      {"users lock bob --dir dict --until tomorrow",
       "menuctl: --until \"tomorrow\" is not a date YYYY-MM-DD or a time YYYY-MM-DD HH:MM (see menuctl --help)\n"},
  };
  TwoUsers t;
  // Both files are kept as they stand before the first case, and the comparison after the loop
  // then covers all the cases at once.
  const std::string dat = Slurp(t.s.file("dict/USERDTY.DAT")), idx = Slurp(t.s.file("dict/USERDTY.IDX"));
  for (const Case& c : cases) {
    Result r = Menuctl(t.s.path, c.args);
    EXPECT_EQ(r.rc, 2) << c.args;
    EXPECT_EQ(r.err, c.err) << c.args;
    EXPECT_EQ(r.out, "") << c.args;
  }
  EXPECT_TRUE(Slurp(t.s.file("dict/USERDTY.DAT")) == dat);
  EXPECT_TRUE(Slurp(t.s.file("dict/USERDTY.IDX")) == idx);
  // access returns 0 for a file that exists, so this says that the refused lock commands did not
  // start a lock list.
  EXPECT_NE(access(t.s.file("dict/USERDTY.LCK").c_str(), F_OK), 0);
}

// A list written with semicolons, read with the default comma: one line about the header and
// the option that reads it, no list of bad rows.
TEST(UsersCli, AWrongDelimiterIsSaidOnceWithTheOptionThatReadsIt) {
  TwoUsers t;
  Spill(t.s.file("semi.csv"), "id;name;level\ncy;Cy;1\ndee;Dee;2\n");
  Result r = Menuctl(t.s.path, "users import semi.csv dict");
  // Exit code 1 tells of a fault in the list that was read; the command line itself was in order,
  // which is what 2 is kept for in these tests.
  EXPECT_EQ(r.rc, 1);
  EXPECT_EQ(r.err,
            "menuctl: semi.csv: line 1: the header does not hold the columns id, name and level (it holds ';': "
            "--delimiter ';' reads it)\n"
            "menuctl: semi.csv: no row is read without the header; nothing changed\n");
  Spill(t.s.file("other.csv"), "user,fullname,clearance\n");
  r = Menuctl(t.s.path, "users import other.csv dict");
  // This header has no semicolon to point at, so the hint about --delimiter must be absent.
  // Comparing the first line up to its end shows that nothing follows the word "level".
  EXPECT_EQ(r.err.substr(0, r.err.find('\n')),
            "menuctl: other.csv: line 1: the header does not hold the columns id, name and level");
  // The quotes matter: a bare semicolon would end the command in the shell that Exec starts.
  EXPECT_EQ(Menuctl(t.s.path, "users import semi.csv dict --delimiter ';'").rc, 0);
}

TEST(UsersCli, TheChangingCommandsReportAsJson) {
  struct Case {
    const char* args;
    int rc;
    const char* doc;  // canonical JSON as read back
  };
  // The fields of a report with nothing in it, joined into the expected document below for the one
  // case whose doc is left empty.
  const char* kNone = "\"added\": [], \"changed\": [], \"deleted\": [], ";
  // A refusal still prints a document on standard output, with exit code 1. Its entry carries the
  // id for a command on one user and the line for an import. A changed user is reported with old
  // and new values of both fields, even the one that stayed: renaming BOB gives level 20 and
  // old_level 20.
  const std::vector<Case> cases = {
      {"users add cy --name Cy --level 7", 0,
       "{\"added\": [{\"id\": \"CY\", \"level\": 7, \"name\": \"Cy\"}], \"changed\": [], \"deleted\": [], "
       "\"dry_run\": false, \"refused\": [], \"unchanged\": 0}\n"},
      {"users add ann --name Ann --level 3", 1,
       "{\"added\": [], \"changed\": [], \"deleted\": [], \"dry_run\": false, \"refused\": [{\"id\": \"ANN\", "
       "\"reason\": \"the user ANN exists already; nothing changed\"}], \"unchanged\": 0}\n"},
      {"users set bob --name Robert --dry-run", 0,
       "{\"added\": [], \"changed\": [{\"id\": \"BOB\", \"level\": 20, \"name\": \"Robert\", \"old_level\": 20, "
       "\"old_name\": \"Bob\"}], \"deleted\": [], \"dry_run\": true, \"refused\": [], \"unchanged\": 0}\n"},
      {"users set bob --level 20", 0, ""},
      {"users delete ann", 0,
       "{\"added\": [], \"changed\": [], \"deleted\": [{\"id\": \"ANN\"}], \"dry_run\": false, \"refused\": [], "
       "\"unchanged\": 0}\n"},
      {"users import next.csv --delete-missing", 0,
       "{\"added\": [{\"id\": \"DEE\", \"level\": 4, \"name\": \"D \\\"e\\\"\"}], \"changed\": [{\"id\": \"BOB\", "
       "\"level\": 21, \"name\": \"Bob\", \"old_level\": 20, \"old_name\": \"Bob\"}], \"deleted\": [{\"id\": "
       "\"ANN\"}], \"dry_run\": false, \"refused\": [], \"unchanged\": 0}\n"},
      {"users import bad.csv", 1,
       "{\"added\": [], \"changed\": [], \"deleted\": [], \"dry_run\": false, \"refused\": [{\"line\": 3, "
       "\"reason\": \"bad.csv: line 3: the level \\\"300\\\" is not a number from 0 to 255\"}], \"unchanged\": 0}\n"},
  };
  for (const Case& c : cases) {
    // Several cases really add or delete users, so each one starts from its own fresh dictionary.
    TwoUsers t;
    // The lists lie inside the dictionary's folder because menuctl is run from there, which lets
    // the cases go without a directory argument. ANN is missing from this one and is therefore
    // deleted by --delete-missing.
    Spill(t.s.file("dict/next.csv"), "id,name,level\nbob,Bob,21\ndee,\"D \"\"e\"\"\",4\n");
    Spill(t.s.file("dict/bad.csv"), "id,name,level\nbob,Bob,21\ndee,Dee,300\n");
    Result r = Menuctl(t.s.file("dict"), std::string(c.args) + " --json");
    EXPECT_EQ(r.rc, c.rc) << c.args << "\n" << r.err;
    std::string doc = c.doc;
    // BOB is at level 20 already, so setting it to 20 counts as one unchanged user.
    if (doc.empty())
      doc = std::string("{") + kNone + "\"dry_run\": false, \"refused\": [], \"unchanged\": 1}\n";
    // If Python cannot load the output, JsonQuery returns its error text, which equals none of the
    // documents, so broken JSON fails here as well.
    EXPECT_EQ(JsonQuery(t.s, r.out), doc) << c.args << "\n" << r.out;
  }
}

// The steps build on each other: each works on the dictionary and the lock list left by the one
// before, so their order cannot be changed freely.
TEST(UsersCli, LocksAreListedShownAndEndWithTheirUser) {
  TwoUsers t;
  Result r = Menuctl(t.s.path, "users lock ann --dir dict --until '2099-01-02 03:04' --reason 'on leave'");
  ASSERT_EQ(r.rc, 0) << r.err;
  EXPECT_EQ(r.out, "locked ANN until 2099-01-02 03:04: on leave\n");
  EXPECT_EQ(Menuctl(t.s.path, "users list dict").out,
            "ID       LEVEL  NAME\nANN          3  Ann                             locked until 2099-01-02 03:04: "
            "on leave\nBOB         20  Bob\n");
  EXPECT_EQ(JsonQuery(t.s, Menuctl(t.s.path, "users show ann dict --json").out),
            "{\"id\": \"ANN\", \"level\": 3, \"locked\": true, \"name\": \"Ann\", \"reason\": \"on leave\", "
            "\"until\": \"2099-01-02 03:04\"}\n");
  // The users come in key order, so the first value is ANN's and the second BOB's.
  EXPECT_EQ(JsonQuery(t.s, Menuctl(t.s.path, "users list dict --json").out, "[u['locked'] for u in d['users']]"),
            "[true, false]\n");
  // The dictionary's own files are as they were: the lock lives beside them.
  const std::string lck = Slurp(t.s.file("dict/USERDTY.LCK"));
  EXPECT_EQ(lck.substr(0, 4), "ANN\t");
  // The ten characters are the tab, the eight of "on leave" and the line end. The end of the lock,
  // which stands between id and reason, is not compared.
  EXPECT_EQ(lck.substr(lck.size() - 10), "\ton leave\n");
  EXPECT_EQ(Menuctl(t.s.path, "users lock nobody dict").err, "menuctl: there is no user NOBODY\n");
  // A lock whose time is past no longer shows, and goes at the next change of the list.
  Spill(t.s.file("dict/USERDTY.LCK"), "ANN\t1000000000\told\n");
  EXPECT_EQ(Menuctl(t.s.path, "users show ann dict").out, "ID       LEVEL  NAME\nANN          3  Ann\n");
  ASSERT_EQ(Menuctl(t.s.path, "users lock bob dict").rc, 0);
  // ANN's expired line is gone after BOB's lock is written. A lock without an end has "-" in the
  // second field, and one without a reason leaves the third empty.
  EXPECT_EQ(Slurp(t.s.file("dict/USERDTY.LCK")), "BOB\t-\t\n");
  // Deleting a user ends its lock: the id added again logs in freely.
  ASSERT_EQ(Menuctl(t.s.path, "users delete bob dict").rc, 0);
  // With the last lock gone the file itself is removed; it is not left behind empty.
  EXPECT_NE(access(t.s.file("dict/USERDTY.LCK").c_str(), F_OK), 0);
  // The lock list has to exist again before the import, or the check after it would prove nothing.
  // The import then deletes ANN by the other route, as a user missing from the list.
  ASSERT_EQ(Menuctl(t.s.path, "users lock ann dict").rc, 0);
  Spill(t.s.file("empty.csv"), "id,name,level\n");
  ASSERT_EQ(Menuctl(t.s.path, "users import empty.csv dict --delete-missing").rc, 0);
  EXPECT_NE(access(t.s.file("dict/USERDTY.LCK").c_str(), F_OK), 0);
  // A damaged list is named with its line, and changes nothing.
  Spill(t.s.file("dict/USERDTY.LCK"), "ANN only\n");
  // No user is left at this point, and the damaged lock list is reported all the same.
  r = Menuctl(t.s.path, "users list dict");
  EXPECT_EQ(r.rc, 1);
  EXPECT_EQ(r.err, "menuctl: USERDTY.LCK: line 1: not an id, an end and a reason split by tabs (menuexec refuses "
                   "every id while it is so)\n");
}

// The commands on one user complete the dictionary's ids: from here, from the folder after the
// id or after --dir, in the case typed so far.
TEST(UsersCli, TheIdsOfTheDictionaryAreCompleted) {
  TwoUsers t;
  Spill(t.s.file("dict/more.csv"), "id,name,level\n=x1,Formula,1\nannex,Annex,2\n");
  ASSERT_EQ(Menuctl(t.s.file("dict"), "users import more.csv").rc, 0);
  const std::string dict = t.s.file("dict");
  // An empty word brings up all four ids in their stored capitals. =X1 comes first because the
  // equals sign sorts before the letters.
  for (const char* command : {"show", "set", "delete", "lock", "unlock"})
    EXPECT_EQ(testkit::Completed(dict, "menuctl", {"users", command, ""}), "=X1\nANN\nANNEX\nBOB\n") << command;
  EXPECT_EQ(testkit::Completed(dict, "menuctl", {"users", "show", "an"}), "ann\nannex\n");
  // The last argument picks the word being completed, counted from 0: here word 2, the "B",
  // although the folder already follows it.
  EXPECT_EQ(testkit::Completed(t.s.path, "menuctl", {"users", "lock", "B", "dict"}, 2), "BOB\n");
  EXPECT_EQ(testkit::Completed(t.s.path, "menuctl", {"users", "lock", "--dir", "dict", "B"}), "BOB\n");
  // Word 4 is the empty one. The 3 before it belongs to --level and must not be taken for the id,
  // or a folder would be expected here.
  EXPECT_EQ(testkit::Completed(t.s.path, "menuctl", {"users", "set", "--level", "3", "", "--dir", "dict"}, 4),
            "=X1\nANN\nANNEX\nBOB\n");
  EXPECT_EQ(testkit::Completed(t.s.path, "menuctl", {"users", "lock", "bob", ""}), "") << "a folder goes there";
  EXPECT_EQ(testkit::Completed(t.s.path, "menuctl", {"users", "show", ""}), "") << "no dictionary here";
}

// The staff list and a menu's text are read through os/: a failing open or read is told with
// its reason and changes nothing.
TEST(UsersCli, AFailedOpenOrReadOfTheListOrTheTextIsToldAndChangesNothing) {
  // These calls are made within the test's own process, because a failure armed here would not
  // reach a menuctl started as a separate program.
  Scratch s;
  Spill(s.file("a.csv"), "id,name,level\nA,A,1\n");
  Spill(s.file("m.toml"), "title = \"T\"\n");
  for (os::Op op : {os::Op::Open, os::Op::Read}) {
    // Both files exist, so each reason comes from the armed failure: an open fails as if the file
    // were missing, a read as if the device had failed.
    const char* why = op == os::Op::Open ? "No such file or directory" : "Input/output error";
    os::fail_nth(op, 1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(menuctl::UsersImport(s.file("a.csv"), s.path, {}, {}), menuctl::kFailed);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "menuctl: cannot read " + s.file("a.csv") + ": " + why + "\n");
    // Armed anew for the second command, so that its first open or read fails too.
    os::fail_nth(op, 1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(menuctl::MenuImport(s.file("m.toml"), s.file("M.MDF")), menuctl::kFailed);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "menuctl: cannot read " + s.file("m.toml") + ": " + why + "\n");
    // Whatever is still armed is cleared, so that it cannot hit the next round or a later test in
    // this process.
    os::disarm_failures();
  }
  // Neither the dictionary nor the menu file was created on the way to the error.
  EXPECT_NE(access(s.file("USERDTY.DAT").c_str(), F_OK), 0);
  EXPECT_NE(access(s.file("M.MDF").c_str(), F_OK), 0);
}

}  // namespace

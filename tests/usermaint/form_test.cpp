// The user form headless: what each cycle stores, the lookup and its questions, the delete
// paths, the refused level, and how start-up treats lone, locked and missing files.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

#include "console/console.h"
#include "os/os.h"
#include "tests/usermaint/fixture.h"
#include "usermaint/usermaint.h"

namespace {

std::string Slurp(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Keys that add a user: id, "Y" to the add question, name, level (the field cleared first).
std::string AddUser(const std::string& id, const std::string& name, const std::string& level) {
  return Keys({id, kEnter, "Y", kEnter, name, kEnter, kCtrlHome, level, kEnter});
}

using Form = UsermaintTest;

TEST_F(Form, FirstRunCreatesBothDictionariesAndStoresTheRecordAsTheExecutorReadsIt) {
  EXPECT_EQ(Run(AddUser("abc", "Jo Smith", "7")), 250);
  for (const char* f : {"USERDTY.DAT", "USERDTY.IDX", "SCANDTY.DAT", "SCANDTY.IDX"}) EXPECT_TRUE(Exists(f)) << f;
  auto users = Users();
  ASSERT_EQ(users.size(), 1u);
  // Record 1 of USERDTY.DAT: the id upper case, blank-padded to 8; the name stored with length 30.
  std::string dat = Slurp("USERDTY.DAT");
  ASSERT_EQ(dat.size(), 2u * 95);
  EXPECT_EQ(dat.substr(95 + 4, 9), std::string("\x08", 1) + "ABC     ");
  EXPECT_EQ(dat[95 + 13], 7);
  EXPECT_EQ(dat.substr(95 + 14, 31), std::string("\x1e", 1) + "Jo Smith" + std::string(22, ' '));
  EXPECT_EQ(users.begin()->first, "ABC     ");
}

TEST_F(Form, TheLevelOfTheUserShownLastIsKeptAndNToTheAddQuestionAddsNothing) {
  Run(Keys({AddUser("abc", "Ann", "9"), "bob", kEnter, "Y", kEnter, "Bob", kEnter, kEnter, "zed", kEnter, "N",
            kEnter}));
  auto users = Users();
  ASSERT_EQ(users.size(), 2u);
  EXPECT_EQ(users["ABC     "].SecurityLevel, 9);
  EXPECT_EQ(users["BOB     "].SecurityLevel, 9);
  // "N" goes back to the id field with the id as typed.
  EXPECT_EQ(Row(5).substr(10, 8), "ZED     ");
  EXPECT_FALSE(ScreenHas("*** WARNING ***"));
}

// A lone "-" is no number: the field would store it as level 0.
TEST_F(Form, SecurityLevelsOutside0To255AreRefusedWithOneBeepAndEnteredAgain) {
  struct Case {
    const char* id;
    const char* typed;
    int stored;  // -1: refused, then 1 is typed
  } cases[] = {{"a300", "300", -1}, {"a256", "256", -1}, {"aneg", "-1", -1}, {"adash", "-", -1}, {"a255", "255", 255},
               {"azero", "0", 0}};
  for (const Case& c : cases) {
    int bells = con::headless_bells();
    std::string keys = AddUser(c.id, "X", c.typed);
    if (c.stored < 0) keys += Keys({kCtrlHome, "1", kEnter});
    Run(keys);
    EXPECT_EQ(con::headless_bells() - bells, c.stored < 0 ? 1 : 0) << c.typed;
    auto users = Users();
    std::string id = std::string(c.id) + std::string(8 - std::string(c.id).size(), ' ');
    for (char& ch : id) ch = static_cast<char>(toupper(ch));
    ASSERT_EQ(users.count(id), 1u) << c.typed;
    EXPECT_EQ(users[id].SecurityLevel, c.stored < 0 ? 1 : c.stored) << c.typed;
  }
}

TEST_F(Form, EscInTheNameFieldSavesTheEditAndLeavingTheIdAgainDiscardsUnsavedEdits) {
  Run(AddUser("abc", "Jo", "5"));
  Run(Keys({"abc", kEnter, kCtrlHome, "New Name", kEsc}));
  EXPECT_EQ(Users()["ABC     "].UserName, "New Name" + std::string(22, ' '));
  // Up from the name field goes back to the id; leaving it re-reads the record from the file.
  Run(Keys({"abc", kEnter, kCtrlHome, "Unsaved", kUp, kEnter}));
  EXPECT_EQ(Row(7).substr(12, 30), "New Name" + std::string(22, ' '));
  EXPECT_EQ(Users()["ABC     "].UserName, "New Name" + std::string(22, ' '));
}

TEST_F(Form, EveryExitFromANonBlankIdLooksItUpButF2AndABlankIdDoNot) {
  struct Case {
    const char* name;
    std::string keys;
    bool addQuestion;
  } cases[] = {
      {"Enter", Keys({"new", kEnter}), true},   {"Tab", Keys({"new", kTab}), true},
      {"Up", Keys({"new", kUp}), true},         {"Esc", Keys({"new", kEsc}), true},
      {"F3", Keys({"new", key::ext(61)}), true}, {"F2", Keys({"new", kF2}), false},
      {"blank Enter, Esc, Up", Keys({kEnter, kEsc, kUp}), false},
  };
  for (const Case& c : cases) {
    Run(c.keys);
    EXPECT_EQ(ScreenHas("*** WARNING ***"), c.addQuestion) << c.name << "\n" << Row(5);
  }
  EXPECT_EQ(Users().size(), 0u);
  // After Esc or Enter on a blank id, Enter on a found id goes on to the name as always (not
  // back to the id, nor on past the name to the level).
  Run(AddUser("abc", "Ann", "1"));
  for (const std::string& blank : {kEsc, kEnter, Keys({kEnter, kTab})}) {
    Run(Keys({blank, "abc", kEnter, kCtrlHome, "Edited", kEsc}));
    EXPECT_EQ(Users()["ABC     "].UserName.substr(0, 7), "Edited ") << blank.size();
    Run(Keys({"abc", kEnter, kCtrlHome, "Ann", kEsc}));
  }
}

TEST_F(Form, DeletingAnExistingUserRemovesKeyAndRecordAndLeavesTheIdOnTheForm) {
  Run(Keys({AddUser("abc", "Ann", "1"), AddUser("bob", "Bob", "2")}));
  // After the delete the id stays on the form, and leaving it leads to the add question.
  Run(Keys({"abc", kF5, "Y", kEnter, kEnter}));
  EXPECT_EQ(Row(5).substr(10, 8), "ABC     ");
  EXPECT_TRUE(ScreenHas("*** WARNING ***"));
  auto users = Users();
  ASSERT_EQ(users.size(), 1u);
  EXPECT_EQ(users.count("BOB     "), 1u);
  // The record went on the free chain: the data file's header names it.
  std::string dat = Slurp("USERDTY.DAT");
  EXPECT_EQ(dat.substr(0, 8), std::string("\x01\0\0\0\x01\0\0\0", 8));
  // A new user takes the freed record.
  Run(AddUser("cy", "Cy", "3"));
  EXPECT_EQ(Slurp("USERDTY.DAT").size(), 3u * 95);
  EXPECT_EQ(Users().size(), 2u);
}

TEST_F(Form, F5FromTheNameOrLevelFieldDeletesTheUser) {
  struct Case {
    const char* field;
    std::string keys;  // bob looked up, then F5 in that field
  } cases[] = {
      {"name", Keys({"bob", kEnter, kF5, "Y", kEnter})},
      {"level", Keys({"bob", kEnter, kEnter, kF5, "Y", kEnter})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    Fresh();
    Run(Keys({AddUser("abc", "Ann", "1"), AddUser("bob", "Bob", "2")}));
    Run(c.keys);
    auto users = Users();
    ASSERT_EQ(users.size(), 1u);
    EXPECT_EQ(users.count("ABC     "), 1u);
  }
}

TEST_F(Form, DeletingAnUnknownIdShowsTheNoticeChangesNothingAndPassesTheKeyOn) {
  Run(AddUser("bob", "Bob", "2"));
  std::string before = Slurp("USERDTY.DAT") + Slurp("USERDTY.IDX");
  // F5 on an unknown id: first the add question ("N"), then the delete question ("Y").
  Run(Keys({"zzz", kF5, "N", kEnter, "Y", kEnter}));
  EXPECT_TRUE(ScreenHas("found")) << Row(6);
  Run(Keys({"zzz", kF5, "N", kEnter, "Y", kEnter, "Q"}));
  EXPECT_EQ(Row(5).substr(10, 8), "QZZ     ");
  EXPECT_EQ(Slurp("USERDTY.DAT") + Slurp("USERDTY.IDX"), before);
}

TEST_F(Form, F2PicksAnIdFromTheListAndLeavingTheFieldLooksItUp) {
  Run(Keys({AddUser("abc", "Ann", "1"), AddUser("bob", "Bob Brown", "2")}));
  Run(Keys({kF2, kDown, kEnter, kEnter}));
  EXPECT_EQ(Row(5).substr(10, 8), "BOB     ");
  EXPECT_EQ(Row(7).substr(12, 9), "Bob Brown");
}

TEST_F(Form, F2InTheNameOrLevelFieldOnlyEntersThatFieldAgain) {
  Run(Keys({AddUser("abc", "Ann", "1"), AddUser("bob", "Bob", "2")}));
  struct Case {
    const char* field;
    std::string keys;  // F2 in the field, then typing that must land in the same field
    const char* name;
    int level;
  } cases[] = {
      {"name", Keys({"abc", kEnter, kF2, kCtrlHome, "Zed", kEnter, kEnter}), "Zed", 1},
      {"level", Keys({"abc", kEnter, kEnter, kF2, kCtrlHome, "9", kEnter}), "Zed", 9},
  };
  for (const Case& c : cases) {
    Run(c.keys.substr(0, c.keys.find(kF2) + kF2.size()));
    EXPECT_FALSE(ScreenHas("USER DICTIONARY")) << c.field;  // no pick-list window
    Run(c.keys);
    auto users = Users();
    ASSERT_EQ(users.size(), 2u) << c.field;
    EXPECT_EQ(users["ABC     "].UserName.substr(0, 4), std::string(c.name) + " ") << c.field;
    EXPECT_EQ(users["ABC     "].SecurityLevel, c.level) << c.field;
    EXPECT_EQ(users["BOB     "].UserName.substr(0, 3), "Bob") << c.field;
  }
}

TEST_F(Form, F2WithoutAScanDictionarySaysSoAndTheFormGoesOn) {
  Run(AddUser("abc", "Ann", "1"));
  ASSERT_EQ(unlink("SCANDTY.IDX"), 0);  // a lone SCANDTY.DAT is not replaced
  Run(kF2);
  EXPECT_TRUE(ScreenHas("no pick list")) << Row(12);
  Run(Keys({kF2, " ", "abc", kEnter}));
  EXPECT_EQ(Row(7).substr(12, 3), "Ann");
  EXPECT_FALSE(Exists("SCANDTY.IDX"));
}

TEST_F(Form, ALoneDataFileGetsItsIndexRebuiltAndALoneIndexIsRefused) {
  Run(Keys({AddUser("abc", "Ann", "1"), AddUser("bob", "Bob", "2"), AddUser("cy", "Cy", "3"), "bob", kF5, "Y",
            kEnter}));
  ASSERT_EQ(unlink("USERDTY.IDX"), 0);
  EXPECT_EQ(Run(" "), 250);  // the box that says so, then the form
  auto users = Users();
  ASSERT_EQ(users.size(), 2u);
  EXPECT_EQ(users["CY      "].UserName.substr(0, 2), "Cy");
  EXPECT_EQ(users.count("BOB     "), 0u);  // a freed record is not brought back
  // A record cleared by a delete that was cut short before the free chain took it is no user.
  {
    std::fstream dat("USERDTY.DAT", std::ios::in | std::ios::out | std::ios::binary);
    dat.seekp(3 * 95);
    dat.write(std::string(95, '\0').data(), 95);
  }
  ASSERT_EQ(unlink("USERDTY.IDX"), 0);
  Run(" ");
  users = Users();
  ASSERT_EQ(users.size(), 1u);
  EXPECT_EQ(users.count("ABC     "), 1u);

  ASSERT_EQ(unlink("USERDTY.DAT"), 0);
  std::string index = Slurp("USERDTY.IDX");
  EXPECT_EQ(Run(" "), os::kExitNoFile);
  EXPECT_FALSE(Exists("USERDTY.DAT"));
  EXPECT_EQ(Slurp("USERDTY.IDX"), index);
}

// The index is replaced by a new file at every change; it must stay the file the administrator
// set up (its mode kept), and a link planted under the scratch name must never be written through.
TEST_F(Form, AReplacedIndexKeepsItsModeAndALinkUnderTheScratchNameIsNotFollowed) {
  struct stat st;
  Run(AddUser("abc", "Ann", "1"));
  ASSERT_EQ(chmod("USERDTY.IDX", 0604), 0);
  ASSERT_EQ(symlink("VICTIM", "USERDTY.TMP"), 0);
  Run(AddUser("bob", "Bob", "2"));
  ASSERT_EQ(lstat("USERDTY.IDX", &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_mode & 07777, 0604u);
  EXPECT_FALSE(Exists("VICTIM"));
  EXPECT_EQ(Users().size(), 2u);
  // An index rebuilt for a lone data file gets the data file's mode.
  ASSERT_EQ(unlink("USERDTY.IDX"), 0);
  ASSERT_EQ(chmod("USERDTY.DAT", 0640), 0);
  Run(" ");
  ASSERT_EQ(lstat("USERDTY.IDX", &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(Users().size(), 2u);
}

TEST_F(Form, ASecondUsermaintIsRefusedWithoutTouchingTheDictionary) {
  int fd = open(".", O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
  EXPECT_EQ(Run(" "), os::kExitNoFile);
  EXPECT_FALSE(Exists("USERDTY.DAT"));
  EXPECT_FALSE(Exists("USERDTY.IDX"));
  EXPECT_FALSE(Exists("SCANDTY.DAT"));
  close(fd);
  EXPECT_EQ(Run(""), 250);
  EXPECT_TRUE(Exists("USERDTY.DAT"));
}

}  // namespace

namespace {

TEST_F(UsermaintTest, ADictionaryThatCannotBeCreatedEndsTheProgramWithoutALoneIndex) {
  os::fail_nth(os::Op::Create, 1);
  EXPECT_EQ(Run(" "), os::kExitNoFile);
  os::fail_nth(os::Op::Create, 0);
  EXPECT_FALSE(Exists("USERDTY.DAT"));
  EXPECT_FALSE(Exists("USERDTY.IDX"));
}

}  // namespace

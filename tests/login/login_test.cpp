// The log-in and the menu file prompt, headless: a blank id is refused even where the dictionary
// holds one, an index entry leading to another id's record is reported as a damaged file rather
// than logging anyone in, and Esc at the menu file prompt keeps the text typed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "console/console.h"
#include "console/keys.h"
#include "os/os.h"
#include "menuexec/askmenu.h"
#include "menuexec/login.h"
#include "menuexec/menuexec.h"
#include "tests/common/kit.h"
#include "tests/common/userdict.h"
#include "toolkit/screen.h"
#include "toolkit/windows.h"

namespace {

class LogIn : public ::testing::Test {
 protected:
  void SetUp() override {
    tmp_ = std::make_unique<testkit::TempDir>(true);
    dir_ = tmp_->path();
    testkit::ResetProcess(true, [] {
      RESET_EXEC();
      RESET_USER_DICT();
    });
  }
  void TearDown() override {
    CLOSE_USER_DICT();
    testkit::FinishProcess();
    tmp_.reset();
  }
  // Runs LOG_IN on the key script: -1 when it returned, else the exit code it ended with.
  int Run(const std::string& keys) {
    con::headless_feed(keys);
    try {
      LOG_IN();
    } catch (const os::Halted& h) {
      return h.code;
    }
    return -1;
  }
  std::unique_ptr<testkit::TempDir> tmp_;
  std::string dir_;
};

TEST_F(LogIn, ABlankIdIsRefusedEvenWhenTheDictionaryHoldsOne) {
  dict::Write(".", {{"", 255, "Nobody at all"}, {"abc", 10, "Jo Smith"}});
  // Enter on the blank field: the warning box, which the next key closes.
  EXPECT_EQ(Run("\r"), con::kScriptEnded);
  EXPECT_NE(con::dump_screen().find("* WARNING *"), std::string::npos) << con::dump_screen();
  EXPECT_EQ(menuexec::Exec.CurrentUser.UserName, "");

  con::headless_reset(true);
  DONE_WINDOWS();
  INIT_WINDOWS();
  RESET_EXEC();
  CLOSE_USER_DICT();
  RESET_USER_DICT();
  EXPECT_EQ(Run("\r x" "\x08" "\x08" "abc\r"), -1);
  EXPECT_EQ(menuexec::Exec.CurrentUser.UserId, "ABC     ");
  EXPECT_EQ(menuexec::Exec.CurrentUser.SecurityLevel, 10);
  EXPECT_EQ(con::headless_keys_left(), 0);
}

TEST_F(LogIn, AnIndexEntryLeadingToAnotherIdsRecordIsADamagedFile) {
  dict::Write(".", {{"abc", 10, "Jo Smith"}, {"boss", 255, "The Boss"}});
  // Record 1 (ABC's, behind the 95-byte header record) gets the id BOSS: the index still
  // leads ABC there.
  std::string dat = dict::Bytes(kUserDataFile);
  ASSERT_EQ(dat.size(), 3u * kUserRecordSize);
  dat.replace(kUserRecordSize + 5, 8, "BOSS    ");
  FILE* f = std::fopen(kUserDataFile, "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(dat.data(), 1, dat.size(), f);
  std::fclose(f);

  EXPECT_EQ(Run("abc\r" "x"), os::kExitKeyedFatal);  // the fatal box takes one key, then the end
  EXPECT_EQ(menuexec::Exec.CurrentUser.UserName, "");  // nothing of BOSS's record was taken
  EXPECT_EQ(menuexec::Exec.CurrentUser.UserId, "        ");
  std::string report = dict::Bytes("KACCESS.ERR");
  EXPECT_NE(report.find("Error 1007: Data file is damaged"), std::string::npos) << report;
  EXPECT_NE(report.find("File: USERDTY.DAT"), std::string::npos) << report;
}

// A log-in opens the pair once, however many ids are typed; it is opened again at an id only
// when a name now means another file (a usermaint renamed a new index over the old) or the
// file was written since the open.
TEST_F(LogIn, TheDictionaryIsOpenedOnceUnlessANameNowMeansAnotherFile) {
  dict::Write(".", {{"abc", 10, "Jo Smith"}});
  os::reset_io_counts();
  EXPECT_EQ(Run("abd\r abc\r"), -1);  // a wrong id, its box closed, the right one over it
  EXPECT_EQ(menuexec::Exec.CurrentUser.UserId, "ABC     ");
  EXPECT_EQ(os::io_counts().opens, 2) << "one open of each file";

  struct Case {
    const char* what;
    void (*change)();
    bool unchanged;
  } cases[] = {
      {"nothing changed", [] {}, true},
      {"a new index renamed over the old",
       [] {
         dict::WriteRecords("NEW.DAT", "NEW.IDX", {dict::Record({"abc", 10, "Jo Smith"})});
         ASSERT_EQ(std::rename("NEW.IDX", kUserIndexFile), 0);
       },
       false},
      {"a record added to the data file",
       [] {
         FILE* f = std::fopen(kUserDataFile, "ab");
         ASSERT_NE(f, nullptr);
         std::fwrite(std::string(kUserRecordSize, ' ').data(), 1, kUserRecordSize, f);
         std::fclose(f);
       },
       false},
  };
  for (const Case& c : cases) {
    CLOSE_USER_DICT();
    RESET_USER_DICT();
    dict::Write(".", {{"abc", 10, "Jo Smith"}});
    ASSERT_TRUE(OPEN_USER_DICT()) << c.what;
    c.change();
    EXPECT_EQ(USER_DICT_UNCHANGED(), c.unchanged) << c.what;
  }
}

TEST_F(LogIn, EscAtTheMenuFilePromptKeepsTheTextTyped) {
  menuexec::Exec.MenuFileName = std::string(kMenuFileNameLen, ' ');
  con::headless_feed("main\x1b");
  ASK_MENU_FILE(menuexec::Exec.MenuFileName);
  EXPECT_EQ(menuexec::Exec.MenuFileName, "MAIN" + std::string(36, ' '));
  EXPECT_EQ(menuexec::Exec.Index, 2) << "left as after Enter, for the log-in";
  EXPECT_EQ(menuexec::Exec.Code, 1);
  EXPECT_EQ(con::row_text(2).substr(0, 40), "Pelnor Technologies Trellume    Ver. 1.3");
  EXPECT_EQ(con::row_text(3).substr(0, 78),
            "Menu Executor.   Copyright (C) 1988 Pelnor Technologies.  All rights reserved.");
  EXPECT_EQ(con::row_text(4).substr(0, 15), "Menu File: MAIN");
}

// F2 at the id (an exit key that leaves the field number as it is) goes on to the look-up like
// Enter: the field number starts at 1, and the menu file prompt leaves it as Enter would even
// after Esc there, which would otherwise leave 0 and make the same key end the program.
TEST_F(LogIn, F2AtTheIdLooksUpOrEndsByTheFieldNumberTheEntryFinds) {
  struct Case {
    const char* what;
    bool esc_at_prompt;
    int code;
  } cases[] = {{"no prompt before", false, -1}, {"Esc at the prompt before", true, -1}};
  for (const Case& c : cases) {
    CLOSE_USER_DICT();
    RESET_USER_DICT();
    RESET_EXEC();
    con::headless_reset(true);
    dict::Write(".", {{"abc", 10, "Jo Smith"}});
    if (c.esc_at_prompt) {
      con::headless_feed("main\x1b");
      ASK_MENU_FILE(menuexec::Exec.MenuFileName);
      con::clear_window();
    }
    EXPECT_EQ(Run("abc" + key::ext(key::kF2)), c.code) << c.what;
    EXPECT_EQ(RTRIM(menuexec::Exec.CurrentUser.UserName), c.code == -1 ? "Jo Smith" : "") << c.what;
  }
}

TEST_F(LogIn, TheFrameAndTheWarningBoxTakeTheirColoursOnEitherScreen) {
  struct Case {
    bool colour;
    uint8_t frame, box;
  } cases[] = {
      {true, 0x1B, 0x4B},   // 11 on 1; 11 on 4
      {false, 0x0F, 0x70},  // 15 on 0; 0 on 15 (backgrounds take 0-7)
  };
  for (const Case& c : cases) {
    con::headless_reset(c.colour);
    DONE_WINDOWS();
    INIT_WINDOWS();
    RESET_EXEC();
    CLOSE_USER_DICT();
    RESET_USER_DICT();
    dict::Write(".", {{"abc", 10, "Jo Smith"}});
    EXPECT_EQ(Run("nobody\r"), con::kScriptEnded);  // the box waits for its key
    EXPECT_EQ(con::cell_char(1, 1), 0xC9);
    EXPECT_EQ(con::cell_attr(1, 1), c.frame) << c.colour;
    EXPECT_EQ(con::row_text(2).substr(22, 36), "PELNOR TECHNOLOGIES SECURITY MANAGER");
    EXPECT_EQ(con::cell_attr(23, 2), c.frame) << c.colour;
    EXPECT_EQ(con::row_text(6).substr(19, 42), "PLEASE ENTER YOUR USER IDENTIFICATION CODE");
    EXPECT_EQ(con::cell_attr(20, 6), c.frame) << c.colour;
    EXPECT_EQ(con::row_text(14).substr(21, 6), "Sorry,") << con::dump_screen();
    EXPECT_EQ(con::cell_attr(22, 14), c.box) << c.colour;
  }
}

// The id field's options are "HX": F1 opens its help box on the side away from the field (the
// key that closes it is thrown away) and the entry goes on; F8 opens no directory picker.
TEST_F(LogIn, F1AtTheIdShowsItsHelpAwayFromTheFieldAndTheEntryGoesOn) {
  dict::Write(".", {{"abc", 10, "Jo Smith"}});
  EXPECT_EQ(Run(key::ext(key::kF1)), con::kScriptEnded);  // the box waits for its key
  const std::string screen = con::dump_screen();
  EXPECT_NE(screen.find("Enter your USER ID CODE."), std::string::npos) << screen;
  EXPECT_NE(con::row_text(13).substr(39, 39).find("HELP"), std::string::npos) << screen;
  EXPECT_NE(con::cell_char(40, 13), ' ') << screen;  // the box's corners: 40,13 and 78,23
  EXPECT_NE(con::cell_char(78, 23), ' ') << screen;
  EXPECT_EQ(con::cell_char(39, 13), ' ') << screen;

  CLOSE_USER_DICT();
  RESET_USER_DICT();
  RESET_EXEC();
  DONE_WINDOWS();
  INIT_WINDOWS();
  EXPECT_EQ(Run(key::ext(key::kF1) + "x" + key::ext(key::kF8) + "abc\r"), -1);
  EXPECT_EQ(RTRIM(menuexec::Exec.CurrentUser.UserName), "Jo Smith");
}

}  // namespace

namespace {

TEST(Throttle, NoWaitForThreeWrongIdsThenDoublingToThirtySeconds) {
  const int want[] = {0, 0, 0, 0, 1000, 2000, 4000, 8000, 16000, 30000, 30000, 30000};
  for (int n = 0; n < 12; ++n) EXPECT_EQ(THROTTLE_DELAY_MS(n), want[n]) << n;
}

TEST_F(LogIn, TheFourthWrongIdWaitsASecondAndDropsTheKeysTypedMeanwhile) {
  dict::Write(".", {{"abc", 10, "Jo Smith"}});
  LogInForm = LogInState();
  // Three wrong ids, each box closed by a key, then a fourth and the right id typed ahead.
  const long long before = con::headless_clock_ms();
  EXPECT_EQ(Run("x\r y\r z\r w\rabc\r"), con::kScriptEnded);
  EXPECT_EQ(LogInForm.Refused, 4);
  EXPECT_GE(con::headless_clock_ms() - before, 1000);
  EXPECT_NE(menuexec::Exec.CurrentUser.UserId, "ABC     ");
  EXPECT_NE(con::dump_screen().find("* WARNING *"), std::string::npos) << con::dump_screen();
}

}  // namespace

// The executor's start-up when its first menu file cannot be opened: the long tone, the error
// lines, and a screen the executor's own exit procedure must not clear.
#include "tests/menuexec/fixture.h"

namespace {

bool earlier_proc_ran = false;
void EarlierProc() { earlier_proc_ran = true; }

class StartUp : public ExecTest {
 protected:
  void SetUp() override {
    ExecTest::SetUp();
    ASSERT_EQ(getcwd(cwd_, sizeof cwd_), cwd_);
    ASSERT_EQ(chdir(dir_.c_str()), 0);
  }
  void TearDown() override {
    os::set_args(0, nullptr);
    if (chdir(cwd_) != 0) ADD_FAILURE() << "cannot go back to " << cwd_;
    ExecTest::TearDown();
  }
  char cwd_[4096];
};

TEST_F(StartUp, AMissingFirstMenuGivesOneLongToneAndTheLinesStayOnScreen) {
  Write("OTHER.MDF", MenuBytes({Item("one")}));
  char prog[] = "menuexec", a1[] = "nosuch";
  char* argv[] = {prog, a1, nullptr};
  os::set_args(2, argv);
  earlier_proc_ran = false;
  os::push_exit_proc(&EarlierProc);
  const long long before = con::headless_clock_ms();

  EXPECT_EQ(HaltCode([] { START_UP(); }), os::kExitNoFile);
  EXPECT_EQ(con::headless_bells(), 1);
  EXPECT_EQ(con::headless_clock_ms() - before, 250);  // BEEP(5): one tone of 5 x 50 ms
  // The exit procedure in place before start-up still runs; the executor's own (which clears
  // the screen) was taken off first.
  EXPECT_TRUE(earlier_proc_ran);
  EXPECT_EQ(con::row_text(1), std::string(80, ' '));
  EXPECT_EQ(con::row_text(2), std::string(80, ' '));
  EXPECT_EQ(con::row_text(3).substr(0, 46), "*** ERROR *** Menu Definition File Not Found. ");
  EXPECT_EQ(con::cursor_row(), 4);
  EXPECT_EQ(con::cursor_column(), 1);
}

}  // namespace

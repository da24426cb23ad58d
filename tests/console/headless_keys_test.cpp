// The headless back end: keys from a script with extended keys in two reads, the end of the
// script, the break check, virtual time, bells, and what a reset puts back.
#include "con_fixture.h"
#include "console/keys.h"

namespace {

using HeadlessKeys = Headless;

// Runs f and gives the code carried by the os::Halted it threw. The -1 marks a normal return, so a
// missing halt shows up as a failed comparison; an exception of another type passes through to
// gtest. The parameter is a plain function pointer, so a lambda given to it cannot capture.
int halt_code_of(void (*f)()) {
  try {
    f();
  } catch (const os::Halted& h) {
    return h.code;
  }
  return -1;
}

// The two halves of an extended key are separate reads, so the script is consumed as a, 0, F1, 0,
// Ctrl-PgUp, Enter. After five reads one is left.
TEST_F(HeadlessKeys, AnExtendedKeyReadsAsZeroThenItsScanCode) {
  con::headless_feed("a" + key::ext(key::kF1) + key::ext(key::kCtrlPgUp) + "\r");
  EXPECT_EQ('a', con::read_key());
  EXPECT_EQ(0, con::read_key());
  EXPECT_TRUE(con::key_waiting()) << "the second half waits";
  EXPECT_EQ(key::kF1, con::read_key());
  EXPECT_EQ(0, con::read_key());
  EXPECT_EQ(key::kCtrlPgUp, con::read_key());
  EXPECT_EQ(1, con::headless_keys_left());
  EXPECT_EQ(key::kEnter, con::read_key());
  EXPECT_FALSE(con::key_waiting());
}

// Nothing is fed, so the very first read is already past the end; it halts with a code of its own
// instead of waiting forever.
TEST_F(HeadlessKeys, ReadingPastTheEndOfTheScriptEndsTheProgram) {
  EXPECT_EQ(con::kScriptEnded, halt_code_of([] { con::read_key(); }));
}

TEST_F(HeadlessKeys, CtrlCWithTheBreakCheckOnEndsTheProgramAtTheNextTest) {
  con::headless_feed("x\x03yz");
  con::move_cursor(5, 3);
  EXPECT_EQ('x', con::read_key());
  EXPECT_EQ(255, halt_code_of([] { con::key_waiting(); }));
  EXPECT_EQ(0, con::headless_keys_left()) << "waiting keys are dropped";
  // The cursor stood at column 5 of row 3, so four blanks come before ^C, and the line end after
  // it leaves the cursor at column 1 of row 4.
  EXPECT_EQ("    ^C", con::row_text(3).substr(0, 6));
  EXPECT_EQ(1, con::cursor_column());
  EXPECT_EQ(4, con::cursor_row());

  // Starts again from a clean console to show that read_key notices the break by itself, with no
  // key_waiting call before it.
  con::headless_reset(true);
  con::headless_feed("\x03");
  EXPECT_EQ(255, halt_code_of([] { con::read_key(); }));
}

TEST_F(HeadlessKeys, CtrlCWithTheBreakCheckOffIsAnOrdinaryKey) {
  EXPECT_TRUE(con::break_check()) << "on at start";
  con::set_break_check(false);
  con::headless_feed("\x03" + key::ext(3));
  EXPECT_TRUE(con::key_waiting());
  EXPECT_EQ(3, con::read_key());
  // The check is switched back on while the extended key is still unread, so its second half, also
  // a 3, is read under the break check.
  con::set_break_check(true);
  EXPECT_EQ(0, con::read_key());
  EXPECT_EQ(3, con::read_key()) << "a scan code of 3 is not Ctrl-C";
  EXPECT_EQ(' ', con::cell_char(1, 1)) << "nothing written";
}

// With no key in the script the wait runs its full 400 ms on the virtual clock, and the pause adds
// 50, giving 450.
TEST_F(HeadlessKeys, TimeoutsAndPausesStepTheVirtualClock) {
  EXPECT_FALSE(con::wait_key(400));
  con::pause_ms(50);
  EXPECT_EQ(450, con::headless_clock_ms());
  con::headless_feed("k");
  EXPECT_TRUE(con::wait_key(1000));
  EXPECT_EQ(450, con::headless_clock_ms()) << "a waiting key ends the wait at once";
}

TEST_F(HeadlessKeys, EachToneStartedRingsOneBell) {
  for (int i = 0; i < 5; ++i) {  // a 250 ms beep: one tone kept on across five pauses
    con::tone(750);
    con::pause_ms(50);
  }
  con::silence();
  EXPECT_EQ(1, con::headless_bells());
  EXPECT_EQ(250, con::headless_clock_ms());
  con::tone(18);
  EXPECT_EQ(1, con::headless_bells()) << "18 Hz and below are ignored";
  con::tone(19);
  // Silence between the two tones makes the second a new start: one bell from the beep, one for 19
  // Hz, one for 750 Hz, three in all.
  con::silence();
  con::tone(750);
  EXPECT_EQ(3, con::headless_bells());
}

TEST_F(HeadlessKeys, TheMachineAsTheToolkitReadsIt) {
  EXPECT_EQ(3, con::video_mode());
  EXPECT_EQ(0xFC, con::model_byte());
  EXPECT_EQ(80, con::screen_columns());
  con::set_keyboard_status(0x20);
  EXPECT_EQ(0x20, con::keyboard_status());
  con::set_cursor_shape(0x20, 0x20);
  int first, last;
  con::get_cursor_shape(first, last);
  EXPECT_EQ(0x20, first);
  EXPECT_EQ(0x20, last);
  // The flag picks the machine: mode 7 after false, against the 3 read at the start.
  con::headless_reset(false);
  EXPECT_EQ(7, con::video_mode());
}

// The settings, the text, the bell, the keys and the clock are first moved off their starting
// values; otherwise the checks after the reset would pass even if it did nothing.
TEST_F(HeadlessKeys, AResetPutsEveryPartBack) {
  con::set_window(5, 5, 10, 10);
  con::set_text_attr(0x4E);
  con::write_text("abc\a");
  con::set_break_check(false);
  con::set_keyboard_status(0x20);
  con::headless_feed("qq");
  con::pause_ms(7);
  con::headless_reset(true);
  int l, t, r, b;
  con::get_window(l, t, r, b);
  EXPECT_EQ(1, l);
  EXPECT_EQ(1, t);
  EXPECT_EQ(80, r);
  EXPECT_EQ(25, b);
  EXPECT_EQ(0x07, con::text_attr());
  EXPECT_TRUE(con::break_check());
  EXPECT_EQ(0, con::keyboard_status());
  EXPECT_EQ(0, con::headless_keys_left());
  EXPECT_EQ(0, con::headless_bells());
  EXPECT_EQ(0, con::headless_clock_ms());
  EXPECT_EQ(' ', con::cell_char(5, 5));
  EXPECT_EQ(0x07, con::cell_attr(5, 5));
  EXPECT_FALSE(con::on_terminal());
}

}  // namespace

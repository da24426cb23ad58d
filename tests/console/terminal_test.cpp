// The terminal back end on a pseudo-terminal: raw mode and its restore, what a flush sends, keys
// read and decoded through poll, the Esc wait, the break key, hang-up and termination signals,
// handing the terminal to a started program and back, resizes, and a fatal signal's restore.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "con_fixture.h"
#include "console/keys.h"
#include "console/render.h"
#include "console/termlines.h"
#include "os/os.h"

namespace {

// Runs the terminal back end on the slave side of a pseudo-terminal while the test holds the
// master, reading there what was drawn and writing there what is typed. The fixture prepares the
// environment, the size and the saved modes before a test opens the terminal, because opening
// takes its settings from them. A halt surfaces as an exception whose code is compared. Tests in
// which a signal stops or kills the process fork a child for it, and the parent inspects the modes
// and output left behind on the shared slave.
bool ends_with(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

class Terminal : public ::testing::Test {
 protected:
  // -1 stands for not open, and TearDown closes only what is open.
  int master = -1, slave = -1;
  // The modes before the back end touched them, which every restore is compared with.
  struct termios cooked {};

  void SetUp() override {
    os::reset_exit_procs();
    os::set_halt_handler(throw_halt);
    setenv("TERM", "xterm-256color", 1);
    setenv("LANG", "C.UTF-8", 1);
    // LC_ALL and LC_CTYPE take precedence over LANG, so a value from the caller's environment
    // would override the UTF-8 setting.
    unsetenv("LC_ALL");
    unsetenv("LC_CTYPE");
    unsetenv("NO_COLOR");
    // O_NOCTTY, here and on the slave, keeps the pair from becoming the test's controlling
    // terminal.
    master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    // The slave can be opened only after it has been granted and unlocked.
    ASSERT_EQ(0, grantpt(master));
    ASSERT_EQ(0, unlockpt(master));
    slave = open(ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave, 0);
    resize(80, 25);
    ASSERT_EQ(0, tcgetattr(slave, &cooked));
  }
  void TearDown() override {
    // Comes before the descriptors are closed, since restoring the modes needs the slave.
    con::close_console();
    con::headless_reset(true);
    os::set_halt_handler(nullptr);
    if (master >= 0) close(master);
    if (slave >= 0) close(slave);
  }
  void resize(int cols, int rows) {
    struct winsize ws = {};
    ws.ws_col = static_cast<unsigned short>(cols);
    ws.ws_row = static_cast<unsigned short>(rows);
    // The kernel signals a size change only to the terminal's foreground process group. The slave
    // is not this process's controlling terminal, so the tests raise SIGWINCH themselves.
    ioctl(master, TIOCSWINSZ, &ws);
  }
  // Everything the program has written so far (its writes are complete when flush returns).
  std::string output() {
    std::string out;
    char buf[4096];
    struct pollfd p = {master, POLLIN, 0};
    // A timeout of 0 takes what is there without waiting; the loop goes on until the terminal's
    // buffer is empty, so each call returns only output since the last.
    while (poll(&p, 1, 0) > 0 && (p.revents & POLLIN)) {
      const ssize_t n = read(master, buf, sizeof buf);
      if (n <= 0) break;
      out.append(buf, static_cast<size_t>(n));
    }
    return out;
  }
  // The bytes pass through the slave's line handling, so tests open the terminal first: in the
  // normal modes a CR would become LF and input would wait for a whole line.
  void type(const std::string& bytes) {
    ASSERT_EQ(static_cast<ssize_t>(bytes.size()), write(master, bytes.data(), bytes.size()));
  }
  // Gives -1 when f returns normally, which no expected exit code equals.
  int halt_code(int (*f)()) {
    try {
      f();
    } catch (const os::Halted& h) {
      return h.code;
    }
    return -1;
  }
};

TEST_F(Terminal, OpenTakesRawModeAndCloseGivesTheSavedModesBack) {
  con::open_terminal(slave, slave);
  EXPECT_TRUE(con::on_terminal());
  EXPECT_EQ(3, con::video_mode());
  struct termios raw;
  ASSERT_EQ(0, tcgetattr(slave, &raw));
  EXPECT_EQ(0u, raw.c_lflag & (ICANON | ECHO | ISIG | IEXTEN));
  EXPECT_EQ(0u, raw.c_iflag & (IXON | ICRNL));
  EXPECT_EQ(0u, raw.c_oflag & OPOST);
  EXPECT_EQ(1, raw.c_cc[VMIN]);
  EXPECT_EQ(0, raw.c_cc[VTIME]);
  EXPECT_EQ("\x1b[?1l\x1b>\x1b[?7l\x1b[>q\x1b[>c", output())
      << "key modes and the identity query at start, nothing drawn yet";

  con::write_text("hi");
  con::close_console();
  const std::string out = output();
  EXPECT_NE(std::string::npos, out.find("hi")) << "the screen is brought up to date first";
  EXPECT_TRUE(ends_with(out, "\x1b[1;3H\x1b[0m\x1b[0 q\x1b[?25h\x1b[?7h")) << out;
  struct termios back;
  ASSERT_EQ(0, tcgetattr(slave, &back));
  EXPECT_EQ(cooked.c_lflag, back.c_lflag);
  EXPECT_EQ(cooked.c_iflag, back.c_iflag);
  EXPECT_EQ(cooked.c_oflag, back.c_oflag);
  EXPECT_FALSE(con::on_terminal());
  con::close_console();
  EXPECT_EQ("", output()) << "a second close does nothing";
}

TEST_F(Terminal, AFlushSendsOnlyChangesAndKeyTestsFlushFirst) {
  con::open_terminal(slave, slave);
  output();
  con::flush();
  // A blank screen is one clear in its colour, the cursor hidden.
  EXPECT_EQ("\x1b[0;37;40m\x1b[2J\x1b[H\x1b[3 q\x1b[?25h", output()) << "the first flush paints all 2000 cells";
  con::flush();
  EXPECT_EQ("", output());
  con::move_cursor(10, 5);
  con::write_text("Q");
  EXPECT_FALSE(con::key_waiting());
  // Testing for a key brought the screen up to date. After the Q the terminal's cursor is already
  // where the program's is, so no move follows.
  EXPECT_EQ("\x1b[5;10HQ", output());
  con::write_text("\a");
  con::tone(750);
  con::pause_ms(1);
  EXPECT_EQ("\a\a", output()) << "one bell per BEL and per tone started";
}

TEST_F(Terminal, KeysAreDecodedAndExtendedKeysReadInTwoHalves) {
  con::open_terminal(slave, slave);
  // In "ESC[5;5~" the second 5 is the modifier for Ctrl. An extended key is read as 0 and then its
  // code, and the second half counts as a waiting key.
  type("\x1b[A" "x" "\x1b[5;5~" "\x7f" "\r");
  EXPECT_EQ(0, con::read_key());
  EXPECT_TRUE(con::key_waiting());
  EXPECT_EQ(key::kUp, con::read_key());
  EXPECT_EQ('x', con::read_key());
  EXPECT_EQ(0, con::read_key());
  EXPECT_EQ(key::kCtrlPgUp, con::read_key());
  EXPECT_EQ(key::kBackspace, con::read_key());
  EXPECT_EQ(key::kEnter, con::read_key());
  EXPECT_FALSE(con::wait_key(30)) << "nothing more came";
}

TEST_F(Terminal, ALoneEscIsTheEscKeyAfterTheShortWait) {
  con::open_terminal(slave, slave);
  type("\x1b");
  EXPECT_EQ(key::kEsc, con::read_key());
  // With a letter behind it the Esc byte is Alt: Alt-B, not Esc and then a typed "b".
  type("\x1b" "b");
  EXPECT_EQ(0, con::read_key());
  // 48 is the scan code of the B key, the second half of Alt-B.
  EXPECT_EQ(48, con::read_key());
  EXPECT_FALSE(con::wait_key(30));
}

// The terminal's answers to the identity query come among the keys, in pieces further apart
// than the Esc wait, with keys typed before, between and after them: the keys arrive as typed,
// no byte of an answer is a key, and from the next frame on REP is sent as the terminal that
// answered repeats: after any character on xterm, after ASCII only on tmux, never on GNU screen
// or a terminal that says nothing (TERM=xterm-256color all the while).
TEST_F(Terminal, TheTerminalsAnswersAreNoKeysAndDecideWhatREPRepeats) {
  struct Case {
    const char* terminal;
    std::vector<std::string> pieces;
    bool rep_ascii, rep_any;
  } cases[] = {
      {"xterm 379", {"a\x1b", "P>|XTe", "rm(379)\x1b", "\\\x1b[>41;3", "79;0cb"}, true, true},
      {"tmux 3.3a", {"a\x1bP>|tmux 3.3a\x1b\\\x1b[", ">84;0;0c", "b"}, true, false},
      {"GNU screen 4.9", {"a\x1b[>83;40900;0cb"}, false, false},
      {"no answer", {"a", "b"}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.terminal);
    con::open_terminal(slave, slave);
    EXPECT_NE(std::string::npos, output().find("\x1b[>q\x1b[>c"));
    std::thread line([&] {
      for (const std::string& p : c.pieces) {
        type(p);
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
      }
    });
    EXPECT_EQ('a', con::read_key());
    EXPECT_EQ('b', con::read_key());
    line.join();
    EXPECT_FALSE(con::wait_key(300)) << "no byte of an answer arrives as a key";
    for (int col = 1; col <= 80; ++col) {
      con::put_cell(col, 3, 0xCD, 0x1F);  // a double line
      con::put_cell(col, 5, 'A', 0x1F);
    }
    con::flush();
    const std::string out = output();
    EXPECT_EQ(c.rep_ascii, out.find("A\x1b[79b") != std::string::npos) << out;
    EXPECT_EQ(c.rep_any, out.find("\xe2\x95\x90\x1b[79b") != std::string::npos) << out;
    con::close_console();
    output();
  }
}

TEST_F(Terminal, CtrlCWithTheBreakCheckOnWritesCaretCAndEnds) {
  con::open_terminal(slave, slave);
  con::flush();
  output();
  // The literal is split because a hex escape takes in every hex digit after it, and a, b and c
  // are hex digits.
  type("\x03" "abc");
  EXPECT_EQ(255, halt_code([] { return con::read_key(); }));
  EXPECT_NE(std::string::npos, output().find("^C"));
  EXPECT_FALSE(con::key_waiting()) << "the waiting keys were dropped";
  con::set_break_check(false);
  type("\x03");
  EXPECT_EQ(3, con::read_key());
}

TEST_F(Terminal, TerminationAndHangUpEndTheProgramFromTheKeyWait) {
  con::open_terminal(slave, slave);
  // The signal comes before the key wait begins; it must be remembered and end the program there,
  // with 128 + 15 = 143.
  raise(SIGTERM);
  EXPECT_EQ(128 + SIGTERM, halt_code([] { return con::read_key(); }));
  con::close_console();
  con::open_terminal(slave, slave);
  raise(SIGHUP);
  EXPECT_EQ(128 + SIGHUP, halt_code([] { return static_cast<int>(con::wait_key(10000)); }));
  con::close_console();
  con::open_terminal(slave, slave);
  // Sent from another thread, so it may well come while the key wait is blocked in poll.
  std::thread sender([] { kill(getpid(), SIGTERM); });
  EXPECT_EQ(128 + SIGTERM, halt_code([] { return con::read_key(); }));
  sender.join();
  con::close_console();
  con::open_terminal(slave, slave);
  // No SIGHUP is sent for this, as the slave is not the controlling terminal. The key wait has to
  // notice the end of input and report it as a hang-up.
  close(master);
  master = -1;
  EXPECT_EQ(128 + SIGHUP, halt_code([] { return con::read_key(); })) << "the input ended";
}

TEST_F(Terminal, AStartedProgramGetsTheNormalModesAndTheScreenIsRepaintedAfter) {
  con::open_terminal(slave, slave);
  con::write_text("menu");
  con::set_cursor_shape(4, 7);  // the underline the executor shows while a program runs
  con::flush();
  EXPECT_NE(std::string::npos, output().find("\x1b[3 q"));
  con::release_terminal();
  // Unlike closing, releasing sends no "ESC[0 q", which would reset the shape.
  EXPECT_EQ("\x1b[0m\x1b[?25h\x1b[?7h", output()) << "the cursor keeps its shape for the program";
  struct termios mid;
  ASSERT_EQ(0, tcgetattr(slave, &mid));
  EXPECT_EQ(cooked.c_lflag, mid.c_lflag);
  con::flush();
  EXPECT_EQ("", output()) << "nothing is drawn while the program runs";
  // The program leaves the terminal's open file non-blocking, as some do.
  fcntl(slave, F_SETFL, fcntl(slave, F_GETFL) | O_NONBLOCK);
  con::reclaim_terminal();
  // The flag belongs to the open file, which a started program shares, so it outlasts that
  // program.
  EXPECT_EQ(0, fcntl(slave, F_GETFL) & O_NONBLOCK) << "blocking again: no frame is cut short";
  struct termios raw;
  ASSERT_EQ(0, tcgetattr(slave, &raw));
  EXPECT_EQ(0u, raw.c_lflag & (ICANON | ECHO));
  EXPECT_EQ("", output()) << "the key modes wait for the repaint, to go in one write with it";
  con::flush();
  const std::string out = output();
  EXPECT_EQ(0u, out.find("\x1b[?1l\x1b>\x1b[?7l"));
  EXPECT_NE(std::string::npos, out.find("\x1b[2J\x1b[Hmenu")) << "every cell again";
}

TEST_F(Terminal, AResizeRepaintsAtTheNewSize) {
  con::open_terminal(slave, slave);
  con::flush();
  output();
  resize(60, 20);
  raise(SIGWINCH);
  con::flush();
  EXPECT_EQ("\x1b[0m\x1b[H\x1b[2J" + std::string(con::kTooSmallNotice), output());
  resize(90, 27);
  raise(SIGWINCH);
  EXPECT_FALSE(con::wait_key(1));
  // The left margin is (90 - 80) / 2 = 5 and the top one (27 - 25) / 2 = 1, so the screen starts
  // at row 2, column 6. The 30 bytes compared end with the first row's erase and the LF to the
  // next.
  EXPECT_EQ("\x1b[0m\x1b[2J\x1b[2;6H\x1b[0;37;40m\x1b[80X\n", output().substr(0, 30))
      << "the screen in the middle, the rest cleared in the default colours";
  con::close_console();
  setenv("MENU_NOCENTER", "1", 1);
  con::open_terminal(slave, slave);
  con::flush();
  // Removed once the screen is drawn, so later tests are centred again.
  unsetenv("MENU_NOCENTER");
  const std::string out = output();
  EXPECT_NE(std::string::npos, out.find("\x1b[1;81H\x1b[K")) << "top left, the outside painted";
  size_t erased = 0;
  for (size_t p = out.find("\x1b[K"); p != std::string::npos; p = out.find("\x1b[K", p + 1)) ++erased;
  EXPECT_EQ(size_t(27), erased) << "columns 81-90 of rows 1-25, and rows 26 and 27";
}

TEST_F(Terminal, AStopFromOutsideGivesTheTerminalBackAndTheContinueTakesItAgain) {
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    con::open_terminal(slave, slave);
    con::write_text("menu");
    con::flush();
    raise(SIGTSTP);
    // Continued: raw mode again, and the next flush repaints every cell.
    con::flush();
    struct termios now;
    tcgetattr(slave, &now);
    // The result travels in the exit status, and _exit leaves without running the test program's
    // own clean-up in the child.
    _exit((now.c_lflag & (ICANON | ECHO)) == 0 ? 0 : 1);
  }
  int status = 0;
  // WUNTRACED makes the wait return when the child stops, not only when it ends.
  ASSERT_EQ(pid, waitpid(pid, &status, WUNTRACED));
  ASSERT_TRUE(WIFSTOPPED(status));
  struct termios mid;
  ASSERT_EQ(0, tcgetattr(slave, &mid));
  EXPECT_EQ(cooked.c_lflag, mid.c_lflag) << "the shell gets the normal mode while it is stopped";
  EXPECT_TRUE(ends_with(output(), "\x1b[0m\x1b[0 q\x1b[?25h\x1b[?7h"));
  ASSERT_EQ(0, kill(pid, SIGCONT));
  ASSERT_EQ(pid, waitpid(pid, &status, 0));
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(0, WEXITSTATUS(status)) << "raw mode again after the continue";
  const std::string out = output();
  EXPECT_NE(std::string::npos, out.find("\x1b[?1l\x1b>\x1b[?7l")) << "the key modes again";
  EXPECT_NE(std::string::npos, out.find("\x1b[2J\x1b[Hmenu")) << "every cell again";
}

TEST_F(Terminal, NoColourGivesTheMonochromeScreen) {
  setenv("NO_COLOR", "1", 1);
  con::open_terminal(slave, slave);
  EXPECT_EQ(7, con::video_mode());
  // Cleared before the second open, so that mode 7 there comes from TERM alone.
  unsetenv("NO_COLOR");
  setenv("TERM", "dumb", 1);
  con::open_terminal(slave, slave);
  EXPECT_EQ(7, con::video_mode());
}

TEST_F(Terminal, AFatalSignalRestoresTheTerminalBeforeTheProgramDies) {
  // A fault of the program, and the signals from outside that end a process by default.
  for (int sig : {SIGABRT, SIGSEGV, SIGQUIT, SIGUSR1, SIGALRM, SIGXCPU}) {
    SCOPED_TRACE(strsignal(sig));
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      con::open_terminal(slave, slave);
      con::flush();
      if (sig == SIGABRT) abort();
      raise(sig);
      // Reached only if the signal did not kill the child; the normal exit then fails the
      // WIFSIGNALED check.
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(pid, waitpid(pid, &status, 0));
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(sig, WTERMSIG(status)) << "the process ends as the signal would end it";
    const std::string out = output();
    EXPECT_TRUE(ends_with(out, "\x1b[0m\x1b[0 q\x1b[?25h\x1b[?7h")) << out;
    struct termios back;
    ASSERT_EQ(0, tcgetattr(slave, &back));
    EXPECT_EQ(cooked.c_lflag, back.c_lflag);
    // Puts the modes back for the next signal, so that one failed restore does not carry over.
    ASSERT_EQ(0, tcsetattr(slave, TCSANOW, &cooked));
  }
}

// Single lines through the line-drawing set: in a UTF-8 locale only after the terminal said it is
// one verified to show them (xterm, tmux, GNU screen by their own answers, whatever TERM says),
// never for TERM=linux (the Linux console ignores the switch in UTF-8 mode, whatever the
// locale); in the C locale by TERM's entry alone. A run that pays: no two alike (no REP).
TEST_F(Terminal, TheLineDrawingSetIsUsedWhereTheTerminalIsKnownToShowIt) {
  const char* const kXterm = "\x1bP>|XTerm(379)\x1b\\\x1b[>41;379;0c";
  const char* const kTmux = "\x1bP>|tmux 3.3a\x1b\\\x1b[>84;0;0c";
  const char* const kScreen = "\x1b[>83;40900;0c";
  const struct {
    const char* term;
    const char* lang;
    const char* answer;
    const char* switch_in;  // nullptr: the set never used
  } cases[] = {
      {"xterm-256color", "C.UTF-8", kXterm, "\x1b(0"},
      {"tmux-256color", "C.UTF-8", kTmux, "\x1b)0\x0e"},
      {"xterm-256color", "C.UTF-8", kTmux, "\x1b(0"},
      {"screen", "C.UTF-8", kScreen, "\x1b)0\x0e"},
      {"xterm-256color", "C.UTF-8", "", nullptr},
      {"xterm-256color", "C.UTF-8", "\x1b[>85;95;0c", nullptr},  // rxvt-unicode: not verified
      {"linux", "C.UTF-8", kXterm, nullptr},
      {"linux", "C", "", nullptr},
      {"tmux-256color", "C", "", "\x1b)0\x0e"},
      {"xterm-256color", "C", "", "\x1b(0"},
      {"rxvt-unicode", "C", "", "\x1b(0"},  // by its terminfo entry
      {"rxvt-unicode", "C.UTF-8", "", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.term) + ", " + c.lang + (*c.answer ? ", answered" : ""));
    setenv("TERM", c.term, 1);
    setenv("LANG", c.lang, 1);
    con::open_terminal(slave, slave);
    type(c.answer);
    EXPECT_FALSE(con::wait_key(300));  // the answers are read, no key comes of them
    output();
    con::write_text("\xC3\xC5\xC3\xC5\xC3\xC5\xC3\xC5");
    con::flush();
    const std::string out = output();
    if (c.switch_in) {
      EXPECT_NE(std::string::npos, out.find(std::string(c.switch_in) + "tntntntn")) << out;
    } else {
      EXPECT_EQ(std::string::npos, out.find_first_of("\x0e\x0f")) << out;
      EXPECT_EQ(std::string::npos, out.find("\x1b(0")) << out;
    }
    con::close_console();
  }
}

// Once the set was used, every way out switches back to the normal set before the modes and
// attributes (a frame cut off by a signal may have left it in): the end, a fatal signal, a
// started program and a stop. After the continue G1 is designated anew, as a started program
// or the shell may have changed it.
TEST_F(Terminal, EveryWayOutSwitchesBackToTheNormalSetOnceTheLineSetWasUsed) {
  setenv("LANG", "C", 1);
  enum Way { kEnd, kSignal, kProgram, kStop };
  const struct {
    const char* term;
    const char* back;
  } terms[] = {{"tmux-256color", "\x0f"}, {"xterm-256color", "\x1b(B"}};
  for (const auto& t : terms)
    for (Way way : {kEnd, kSignal, kProgram, kStop}) {
      SCOPED_TRACE(std::string(t.term) + ", way " + std::to_string(way));
      setenv("TERM", t.term, 1);
      const pid_t pid = fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        con::open_terminal(slave, slave);
        con::write_text("\xDA\xC4\xC4\xC4\xC4\xBF");
        con::flush();
        if (way == kEnd) con::close_console();
        if (way == kSignal) raise(SIGSEGV);
        if (way == kProgram) con::release_terminal();
        if (way == kStop) {
          raise(SIGTSTP);
          con::flush();
          con::close_console();
        }
        _exit(0);
      }
      int status = 0;
      ASSERT_EQ(pid, waitpid(pid, &status, WUNTRACED));
      std::string out = output();
      ASSERT_NE(std::string::npos, out.find("lqqqqk")) << out;
      const size_t reset = out.rfind("\x1b[0m");
      ASSERT_NE(std::string::npos, reset) << out;
      const size_t n = std::strlen(t.back);
      EXPECT_EQ(t.back, out.substr(reset - n, n)) << out;
      EXPECT_TRUE(ends_with(out, "\x1b[?25h\x1b[?7h")) << out;
      if (way == kStop) {
        ASSERT_TRUE(WIFSTOPPED(status));
        ASSERT_EQ(0, kill(pid, SIGCONT));
        ASSERT_EQ(pid, waitpid(pid, &status, 0));
        out = output();
        EXPECT_NE(std::string::npos, out.find(std::string(t.term[0] == 't' ? "\x1b)0\x0e" : "\x1b(0") + "lqqqqk"))
            << "the repaint after the continue: " << out;
      }
      struct termios back;
      ASSERT_EQ(0, tcgetattr(slave, &back));
      EXPECT_EQ(cooked.c_lflag, back.c_lflag);
      ASSERT_EQ(0, tcsetattr(slave, TCSANOW, &cooked));
    }
}

// The line-drawing sets built in for the names the console knows are those of the installed
// entries (read through libtinfo as for any other name): acsc and the way it is switched.
TEST(TermLines, TheBuiltInSetsAreTheInstalledEntries) {
  int entries = 0;
  for (const char* term : {"xterm", "xterm-256color", "tmux-256color", "screen", "screen-256color"}) {
    SCOPED_TRACE(term);
    os::TermCaps caps;
    if (!os::read_terminfo(term, caps)) continue;  // no entry installed
    ++entries;
    ASSERT_TRUE(caps.acs_shift || caps.acs_designate);
    con::LineSet known;
    ASSERT_TRUE(con::known_line_set(term, known));
    const con::LineSet entry = con::line_set_from(caps.acsc.c_str(), caps.acs_shift);
    EXPECT_EQ(std::string(entry.set, con::kLineChars), std::string(known.set, con::kLineChars));
    EXPECT_EQ(entry.shift, known.shift);
    EXPECT_TRUE(known.any());
  }
  EXPECT_GT(entries, 0) << "xterm and screen come with ncurses-base";
  con::LineSet linux_set;
  EXPECT_TRUE(con::known_line_set("linux", linux_set));
  EXPECT_FALSE(linux_set.any()) << "never on the Linux console";
  EXPECT_FALSE(con::known_line_set("rxvt-unicode", linux_set));
}

}  // namespace

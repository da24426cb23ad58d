// The screens of the three programs in a second emulator: each program runs in the harness's
// pseudo-terminal (libvterm) and every byte it writes goes on to a pane of a private tmux server
// too; at each step both screens are compared cell by cell, colours and cursor included. Each
// scene runs under the TERM values tmux users set inside it, which choose the sequences sent.
#include "tests/common/screenpane.h"
#include "tests/common/termbytes.h"
#include "tests/common/tmuxpane.h"
#include "tests/e2e/login_scene.h"
#include "tests/e2e/menuexec_scene.h"
#include "tests/e2e/menumaint_scene.h"
#include "tests/e2e/usermaint_scene.h"

namespace {

using namespace vt::keys;

const char* const kTerms[] = {"xterm-256color", "tmux-256color", "screen-256color"};

// A program in the harness with tmux beside it (or GNU screen, with Pane = vt::ScreenPane).
template <class Pane>
struct MirroredIn {
  vt::Terminal t;
  Pane pane;
  ::testing::AssertionResult start(vt::Spawn s, const std::string& term) {
    s.env.push_back("TERM=" + term);
    if (!pane.start(s.cols, s.rows)) return ::testing::AssertionFailure() << pane.error();
    pane.mirror(t);
    if (!t.start(s)) return ::testing::AssertionFailure() << t.error();
    return ::testing::AssertionSuccess();
  }
  // Both emulators show the same (the scenes wait on a settled screen before).
  ::testing::AssertionResult same(const char* step) {
    const std::string d = compare();
    if (d.empty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << step << ": the emulators differ\n" << d;
  }
  std::string compare();
};
template <>
std::string MirroredIn<vt::TmuxPane>::compare() {
  return vt::CompareWithTmux(t, pane);
}
template <>
std::string MirroredIn<vt::ScreenPane>::compare() {
  return vt::CompareWithScreen(t, pane);
}
using Mirrored = MirroredIn<vt::TmuxPane>;

// REP sequences (CSI n b) in the output.
bool SentRep(const std::string& out) {
  for (size_t p = out.find("\x1b["); p != std::string::npos; p = out.find("\x1b[", p + 1)) {
    size_t j = p + 2;
    while (j < out.size() && out[j] >= '0' && out[j] <= '9') ++j;
    if (j > p + 2 && j < out.size() && out[j] == 'b') return true;
  }
  return false;
}

// The executor from the log-in to END: the log-in screen, the menu, the help box over it, a
// program's output after the screen was cleared for it, the menu repainted after it, the
// cleared screen at the end. identity: what the terminal answers to the executor's query
// (null: libvterm's own answers); lang: the locale (C.UTF-8 unless given).
template <class Pane = vt::TmuxPane>
void ExecutorFromLogInToEnd(int cols, int rows, int c0, int r0, const std::string& term,
                            const char* identity, const char* lang = "C.UTF-8") {
  vt::TempDir dir;
  dir.write("SHOW.SH", "#!/bin/sh\necho 'first line'\necho 'second line'\nread line\n", true);
  scene::WriteMenu(dir, "MAIN.MDF",
                   {scene::Item("Run the program", "SHOW.SH", "Shows two lines.\nThen waits."),
                    scene::Item("Leave", "END")});
  login_scene::WriteMenuUser(dir);
  vt::Spawn s = scene::Executor(dir, {"MAIN"});
  s.cols = cols;
  s.rows = rows;
  s.env.push_back(std::string("LANG=") + lang);
  if (identity) {
    s.answer_identity = true;
    s.identity = identity;
  }
  MirroredIn<Pane> m;
  ASSERT_TRUE(m.start(s, term));
  vt::Terminal& t = m.t;
  ASSERT_TRUE(t.wait_text(20 + c0, 6 + r0, "PLEASE ENTER YOUR USER IDENTIFICATION CODE")) << t.dump();
  EXPECT_TRUE(m.same("log-in"));

  t.send("menu\r");
  ASSERT_TRUE(t.wait_contains("Run the program")) << t.dump();
  ASSERT_TRUE(t.wait_for(
      [&] { return t.cell(scene::Centre("Run the program") + c0, 9 + r0).fg == scene::kHigh; }))
      << t.dump(true);
  EXPECT_TRUE(m.same("menu"));

  t.send(kF1);
  ASSERT_TRUE(t.wait_contains("Shows two lines.")) << t.dump();
  EXPECT_TRUE(m.same("help box"));
  t.send("x");
  ASSERT_TRUE(t.wait_for([&] { return !t.contains("Shows two lines."); })) << t.dump();
  EXPECT_TRUE(m.same("help box closed"));

  t.send(kEnter);
  ASSERT_TRUE(t.wait_contains("second line")) << t.dump();
  EXPECT_TRUE(m.same("a program's output"));
  t.send("\r");
  ASSERT_TRUE(t.wait_contains("Run the program")) << t.dump();
  EXPECT_TRUE(m.same("repaint after the program"));

  t.send(std::string(kDown) + kEnter);
  ASSERT_TRUE(t.wait_exit()) << t.dump();
  EXPECT_TRUE(m.same("after END"));
  // tmux's answers let the executor repeat ASCII characters; screen's and none never do. Both
  // let the menu's single line go through the line-drawing set (SO ... SI, or ESC ( 0 ... ESC ( B
  // under xterm-256color); none does so only in the C locale.
  EXPECT_EQ("", vt::LineSetMisuse(t.output()));
  if (identity) {
    EXPECT_EQ(SentRep(t.output()), std::string(identity) == vt::identity::kTmux);
    const std::string& out = t.output();
    EXPECT_EQ(out.find("\x0eq") != std::string::npos || out.find("\x1b(0q") != std::string::npos,
              *identity != 0 || std::string(lang) == "C");
  }
}

// On 80 x 25 with the screen top left, on 100 x 30 centred.
TEST(TmuxScenes, TheExecutorFromLogInToEndShowsAlikeInBoth) {
  struct Size {
    int cols, rows, col0, row0;
  } sizes[] = {{80, 25, 0, 0}, {100, 30, 10, 2}};
  for (const Size& size : sizes)
    for (const char* term : kTerms) {
      SCOPED_TRACE(std::string(term) + " on " + std::to_string(size.cols) + "x" +
                   std::to_string(size.rows));
      ExecutorFromLogInToEnd(size.cols, size.rows, size.col0, size.row0, term, nullptr);
    }
}

// tmux answers the executor's identity query itself, whatever TERM says: with its answers
// (REP after ASCII characters) and with none at all, the screens are the same in both.
// In the C locale too, where the single lines go through the set by TERM's entry alone.
TEST(TmuxScenes, TheExecutorShowsAlikeWithTmuxsOwnAnswersAndWithNone) {
  for (const char* lang : {"C.UTF-8", "C"})
    for (const char* term : kTerms)
      for (const char* identity : {vt::identity::kTmux, ""}) {
        SCOPED_TRACE(std::string(term) + (*identity ? ", tmux's answers, " : ", no answers, ") + lang);
        ExecutorFromLogInToEnd(80, 25, 0, 0, term, identity, lang);
      }
}

// GNU screen answers the query itself (DA2 83): with its answers the screens are the same in
// screen's window under the TERM values its users set, xterm-256color included (no REP, and no
// erasing in a colour, which its windows do not honour); without them under its own names.
TEST(ScreenScenes, TheExecutorShowsAlikeInGnuScreenWithItsOwnAnswers) {
  const struct {
    const char* term;
    const char* identity;
    const char* lang;
  } cases[] = {{"screen", vt::identity::kScreen, "C.UTF-8"},
               {"screen-256color", vt::identity::kScreen, "C.UTF-8"},
               {"xterm-256color", vt::identity::kScreen, "C.UTF-8"},
               {"screen", "", "C.UTF-8"},
               {"screen", "", "C"},
               {"xterm-256color", vt::identity::kScreen, "C"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.term) + (*c.identity ? ", screen's answers, " : ", no answers, ") + c.lang);
    ExecutorFromLogInToEnd<vt::ScreenPane>(80, 25, 0, 0, c.term, c.identity, c.lang);
  }
}

// The first cell outside the 80 x 25 screen at (col0, row0) that is not a blank in the
// terminal's default background (black with black_outside), or an empty string.
std::string OutsideWrong(const vt::Terminal& t, int cols, int rows, int col0, int row0,
                         bool black_outside) {
  for (int row = 1; row <= rows; ++row)
    for (int col = 1; col <= cols; ++col) {
      if (col > col0 && col <= col0 + 80 && row > row0 && row <= row0 + 25) continue;
      const vt::Cell c = t.cell(col, row);
      if (c.cp != ' ' || c.bg != (black_outside ? 0 : -1))
        return "cell " + std::to_string(col) + "," + std::to_string(row) + ": bg " +
               std::to_string(c.bg);
    }
  return {};
}

// One column or one row more than the screen is a larger terminal like any other: the screen
// centred (the offset rounds to 0), the outside left in the terminal's default colours, never
// erased in a colour, at the start and after a resize between any two sizes; with
// MENU_NOCENTER=1 the outside is painted black.
TEST(TmuxScenes, ATerminalOneColumnOrRowLargerKeepsItsOutsideInItsOwnColours) {
  struct Size {
    int cols, rows, col0, row0;
  } const sizes[] = {{81, 25, 0, 0}, {80, 26, 0, 0}, {81, 26, 0, 0},
                     {100, 30, 10, 2}, {80, 25, 0, 0}, {81, 25, 0, 0}};
  for (const char* term : kTerms)
    for (const bool nocenter : {false, true}) {
      if (nocenter && std::string(term) != kTerms[0]) continue;
      SCOPED_TRACE(std::string(term) + (nocenter ? ", MENU_NOCENTER=1" : ""));
      vt::TempDir dir;
      scene::WriteMenu(dir, "MAIN.MDF", {scene::Item("Run the program", "SHOW.SH"),
                                         scene::Item("Leave", "END")});
      dir.write("SHOW.SH", "#!/bin/sh\necho 'first line'\nread line\n", true);
      login_scene::WriteMenuUser(dir);
      vt::Spawn s = scene::Executor(dir, {"MAIN"});
      if (nocenter) s.env.push_back("MENU_NOCENTER=1");
      s.cols = sizes[0].cols;
      s.rows = sizes[0].rows;
      Mirrored m;
      ASSERT_TRUE(m.start(s, term));
      vt::Terminal& t = m.t;
      ASSERT_TRUE(t.wait_text(20, 6, "PLEASE ENTER YOUR USER IDENTIFICATION CODE")) << t.dump();
      t.send("menu\r");
      ASSERT_TRUE(t.wait_for([&] { return scene::MenuShown(t, 1, "Run the program", 1); }))
          << t.dump();
      bool first = true;
      for (const Size& size : sizes) {
        const std::string at = std::to_string(size.cols) + "x" + std::to_string(size.rows);
        SCOPED_TRACE(at);
        const bool larger = size.cols > 80 || size.rows > 25;
        const int c0 = nocenter ? 0 : size.col0, r0 = nocenter ? 0 : size.row0;
        if (!first) {
          t.clear_output();
          m.pane.resize(size.cols, size.rows);
          t.resize(size.cols, size.rows);
          ASSERT_TRUE(t.wait_for([&] {
            return t.text_at(scene::Centre("Run the program") + c0, 9 + r0, 15) == "Run the program";
          })) << t.dump();
        }
        first = false;
        EXPECT_EQ("", OutsideWrong(t, size.cols, size.rows, c0, r0, nocenter)) << t.dump(true);
        if (larger && !nocenter) {
          EXPECT_EQ("", vt::ColouredEraseOutside(t.output(), size.cols));
        }
        EXPECT_TRUE(m.same(("the menu at " + at).c_str()));
      }
      // A program's output, and the menu repainted after it.
      t.clear_output();
      t.send(kEnter);
      ASSERT_TRUE(t.wait_contains("first line")) << t.dump();
      t.send("\r");
      ASSERT_TRUE(t.wait_for([&] { return scene::MenuShown(t, 1, "Run the program", 1); }))
          << t.dump();
      const Size& last = sizes[sizeof sizes / sizeof sizes[0] - 1];
      EXPECT_EQ("", OutsideWrong(t, last.cols, last.rows, 0, 0, nocenter)) << t.dump(true);
      if (!nocenter) {
        EXPECT_EQ("", vt::ColouredEraseOutside(t.output(), last.cols));
      }
      EXPECT_TRUE(m.same("the repaint after the program"));
    }
}

// The menu editor's form, filled in part, with a field's help over it.
TEST(TmuxScenes, TheMenuEditorsFormShowsAlikeInBoth) {
  for (const char* term : kTerms) {
    SCOPED_TRACE(term);
    vt::TempDir dir;
    Mirrored m;
    ASSERT_TRUE(m.start(mmscene::Editor(dir), term));
    vt::Terminal& t = m.t;
    ASSERT_TRUE(t.wait_text(30, 2, "MENU MAINTENANCE SYSTEM")) << t.dump();
    ASSERT_TRUE(mmscene::WaitCursor(t, 21, 5)) << t.dump();
    EXPECT_TRUE(m.same("the empty form"));

    t.send(std::string("main") + kEnter);
    ASSERT_TRUE(t.wait_contains("*** WARNING ***")) << t.dump();
    EXPECT_TRUE(m.same("the new file's warning"));
    t.send(std::string("Y") + kEnter);
    ASSERT_TRUE(mmscene::WaitCursor(t, 11, 7)) << t.dump();
    t.send(std::string("Main Menu") + kEnter + "First item" + kEnter);
    ASSERT_TRUE(mmscene::WaitCursor(t, 50, 10)) << t.dump();  // the item's level
    EXPECT_TRUE(m.same("title and an item"));

    const std::string form = t.dump();
    t.send(kF1);
    ASSERT_TRUE(t.wait_for([&] { return t.dump() != form; })) << t.dump();
    EXPECT_TRUE(m.same("the field's help"));
    t.send(kEsc);
    ASSERT_TRUE(t.wait_for([&] { return t.dump() == form; })) << t.dump();
    EXPECT_TRUE(m.same("the help closed"));
  }
}

// The user editor's form for a known user, with the end question over it.
TEST(TmuxScenes, TheUserEditorsFormShowsAlikeInBoth) {
  for (const char* term : kTerms) {
    SCOPED_TRACE(term);
    vt::TempDir dir;
    umscene::WriteUsers(dir, 30);
    Mirrored m;
    ASSERT_TRUE(m.start(umscene::Usermaint(dir), term));
    vt::Terminal& t = m.t;
    ASSERT_TRUE(umscene::WaitNewCycle(t)) << t.dump();
    EXPECT_TRUE(m.same("the empty form"));

    t.send(std::string("U007") + kEnter);
    ASSERT_TRUE(t.wait_contains("Name 7")) << t.dump();
    EXPECT_TRUE(m.same("a user's record"));

    t.send(kF10);
    ASSERT_TRUE(t.wait_contains("Are You Sure You Want To End This Program?")) << t.dump();
    EXPECT_TRUE(m.same("the question"));
    t.send(std::string("N") + kEnter);
    ASSERT_TRUE(t.wait_for([&] { return !t.contains("Are You Sure"); })) << t.dump();
    EXPECT_TRUE(m.same("the question answered"));
  }
}

}  // namespace

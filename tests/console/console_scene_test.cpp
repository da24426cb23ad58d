// The console on a real terminal emulator: a program in a pseudo-terminal under libvterm, every
// code page 437 byte and attribute read back from the emulated cells, the bottom-right cell
// written without scrolling, keys typed as xterm sends them, and the break key's end.
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/common/vtscreen.h"

namespace {

const std::string kProbe = std::string(MENU_BIN_DIR) + "/tests/console/console_probe";

TEST(ConsoleScene, CellsColoursKeysAndTheBreakKeyOnARealTerminal) {
  vt::Terminal t;
  vt::Spawn probe;
  probe.argv = {kProbe};
  ASSERT_TRUE(t.start(probe)) << t.error();
  ASSERT_TRUE(t.wait_text(1, 1, "TOP")) << t.dump(true);
  ASSERT_TRUE(t.wait_stable(100));
  for (int b = 0; b < 256; ++b) {
    SCOPED_TRACE(b);
    const vt::Cell c = t.cell(1 + b % 80, 2 + b / 80);
    EXPECT_EQ(b == 0 ? ' ' : b, c.ch);
    EXPECT_EQ(b & 0x0F, c.fg);
    EXPECT_EQ((b >> 4) & 0x07, c.bg);
    EXPECT_EQ((b & 0x80) != 0, c.blink);
  }
  const vt::Cell z = t.cell(80, 25);
  EXPECT_EQ('Z', z.ch);
  EXPECT_EQ(15, z.fg);
  EXPECT_EQ(1, z.bg);
  EXPECT_EQ("TOP", t.text_at(1, 1, 3)) << "the bottom-right cell did not scroll the screen";
  const vt::Cell blank = t.cell(40, 20);
  EXPECT_EQ(7, blank.fg) << "blanks carry explicit colours too";
  EXPECT_EQ(0, blank.bg);

  t.send(std::string(vt::keys::kUp) + "a" + vt::keys::kF12 + vt::keys::kBackspace +
         vt::keys::kCtrlPgUp + "\x1b[1~" + "\n");
  EXPECT_TRUE(t.wait_text(1, 10, "0 72 97 0 134 8 0 132 0 71 13 ")) << t.dump();
  t.send(vt::keys::kEsc);
  EXPECT_TRUE(t.wait_text(1, 10, "0 72 97 0 134 8 0 132 0 71 13 27 ")) << t.dump();

  t.send(vt::keys::kCtrlC);
  ASSERT_TRUE(t.wait_exit());
  EXPECT_EQ(255, t.exit_status());
  EXPECT_TRUE(t.contains("^C"));
  EXPECT_TRUE(t.cursor_visible()) << "the terminal is given back with its cursor";
}

// A terminal type outside the console's own table is driven as its terminfo entry says:
// erasing where it has bce (with el, ed, ech, cub1, cuf), or where it shows no colours and the
// blanks are in its default ones; SGR 90-97 only with 16 colours, no colours below 8 (black on
// black is then not shown, as on a monochrome screen); without an entry, the plain output in
// colour. The entries are compiled by
// tic into the test's own directory; the screen is right on the emulator in every case.
TEST(ConsoleScene, AnUnknownTerminalTypeIsDrivenAsItsTerminfoEntrySays) {
  const std::string caps =
      "cols#80, lines#25, clear=\\E[H\\E[2J, cub1=^H, cuf=\\E[%p1%dC, "
      "cup=\\E[%i%p1%d;%p2%dH, ech=\\E[%p1%dX, ed=\\E[J, el=\\E[K,";
  struct Case {
    const char* term;
    std::string entry;  // terminfo source; empty: no entry
    bool erases, bright, colour;
  } cases[] = {
      {"menu-test-16", "menu-test-16|sixteen colours, " + caps + " bce, colors#16,", true, true, true},
      {"menu-test-8", "menu-test-8|eight colours, " + caps + " colors#8,", false, false, true},
      {"menu-test-mono", "menu-test-mono|no colours, " + caps, true, false, false},
      {"menu-test-none", "", false, true, true},
  };
  vt::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.term);
    if (!c.entry.empty()) {
      dir.write(std::string(c.term) + ".src", c.entry + "\n");
      const std::string tic = "tic -x -o " + dir.path + " " + dir.file(std::string(c.term) + ".src");
      ASSERT_EQ(0, std::system(tic.c_str())) << tic;
    }
    vt::Terminal t;
    vt::Spawn s;
    s.argv = {kProbe};
    s.env = {std::string("TERM=") + c.term, "TERMINFO=" + dir.path};
    ASSERT_TRUE(t.start(s)) << t.error();
    ASSERT_TRUE(t.wait_text(1, 1, "TOP")) << t.dump(true);
    ASSERT_TRUE(t.wait_stable(100));
    const std::string& out = t.output();
    EXPECT_EQ(c.erases, out.find("\x1b[2J") != std::string::npos);
    auto has_param = [&](char first, char last) {
      for (size_t i = 1; i + 2 < out.size(); ++i)
        if ((out[i - 1] == '[' || out[i - 1] == ';') && out[i] == first && out[i + 1] >= '0' &&
            out[i + 1] <= last && (out[i + 2] == ';' || out[i + 2] == 'm'))
          return true;
      return false;
    };
    EXPECT_EQ(c.bright, has_param('9', '7')) << "SGR 90-97";
    EXPECT_EQ(c.colour, has_param('4', '7')) << "SGR 40-47";
    for (int b = 1; b < 256; ++b) {
      const vt::Cell x = t.cell(1 + b % 80, 2 + b / 80);
      ASSERT_EQ(c.colour || (b & 0x77) != 0 ? b : ' ', x.ch) << b;
      if (!c.colour) continue;
      ASSERT_EQ((b >> 4) & 0x07, x.bg) << b;
      if (c.bright) {
        ASSERT_EQ(b & 0x0F, x.fg) << b;
      } else {
        ASSERT_EQ(b & 0x07, x.fg) << b;
        ASSERT_EQ((b & 0x08) != 0, x.bold) << b;
      }
    }
    t.send(vt::keys::kCtrlC);
    ASSERT_TRUE(t.wait_exit());
  }
}

}  // namespace

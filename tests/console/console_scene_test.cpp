// The console on a real terminal emulator: a program in a pseudo-terminal under libvterm, every
// code page 437 byte and attribute read back from the emulated cells, the bottom-right cell
// written without scrolling, keys typed as xterm sends them, and the break key's end.
#include <gtest/gtest.h>

#include "tests/common/vtscreen.h"

namespace {

const std::string kProbe = std::string(MENU_BIN_DIR) + "/tests/console/console_probe";

TEST(ConsoleScene, CellsColoursKeysAndTheBreakKeyOnARealTerminal) {
  vt::Terminal t;
  ASSERT_TRUE(t.start(vt::Spawn{{kProbe}, "", {}, -1, -1, 80, 25, {}})) << t.error();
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

}  // namespace

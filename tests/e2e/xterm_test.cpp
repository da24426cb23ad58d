// The executor in a real xterm (under a private Xvfb display): xterm answers the identity query
// itself, so the menu goes out with REP after the double lines, the single line and the shadow
// (after the line in the line-drawing set in the C locale), and xterm's own
// print action (MC, CSI i, through printerCommand) writes the screen's text to a file, which
// must show every frame and shadow cell. Skipped where xterm or xvfb-run is not installed.
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/common/userdict.h"
#include "tests/e2e/menuexec_scene.h"

namespace {

bool Installed(const char* program) {
  return std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string Repeat(const std::string& s, int n) {
  std::string r;
  for (int i = 0; i < n; ++i) r += s;
  return r;
}

// In the C locale the double lines and the shadow are ASCII stand-ins, and the single line goes
// through xterm's line-drawing set (ESC ( 0, with REP after its first q); in UTF-8 the line is
// sent as UTF-8 with REP, which takes fewer bytes there. Both must print as the line.
TEST(RealXterm, TheMenuDrawnWithXtermsOwnAnswersShowsEveryLineAndShadowCell) {
  if (!Installed("xterm") || !Installed("xvfb-run")) GTEST_SKIP() << "needs xterm and xvfb-run";
  const passwd* pw = getpwuid(geteuid());
  ASSERT_NE(pw, nullptr);
  const struct {
    const char* lang;
    const char *corner_top, *double_line, *corner_bottom, *tee_left, *tee_right, *shadow;
  } locales[] = {{"C.UTF-8", "╔", "═", "╗", "╠", "╣", "░"}, {"C", "+", "=", "+", "+", "+", "#"}};
  for (const auto& l : locales) {
    SCOPED_TRACE(l.lang);
    vt::TempDir dir;
    scene::WriteMenu(dir, "MAIN.MDF", {scene::Item("Run the program", "SHOW.SH"), scene::Item("Leave", "END")});
    InitPageBuffer();
    dict::Write(dir.path, {{pw->pw_name, 255, "Xterm User"}});
    // The executor logs the account in, the menu is printed once drawn, then it is ended.
    const std::string exe = std::string(MENU_BIN_DIR) + "/menuexec/menuexec";
    dir.write("run.sh",
              "cd '" + dir.path + "' || exit 1\n"
              "TERM=xterm-256color LANG=" + l.lang + " '" + exe + "' --account-login --run-dir '' MAIN </dev/tty &\n"
              "sleep 2; printf '\\033[i'; sleep 0.5; kill $!\n",
              true);
    const std::string print = dir.file("printed.txt");
    const std::string cmd = "HOME='" + dir.path + "' timeout 30 xvfb-run -a xterm -u8 -geometry 80x25 " +
                            "-xrm 'XTerm*printerCommand: cat > " + print + "' -xrm 'XTerm*printAttributes: 0' " +
                            "-e sh '" + dir.file("run.sh") + "' >/dev/null 2>&1";
    ASSERT_EQ(0, std::system(cmd.c_str())) << cmd;
    const std::vector<std::string> rows = Lines(dir.read("printed.txt"));
    ASSERT_GE(rows.size(), 24u) << dir.read("printed.txt");
    EXPECT_EQ(rows[0], l.corner_top + Repeat(l.double_line, 78) + l.corner_bottom);
    EXPECT_EQ(rows[2], l.tee_left + Repeat(l.double_line, 78) + l.tee_right);
    EXPECT_NE(rows[7].find(Repeat("─", 61) + " "), std::string::npos) << rows[7];
    EXPECT_NE(rows[21].find(Repeat(l.shadow, 59)), std::string::npos) << rows[21];
    EXPECT_NE(rows[8].find("Run the program"), std::string::npos) << rows[8];
  }
}

}  // namespace

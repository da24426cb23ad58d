// The executor in a real xterm (under a private Xvfb display): xterm answers the identity query
// itself, so the menu goes out with REP after the double lines, the single line and the shadow
// (after the line in the line-drawing set in the C locale), and xterm's own
// print action (MC, CSI i, through printerCommand) writes the screen's text to a file, which
// must show every frame and shadow cell. Beside it, the line-drawing set as xterm and tmux in it
// show it in UTF-8 mode, which the renderer relies on. Skipped where xterm or xvfb-run is not
// installed.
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

// Runs the shell script run.sh of dir in a real xterm (UTF-8, 80 x 25) under a private Xvfb
// display; the script has xterm print its screen (printf '\033[i'). The printed rows.
std::vector<std::string> PrintedByXterm(vt::TempDir& dir, const std::string& script) {
  dir.write("run.sh", script, true);
  const std::string print = dir.file("printed.txt");
  const std::string cmd = "HOME='" + dir.path + "' LANG=C.UTF-8 timeout 30 xvfb-run -a xterm -u8 -geometry 80x25 " +
                          "-xrm 'XTerm*printerCommand: cat > " + print + "' -xrm 'XTerm*printAttributes: 0' " +
                          "-e sh '" + dir.file("run.sh") + "' >/dev/null 2>&1";
  EXPECT_EQ(0, std::system(cmd.c_str())) << cmd;
  return Lines(dir.read("printed.txt"));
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
    const std::vector<std::string> rows = PrintedByXterm(
        dir, "cd '" + dir.path + "' || exit 1\n"
             "TERM=xterm-256color LANG=" + l.lang + " '" + exe + "' --account-login --run-dir '' MAIN </dev/tty &\n"
             "sleep 2; printf '\\033[i'; sleep 0.5; kill $!\n");
    ASSERT_GE(rows.size(), 24u) << dir.read("printed.txt");
    EXPECT_EQ(rows[0], l.corner_top + Repeat(l.double_line, 78) + l.corner_bottom);
    EXPECT_EQ(rows[2], l.tee_left + Repeat(l.double_line, 78) + l.tee_right);
    EXPECT_NE(rows[7].find(Repeat("─", 61) + " "), std::string::npos) << rows[7];
    EXPECT_NE(rows[21].find(Repeat(l.shadow, 59)), std::string::npos) << rows[21];
    EXPECT_NE(rows[8].find("Run the program"), std::string::npos) << rows[8];
  }
}

// What the renderer takes as verified (termanswer.h): in UTF-8 mode xterm shows the single lines
// of its line-drawing set, switched in by SO (G1 designated) and by ESC ( 0, and a REP after one
// repeats it as a line; tmux, attached in that xterm, draws them so too. The same bytes both ways.
TEST(RealXterm, TheLineDrawingSetShowsLinesInUtf8ModeInXtermAndInTmuxThere) {
  if (!Installed("xterm") || !Installed("xvfb-run") || !Installed("tmux"))
    GTEST_SKIP() << "needs xterm, xvfb-run and tmux";
  vt::TempDir dir;
  dir.write("lines", "\x1b[H\x1b[2J\x1b)0\x0elqk\x1b[3b\x0f" "A\r\n\x1b(0xqx\x1b[2b\x1b(B" "A\r\n");
  const std::string tmux = "tmux -S '" + dir.file("tmux.sock") + "' -f /dev/null";
  const struct {
    const char* name;
    std::string script;
  } ways[] = {
      {"xterm", "cat '" + dir.file("lines") + "'; sleep 0.5; printf '\\033[i'; sleep 0.5\n"},
      {"tmux in xterm",
       tmux + " new-session -d -x 80 -y 24 \"cat '" + dir.file("lines") + "'; sleep 30\" \\; set -g status off\n"
       "t=$(tty); (sleep 1.5; printf '\\033[i' > $t; sleep 0.5; " + tmux + " kill-server) &\n" +
       tmux + " attach\n"},
  };
  for (const auto& w : ways) {
    SCOPED_TRACE(w.name);
    const std::vector<std::string> rows = PrintedByXterm(dir, w.script);
    ASSERT_GE(rows.size(), 2u) << dir.read("printed.txt");
    EXPECT_EQ("┌─┐┐┐┐A", rows[0]);
    EXPECT_EQ("│─│││A", rows[1]);
  }
}

}  // namespace

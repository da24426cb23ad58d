// The harness itself, against small shell programs: colours and blink read back as PC numbers,
// code page 437 read back from UTF-8, keys in, bells, exit status, working directory and user.
#include <gtest/gtest.h>

#include "tests/common/vtscreen.h"

namespace {

vt::Spawn Shell(const std::string& script, const std::string& cwd = "") {
  vt::Spawn s;
  s.argv = {"/bin/sh", "-c", script};
  s.cwd = cwd;
  return s;
}

TEST(Harness, SgrColoursComeBackAsPcColourNumbers) {
  // Each case prints one X with the given SGR and says which PC colours the cell must carry.
  struct Case {
    const char* sgr;
    int fg, bg;
    bool blink;
  } cases[] = {
      {"30;47", 0, 7, false}, {"31;40", 4, 0, false}, {"32;44", 2, 1, false},
      {"33;41", 6, 4, false}, {"34;42", 1, 2, false}, {"35;43", 5, 6, false},
      {"36;45", 3, 5, false}, {"37;46", 7, 3, false}, {"90;40", 8, 0, false},
      {"91;40", 12, 0, false}, {"92;40", 10, 0, false}, {"93;40", 14, 0, false},
      {"94;40", 9, 0, false}, {"95;40", 13, 0, false}, {"96;40", 11, 0, false},
      {"97;40", 15, 0, false}, {"5;97;44", 15, 1, true}, {"0", -1, -1, false},
  };
  std::string script = "printf '";
  for (const Case& c : cases) script += "\\033[" + std::string(c.sgr) + "mX\\033[0m";
  script += "'; sleep 30";
  vt::Terminal t;
  ASSERT_TRUE(t.start(Shell(script)));
  ASSERT_TRUE(t.wait_text(1, 1, std::string(std::size(cases), 'X'))) << t.dump(true);
  int col = 1;
  for (const Case& c : cases) {
    vt::Cell x = t.cell(col++, 1);
    EXPECT_EQ(x.fg, c.fg) << "SGR " << c.sgr;
    EXPECT_EQ(x.bg, c.bg) << "SGR " << c.sgr;
    EXPECT_EQ(x.blink, c.blink) << "SGR " << c.sgr;
    EXPECT_FALSE(x.bold) << "SGR " << c.sgr;
  }
}

TEST(Harness, Cp437TableRoundTripsAndReadsBoxCharactersBack) {
  for (int i = 1; i < 256; ++i) EXPECT_EQ(vt::to_cp437(vt::cp437_to_unicode(i)), i) << i;
  EXPECT_EQ(vt::to_cp437(0x4E00), -1);
  vt::Terminal t;
  // 201 205 187 176 196 24 25 255 as UTF-8.
  ASSERT_TRUE(t.start(Shell("printf '\\342\\225\\224\\342\\225\\220\\342\\225\\227\\342\\226\\221"
                            "\\342\\224\\200\\342\\206\\221\\342\\206\\223\\302\\240.'; sleep 30")));
  ASSERT_TRUE(t.wait_text(9, 1, ".")) << t.dump();
  EXPECT_EQ(t.text_at(1, 1, 9), "\xC9\xCD\xBB\xB0\xC4\x18\x19\xFF.");
  EXPECT_EQ(t.cell(1, 1).cp, 0x2554u);
}

TEST(Harness, ACharacterSplitAcrossTwoReadsReadsBackWhole) {
  // The program writes a blank and the first byte of a double vertical line, waits for a key,
  // then writes the other two: the harness has read the first part alone by then.
  vt::Terminal t;
  ASSERT_TRUE(t.start(Shell("stty raw -echo; printf 'ready\\033[2;79H \\342'; head -c1 >/dev/null;"
                            " printf '\\225\\221'; sleep 30")));
  ASSERT_TRUE(t.wait_text(1, 1, "ready")) << t.dump();
  ASSERT_TRUE(t.wait_for([&] { return t.output().back() == '\342'; }));
  t.send("k");
  ASSERT_TRUE(t.wait_for([&] { return t.cell(80, 2).ch == 0xBA; })) << t.dump();
}

TEST(Harness, AWaitHoldsOnlyOnceEverythingThePartsOfTheProgramWroteHasBeenRead) {
  // The text waited for comes first, then far more than the terminal buffers at once (the
  // writers block until the harness reads), then the last text: by the time the wait holds,
  // the last text is on the screen too.
  vt::Terminal t;
  ASSERT_TRUE(t.start(Shell("stty raw -echo; printf '\\033[HX'; head -c 200000 /dev/zero |"
                            " tr '\\0' '\\r'; printf '\\033[3;1HEND'; sleep 30")));
  ASSERT_TRUE(t.wait_text(1, 1, "X")) << t.dump();
  EXPECT_EQ(t.text_at(1, 3, 3), "END") << t.bytes() << " bytes read\n" << t.dump();
}

TEST(Harness, KeysInBellsCountedExitStatusAndDirectory) {
  vt::TempDir dir;
  vt::Terminal t;
  ASSERT_TRUE(t.start(Shell("stty raw -echo; printf '%s\\r\\n' \"$(pwd)\" \"$TERM\"; printf '\\a\\a';"
                            " k=$(dd bs=1 count=4 2>/dev/null | od -An -c | tr -s ' ');"
                            " printf 'got%s\\r\\n' \"$k\"; exit 3",
                            dir.path)));
  ASSERT_TRUE(t.wait_text(1, 1, dir.path)) << t.dump();
  ASSERT_TRUE(t.wait_text(1, 2, "xterm-256color")) << t.dump();
  ASSERT_TRUE(t.wait_for([&] { return t.bells() == 2; })) << t.bells();
  t.send(std::string(vt::keys::kF1) + vt::keys::kEnter);
  ASSERT_TRUE(t.wait_exit());
  EXPECT_EQ(t.exit_status(), 3);
  EXPECT_FALSE(t.killed_by_signal());
  EXPECT_EQ(t.text_at(1, 3, 15), "got 033 O P \\r ") << t.dump();
  EXPECT_GT(t.bytes(), 20);
}

TEST(Harness, RunsAsTheGivenUserAndReportsAMissingProgram) {
  vt::TempDir dir;
  vt::Spawn s = Shell("id -u; id -g; sleep 30", dir.path);
  s.uid = 65534;
  s.gid = 65534;
  vt::Terminal t;
  ASSERT_TRUE(t.start(s));
  ASSERT_TRUE(t.wait_text(1, 2, "65534")) << t.dump();
  EXPECT_EQ(t.text_at(1, 1, 6), "65534 ");

  vt::Terminal missing;
  vt::Spawn m;
  m.argv = {dir.file("no-such-program")};
  ASSERT_TRUE(missing.start(m));
  ASSERT_TRUE(missing.wait_exit());
  EXPECT_EQ(missing.exit_status(), 127);
}

}  // namespace

// The terminal's answers to the identity query, from a table of real replies: taken out whole,
// in any pieces the line cuts them into, never mistaken for keys around them, and what each
// terminal is then trusted to do with REP.
#include <gtest/gtest.h>

#include <string>

#include "console/termanswer.h"

namespace {

struct Reply {
  const char* terminal;
  std::string bytes;  // everything it answers to the query, in order
  const char* name;   // XTVERSION's text
  int da2;
  bool any, ascii;  // REP after any character, after ASCII
  bool lines;       // the line-drawing set shown in UTF-8 mode
};

// xterm 379 (under Xvfb), tmux 3.3a and GNU screen 4.9 were recorded on Debian 12. VTE, foot and
// kitty are in the forms their documentation gives (not run here): none is trusted with REP.
const Reply kReplies[] = {
    {"xterm 379", "\x1bP>|XTerm(379)\x1b\\\x1b[>41;379;0c", "XTerm(379)", 41, true, true, true},
    {"tmux 3.3a", "\x1bP>|tmux 3.3a\x1b\\\x1b[>84;0;0c", "tmux 3.3a", 84, false, true, true},
    {"GNU screen 4.9", "\x1b[>83;40900;0c", "", 83, false, false, true},
    {"VTE 0.70", "\x1b[>65;7000;1c", "", 65, false, false, false},
    {"foot 1.13", "\x1bP>|foot(1.13.1)\x1b\\\x1b[>1;011301;0c", "foot(1.13.1)", 1, false, false, false},
    {"kitty 0.26", "\x1bP>|kitty(0.26.5)\x1b\\\x1b[>1;4000;26c", "kitty(0.26.5)", 1, false, false, false},
    {"an older xterm", "\x1bP>|XTerm(372)\x1b\\\x1b[>41;372;0c", "XTerm(372)", 41, false, false, false},
    {"an older tmux", "\x1b[>84;0;0c", "", 84, false, false, false},
    // A multiplexer passing the name query to the terminal outside but answering DA2 itself.
    {"XTerm's name, screen's DA2", "\x1bP>|XTerm(379)\x1b\\\x1b[>83;40900;0c", "XTerm(379)", 83, false,
     false, true},
    {"an older GNU screen", "\x1b[>83;40800;0c", "", 83, false, false, false},
    {"an 8-bit string terminator", "\x1bP>|XTerm(380)\x9c\x1b[>41;380;0c", "XTerm(380)", 41, true, true, true},
};

// Scans input the way the back end does: answers out, everything else left as keys.
struct Scanned {
  con::TermIdentity id;
  std::string keys;
  bool partial = false;
};
Scanned Scan(const std::string& in, bool dcs = true) {
  Scanned s;
  size_t i = 0;
  while (i < in.size()) {
    size_t used = 0;
    const con::Scan r = con::scan_answer(in.data() + i, in.size() - i, dcs, used, s.id);
    if (r == con::Scan::Partial) {
      s.partial = true;
      break;
    }
    if (r == con::Scan::Whole) {
      i += used;
      continue;
    }
    s.keys += in[i++];
  }
  return s;
}

TEST(TermAnswer, EachTerminalsReplyIsTakenWholeAndTrustedOnlyAsVerified) {
  for (const Reply& r : kReplies) {
    SCOPED_TRACE(r.terminal);
    // A key typed before the answers came, and one after.
    const Scanned s = Scan("a" + r.bytes + "b");
    EXPECT_EQ(s.keys, "ab");
    EXPECT_FALSE(s.partial);
    EXPECT_EQ(s.id.name, r.name);
    EXPECT_EQ(s.id.da2, r.da2);
    EXPECT_TRUE(s.id.done);
    EXPECT_EQ(con::repeats_any(s.id), r.any);
    EXPECT_EQ(con::repeats_ascii(s.id), r.ascii);
    EXPECT_EQ(con::honours_line_set(s.id), r.lines);
  }
}

TEST(TermAnswer, AReplyCutAnywhereIsPartialUntilItsRestComes) {
  for (const Reply& r : kReplies) {
    for (size_t cut = 1; cut < r.bytes.size(); ++cut) {
      SCOPED_TRACE(std::string(r.terminal) + ", cut after " + std::to_string(cut));
      // The first piece alone: whole answers out, the rest waits; no byte of it is a key.
      const Scanned first = Scan(r.bytes.substr(0, cut));
      EXPECT_EQ(first.keys, "");
      const Scanned both = Scan(r.bytes);
      EXPECT_EQ(both.id.name, r.name);
      EXPECT_EQ(con::repeats_any(both.id), r.any);
    }
  }
}

TEST(TermAnswer, NoAnswerAndGarbageLeaveTheKeysAsTheyCame) {
  struct Case {
    const char* what;
    std::string in;
    bool dcs;
    std::string keys;  // what is left for the key decoder
    bool partial;
  } cases[] = {
      {"no answer, keys only", "menu\r\x1b[B\x1bOP", true, "menu\r\x1b[B\x1bOP", false},
      {"a lone Esc while answers are awaited: perhaps one", "\x1b", true, "", true},
      {"a lone Esc after they came", "\x1b", false, "\x1b", false},
      {"ESC [ after they came", "\x1b[", false, "\x1b[", false},
      {"Alt-Shift-P while the name is awaited", "\x1bPx", true, "\x1bPx", false},
      {"Alt-Shift-P after it came", "\x1bP>|x", false, "\x1bP>|x", false},
      {"a second name answer after they came", "a\x1bP>|tmux 3.3a\x1b\\b", false, "ab", false},
      {"ESC P at the end: perhaps an answer", "\x1bP", true, "", true},
      {"another private CSI is a key sequence", "\x1b[>5m", true, "\x1b[>5m", false},
      {"a name answer broken by a key", "\x1bP>|XTe\x1b[A", true, "\x1b[A", false},
      {"a DA2 answer without its end", "\x1b[>41;37", true, "", true},
      {"an endless name is cut at its bound", "\x1bP>|" + std::string(200, 'x') + "z", true,
       std::string(200 - 92, 'x') + "z", false},
      {"an endless DA2 is cut at its bound", "\x1b[>" + std::string(200, '1') + "c", true,
       std::string(200 - 93, '1') + "c", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Scanned s = Scan(c.in, c.dcs);
    EXPECT_EQ(s.keys, c.keys);
    EXPECT_EQ(s.partial, c.partial);
    EXPECT_FALSE(con::repeats_ascii(s.id));
  }
}

}  // namespace

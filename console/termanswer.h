// The terminal at the other end, as it answers for itself. At start the back end asks it for its
// name and version (XTVERSION, CSI > q, answered by DCS > | text ST) and for its secondary
// device attributes (DA2, CSI > c, answered by CSI > Pp ; Pv ; Pc c). The answers come back
// among the keys, whenever the line delivers them; this is the scanner that takes them out of
// the input, whole or in pieces, and what they tell. TERM says only what the user or a
// multiplexer claimed; tmux, GNU screen and mosh answer for themselves, whatever TERM is.
#pragma once

#include <cstddef>
#include <string>

namespace con {

// The query, sent once at start: XTVERSION first, DA2 last, so that a terminal that answers
// both has sent its name by the time its DA2 answer (the one nearly every terminal gives)
// arrives.
extern const char kIdentityQuery[];

// What the answers said. da2 -1: no DA2 answer (yet); version -1: none given.
struct TermIdentity {
  std::string name;  // XTVERSION's text, such as "XTerm(379)" or "tmux 3.3a"; empty: none
  int da2 = -1;      // DA2's first parameter: the terminal's type (41 xterm, 83 screen, 84 tmux)
  int da2_version = -1;
  bool done = false;  // the DA2 answer came: no XTVERSION answer is to be waited for any more
};

enum class Scan { None, Partial, Whole };

// Looks at the front of the input. Whole: an answer of length `used` stands there, and what it
// tells is added to id. Partial: the front may be the start of an answer whose rest has not
// come (committed to one from its third byte, ESC [ > or ESC P >). None: the front is no answer
// (keys). awaited: answers are still expected; without it only whole answers are taken out and
// an unfinished ESC P > | is keys (no key ever starts with ESC [ >, while ESC P is Alt-Shift-P).
Scan scan_answer(const char* buf, size_t len, bool awaited, size_t& used, TermIdentity& id);

// What the renderer may use on the terminal that answered so.
// REP (CSI n b) after any character, multi-byte ones included: xterm from 379 on, verified
// there (a REP after U+2550 shows it n times more). tmux 3.3a repeats only ASCII, GNU screen
// and mosh ignore REP, and other terminals were not verified here.
bool repeats_any(const TermIdentity& id);
// REP after an ASCII character: those, and tmux (by name or by DA2 84).
bool repeats_ascii(const TermIdentity& id);
// The line-drawing set, switched in by SO or ESC ( 0, shown as lines in a UTF-8 locale too:
// verified in xterm 379, tmux 3.3a and GNU screen 4.9 (DA2 83, version 40900), so those and
// later ones as repeats_ascii tells them; in the first two a REP after a line in the set
// repeats it as a line. Other terminals and older versions were not verified here (the Linux
// console ignores the switch in UTF-8 mode).
bool honours_line_set(const TermIdentity& id);

}  // namespace con

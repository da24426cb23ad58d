// The line-drawing set of a terminal (the VT100's DEC special graphics), as its terminfo entry
// describes it: acsc names the character the set shows each line by, smacs / rmacs / enacs how
// it is switched in and out. What the renderer takes of it (RenderOptions::line_set).
#pragma once

#include "console/cp437.h"

namespace con {

struct LineSet {
  char set[kLineChars] = {};  // as RenderOptions::line_set; all 0: none
  bool shift = false;         // SO / SI with G1 designated; else ESC ( 0 / ESC ( B
  bool any() const;
};

// The set acsc gives; only characters the set has pictures for (_ ` and a to ~) are taken, so
// that no other is ever written while it is in.
LineSet line_set_from(const char* acsc, bool shift);

// For the names the console knows, as infocmp gives the entries xterm and xterm-256color
// (ESC ( 0 / ESC ( B), tmux-256color and screen (SO / SI, enacs ESC ( B ESC ) 0), built in so
// that no terminfo is read for them; false for any other name. linux* gets no set: the Linux
// console ignores the switch in UTF-8 mode, and it may be in that mode whatever the locale.
bool known_line_set(const char* term, LineSet& ls);

}  // namespace con

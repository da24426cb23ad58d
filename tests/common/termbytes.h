// Checks on the bytes a program sends its terminal, for what an emulator's read-back cannot
// show: tmux reports no colour for a cell that was only erased, and libvterm repeats any
// character with REP where tmux repeats only an ASCII one.
#pragma once

#include <string>

namespace vt {

// A centred screen's outside keeps the terminal's default colours: an erase that reaches
// outside the 80 x 25 screen (ED anywhere, EL on a terminal wider than 80 columns) must not go
// out while a background colour is set. The bytes around the first that does, or empty.
std::string ColouredEraseOutside(const std::string& out, int cols);

// A REP (CSI n b) must follow an ASCII character: the bytes around the first that does not,
// or empty.
std::string RepAfterNonAscii(const std::string& out);

// The line-drawing set (SO, or ESC ( 0) is only ever in for lines and blanks (tmux and the DEC
// terminals show other characters in it as other pictures) and never left in at the end of the
// bytes: the bytes around the first character written in it that is not one of the single
// lines' letters or a blank, "left in" when the set is in at the end, else empty.
std::string LineSetMisuse(const std::string& out);

}  // namespace vt

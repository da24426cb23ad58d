// Toolkit-internal: text put into the cell array as plain characters. Texts that come from files
// and records (help messages, field contents) may hold bytes that the console's text output
// would act on (CR, LF, BS, BEL); put_text shows every byte as its code page 437 character and
// never wraps or scrolls. Used by the message layout and the field input.
#pragma once

#include <string>

// Writes s from (x, y) of the current text window in the current attribute, cut at the window's
// right edge. The cursor then stands just after the text, or at column 1 of the next row when
// the text reached the right edge (as the console's text output leaves it), when that is inside
// the window.
void put_text(int x, int y, const std::string& s);

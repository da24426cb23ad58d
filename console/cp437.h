// Code page 437 as the terminal shows it: each byte of a cell as UTF-8 (the PC's glyphs for the
// control range too), or as one printable ASCII character where the locale is not UTF-8.
// Neither form ever contains a control character.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace con {

// The Unicode code point shown for a cell byte (0 shows as a blank, 255 as U+00A0).
uint32_t cp437_codepoint(uint8_t ch);
// The UTF-8 bytes of cp437_codepoint(ch), NUL-terminated (at most 3 bytes).
const char* cp437_utf8(uint8_t ch);
// A printable ASCII stand-in: letters without accents, + - | for lines, # for blocks.
char cp437_ascii(uint8_t ch);
// The same stand-in as a NUL-terminated string.
const char* cp437_ascii_str(uint8_t ch);

// The single lines (─ │ ┌ ┐ └ ┘ ├ ┤ ┬ ┴ ┼) in the order of kLineNames: the line-drawing set's
// character a terminfo entry's acsc names each by (the VT100 one: q for ─, x for │, ...).
constexpr int kLineChars = 11;
constexpr char kLineNames[] = "qxlkmjtuwvn";
// Which of them ch is, 0..kLineChars-1; -1 for any other byte (the double lines, which the
// line-drawing set has no form of, among them).
int cp437_line_index(uint8_t ch);

// The length of the UTF-8 character at s[i] when it is one that a terminal shows as text: 1 for
// printable ASCII, 2 to 4 for a well-formed sequence of a character from U+00A0 up (no
// overlong form, no surrogate, nothing past U+10FFFF). 0 for a control character (C0, DEL, C1)
// or a byte that starts no such sequence: text from outside is escaped there.
size_t shown_utf8_length(const std::string& s, size_t i);

}  // namespace con

// The key decoder's table and matcher (see keydecode.h).
//
// Rules beyond the table:
// - Backspace arrives as 127 or 8 and gives 8; LF (keypad Enter from tmux) gives 13.
// - Bytes of 128 and above (UTF-8 beyond ASCII, Alt-x in a default xterm) are dropped: the
//   programs take no such characters from the keyboard. NUL (Ctrl-Space) is dropped too, since a
//   0 from read_key announces an extended key.
// - ESC with a printable byte behind it (in the same read, or before the Esc wait is over) is
//   Alt with that key, as the PC's keyboard gives it: 0 and the key's Alt scan code. A lone Esc,
//   and ESC before a control byte, are the Esc key; the byte is decoded next.
// - A CSI (ESC [ parameters intermediates final) or SS3 (ESC O, optional parameters, final)
//   sequence not in the table is dropped whole, so that none of its bytes arrive as loose
//   characters.
#include "console/keydecode.h"

#include <cstring>

#include "console/keys.h"

namespace con {

namespace {

struct KeySeq {
  const char* bytes;
  int key;
};

constexpr int X(int scan) { return kExtended + scan; }

// No sequence is a proper prefix of another (a test checks it), so the first match is the match.
constexpr KeySeq kTable[] = {
    // Cursor keys, normal (CSI) and application (SS3) cursor mode.
    {"\x1b[A", X(key::kUp)}, {"\x1b[B", X(key::kDown)}, {"\x1b[C", X(key::kRight)},
    {"\x1b[D", X(key::kLeft)}, {"\x1bOA", X(key::kUp)}, {"\x1bOB", X(key::kDown)},
    {"\x1bOC", X(key::kRight)}, {"\x1bOD", X(key::kLeft)},
    // Home and End: xterm (CSI, SS3), tmux / screen / Linux console (1~ 4~), rxvt (7~ 8~).
    {"\x1b[H", X(key::kHome)}, {"\x1b[F", X(key::kEnd)}, {"\x1bOH", X(key::kHome)},
    {"\x1bOF", X(key::kEnd)}, {"\x1b[1~", X(key::kHome)}, {"\x1b[4~", X(key::kEnd)},
    {"\x1b[7~", X(key::kHome)}, {"\x1b[8~", X(key::kEnd)},
    // The editing block.
    {"\x1b[2~", X(key::kIns)}, {"\x1b[3~", X(key::kDel)}, {"\x1b[5~", X(key::kPgUp)},
    {"\x1b[6~", X(key::kPgDn)},
    // Ctrl is modifier 5 (Ctrl-Home also as 1;5~ where Home is 1~, and as SS3 5 H from older
    // xterms); rxvt marks Ctrl with a final ^.
    {"\x1b[5;5~", X(key::kCtrlPgUp)}, {"\x1b[6;5~", X(key::kCtrlPgDn)},
    {"\x1b[1;5H", X(key::kCtrlHome)}, {"\x1b[1;5~", X(key::kCtrlHome)},
    {"\x1bO5H", X(key::kCtrlHome)}, {"\x1b[5^", X(key::kCtrlPgUp)},
    {"\x1b[6^", X(key::kCtrlPgDn)}, {"\x1b[7^", X(key::kCtrlHome)},
    // Function keys: SS3 for F1-F4 (xterm, tmux, screen), 11~-14~ (rxvt, old xterm), the Linux
    // console's [[A-[[E for F1-F5, and the common CSI numbers for F5-F12.
    {"\x1bOP", X(key::kF1)}, {"\x1bOQ", X(key::kF2)}, {"\x1bOR", X(key::kF3)},
    {"\x1bOS", X(key::kF4)}, {"\x1b[11~", X(key::kF1)}, {"\x1b[12~", X(key::kF2)},
    {"\x1b[13~", X(key::kF3)}, {"\x1b[14~", X(key::kF4)}, {"\x1b[[A", X(key::kF1)},
    {"\x1b[[B", X(key::kF2)}, {"\x1b[[C", X(key::kF3)}, {"\x1b[[D", X(key::kF4)},
    {"\x1b[[E", X(key::kF5)}, {"\x1b[15~", X(key::kF5)}, {"\x1b[17~", X(key::kF6)},
    {"\x1b[18~", X(key::kF7)}, {"\x1b[19~", X(key::kF8)}, {"\x1b[20~", X(key::kF9)},
    {"\x1b[21~", X(key::kF10)}, {"\x1b[23~", X(key::kF11)}, {"\x1b[24~", X(key::kF12)},
    {"\x1b[Z", X(key::kShiftTab)},
    // The numeric keypad in application keypad mode: digits, point, operators, Enter.
    {"\x1bOp", '0'}, {"\x1bOq", '1'}, {"\x1bOr", '2'}, {"\x1bOs", '3'}, {"\x1bOt", '4'},
    {"\x1bOu", '5'}, {"\x1bOv", '6'}, {"\x1bOw", '7'}, {"\x1bOx", '8'}, {"\x1bOy", '9'},
    {"\x1bOn", '.'}, {"\x1bOj", '*'}, {"\x1bOk", '+'}, {"\x1bOl", ','}, {"\x1bOm", '-'},
    {"\x1bOo", '/'}, {"\x1bOX", '='}, {"\x1bOM", key::kEnter},
};

constexpr int kExtendedScans[] = {key::kShiftTab, key::kF1,     key::kF2,     key::kF3,
                                  key::kF4,       key::kF5,     key::kF6,     key::kF7,
                                  key::kF8,       key::kF9,     key::kF10,    key::kHome,
                                  key::kUp,       key::kPgUp,   key::kLeft,   key::kRight,
                                  key::kEnd,      key::kDown,   key::kPgDn,   key::kIns,
                                  key::kDel,      key::kCtrlPgDn, key::kCtrlHome, key::kCtrlPgUp,
                                  key::kF11,      key::kF12};

// The PC's scan codes of Alt with each key of the US layout, shifted or not: one row of keys
// has consecutive scan codes from its first one.
struct AltRow {
  int first_scan;
  const char* keys;
  const char* shifted;
};
constexpr AltRow kAltRows[] = {
    {16, "qwertyuiop[]", "QWERTYUIOP{}"},
    {30, "asdfghjkl;'`", "ASDFGHJKL:\"~"},
    {43, "\\zxcvbnm,./", "|ZXCVBNM<>?"},
    {120, "1234567890-=", "!@#$%^&*()_+"},
};

// ESC and the printable byte c behind it. Alt with the space bar gives the space character on
// the PC, as it does here.
int alt_key(unsigned char c) {
  if (c == ' ') return ' ';
  for (const AltRow& row : kAltRows)
    for (int i = 0; row.keys[i]; ++i)
      if (c == static_cast<unsigned char>(row.keys[i]) ||
          c == static_cast<unsigned char>(row.shifted[i]))
        return kExtended + row.first_scan + i;
  return -1;  // not reached: the rows hold every printable byte but the blank
}

// Length of an unknown escape sequence at the front of buf (which starts ESC and matched
// nothing in the table): 0 when it is still incomplete, -1 when ESC starts no sequence.
long unknown_sequence_length(const char* buf, size_t len) {
  if (len < 2) return 0;
  const unsigned char second = static_cast<unsigned char>(buf[1]);
  if (second != '[' && second != 'O') return -1;
  // The Linux console's function keys: ESC [ [ and one letter.
  if (second == '[' && len >= 3 && buf[2] == '[') return len >= 4 ? 4 : 0;
  // CSI, and SS3 with a modifier (ESC O 2 P, ESC O 5 H from older xterms and konsole): parameter
  // bytes 30-3F, intermediate bytes 20-2F, one final byte 40-7E. Any other byte ends a broken
  // sequence before it.
  size_t i = 2;
  while (i < len) {
    const unsigned char b = static_cast<unsigned char>(buf[i]);
    if (b >= 0x40 && b <= 0x7E) return static_cast<long>(i + 1);
    if (b < 0x20 || b > 0x3F) return static_cast<long>(i);
    ++i;
  }
  return 0;
}

}  // namespace

Match match_key_table(const char* buf, size_t len, int& key, size_t& used) {
  bool partial = false;
  for (const KeySeq& s : kTable) {
    const size_t n = std::strlen(s.bytes);
    if (len >= n) {
      if (std::memcmp(buf, s.bytes, n) == 0) {
        key = s.key;
        used = n;
        return Match::Complete;
      }
    } else if (std::memcmp(buf, s.bytes, len) == 0) {
      partial = true;
    }
  }
  return partial ? Match::Partial : Match::None;
}

Decoded decode_key(const char* buf, size_t len, bool timed_out) {
  if (len == 0) return {0, -1};
  const unsigned char b = static_cast<unsigned char>(buf[0]);
  if (b != 0x1B) {
    if (b == 0 || b >= 0x80) return {1, -1};
    if (b == 127 || b == 8) return {1, key::kBackspace};
    if (b == '\n') return {1, key::kEnter};
    return {1, b};
  }
  int key = -1;
  size_t used = 0;
  switch (match_key_table(buf, len, key, used)) {
    case Match::Complete:
      return {used, key};
    case Match::Partial:
      if (!timed_out) return {0, -1};
      if (len == 1) return {1, key::kEsc};
      // ESC [ or ESC O and nothing more: Alt with [ or with O.
      if (len == 2) return {2, alt_key(static_cast<unsigned char>(buf[1]))};
      return {len, -1};
    case Match::None:
      break;
  }
  const long n = unknown_sequence_length(buf, len);
  if (n < 0) {
    const unsigned char second = static_cast<unsigned char>(buf[1]);
    if (second >= 0x20 && second <= 0x7E) return {2, alt_key(second)};
    return {1, key::kEsc};
  }
  if (n == 0) return timed_out ? Decoded{len, -1} : Decoded{0, -1};
  return {static_cast<size_t>(n), -1};
}

bool valid_key(int key) {
  if (key >= 1 && key <= 126) return true;
  for (int scan : kExtendedScans)
    if (key == kExtended + scan) return true;
  for (const AltRow& row : kAltRows) {
    const int scan = key - kExtended - row.first_scan;
    if (scan >= 0 && scan < static_cast<int>(std::strlen(row.keys))) return true;
  }
  return false;
}

// For the table tests: every row of the table, in order.
size_t key_table_size() { return sizeof kTable / sizeof kTable[0]; }
const char* key_table_bytes(size_t i) { return kTable[i].bytes; }
int key_table_key(size_t i) { return kTable[i].key; }

}  // namespace con

// Text output and colours of the console: the current attribute, and write_char, through which
// every written byte goes: at the cursor (absolute, always inside the text window), wrapping at
// the window's right edge and scrolling the window past its bottom row.
#include "console/con_state.h"

namespace con {

void set_text_color(int c) {
  // Foreground and blink are set together: a colour below 16 also switches blink off.
  uint8_t a = static_cast<uint8_t>((state().attr & 0x70) | (c & 0x0F));
  if (c >= 16) a |= 0x80;
  state().attr = a;
}

void set_background(int c) {
  state().attr = static_cast<uint8_t>((state().attr & 0x8F) | ((c & 0x07) << 4));
}

uint8_t text_attr() { return state().attr; }
void set_text_attr(uint8_t attr) { state().attr = attr; }

void write_char(uint8_t ch) {
  ConsoleState& s = state();
  switch (ch) {
    case 7:
      ring_bell();
      return;
    case 8:
      if (s.cur_col > s.win_left) --s.cur_col;
      return;
    case 10:
      break;  // down one row below
    case 13:
      s.cur_col = s.win_left;
      return;
    default:
      put_cell(s.cur_col, s.cur_row, ch, s.attr);
      if (++s.cur_col <= s.win_right) return;
      s.cur_col = s.win_left;
      break;
  }
  // A new row: past the bottom of the window the window scrolls up one row.
  if (++s.cur_row > s.win_bottom) {
    s.cur_row = s.win_bottom;
    scroll_up(s.win_left, s.win_top, s.win_right, s.win_bottom, s.attr);
  }
}

void write_text(const std::string& s) {
  for (char ch : s) write_char(static_cast<uint8_t>(ch));
}

void write_number(long n) { write_text(std::to_string(n)); }

void write_line(const std::string& s) {
  write_text(s);
  write_text("\r\n");
}

}  // namespace con

// Text output and colours of the console: the current attribute and the writes that go through
// write_char (con_window.cpp), so that every character lands at the cursor of the text window.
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

void write_text(const std::string& s) {
  for (char ch : s) write_char(static_cast<uint8_t>(ch));
}

void write_number(long n) { write_text(std::to_string(n)); }

void write_line(const std::string& s) {
  write_text(s);
  write_text("\r\n");
}

}  // namespace con

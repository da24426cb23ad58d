// The PC's hardware bytes as the toolkit reads them (video mode, model byte, columns, cursor
// shape, keyboard status), the speaker and pauses. Speaker: the terminal cannot set pitch or
// length, so each tone started rings the bell once.
#include "console/con_state.h"

namespace con {

uint8_t video_mode() { return state().video_mode; }
uint8_t model_byte() { return 0xFC; }
int screen_columns() { return kColumns; }

void set_cursor_shape(int first, int last) {
  state().cursor_first = first;
  state().cursor_last = last;
}

void get_cursor_shape(int& first, int& last) {
  first = state().cursor_first;
  last = state().cursor_last;
}

uint8_t keyboard_status() { return state().keyboard_status; }
void set_keyboard_status(uint8_t b) { state().keyboard_status = b; }

void ring_bell() {
  ++state().bells;
  if (state().backend == Backend::Terminal) ++state().bells_unsent;
}

void tone(int hz) {
  if (hz <= 18 || state().sounding) return;
  state().sounding = true;
  ring_bell();
}

void silence() { state().sounding = false; }

void pause_ms(int ms) {
  flush();
  if (ms <= 0) return;
  if (state().backend == Backend::Terminal)
    terminal_sleep(ms);
  else
    advance_virtual_clock(ms);
}

}  // namespace con

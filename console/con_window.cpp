// The one door between text-window positions and absolute screen positions: every public
// routine that takes or gives a 1-based position relative to the current text window converts
// here, once, and works on the cell array with absolute positions from then on.
#include "console/con_state.h"

namespace con {

namespace {
inline int win_width() { return state().win_right - state().win_left + 1; }
inline int win_height() { return state().win_bottom - state().win_top + 1; }
}  // namespace

void set_window(int left, int top, int right, int bottom) {
  if (left < 1 || left > right || right > kColumns) return;
  if (top < 1 || top > bottom || bottom > kRows) return;
  ConsoleState& s = state();
  s.win_left = left;
  s.win_top = top;
  s.win_right = right;
  s.win_bottom = bottom;
  s.cur_col = left;
  s.cur_row = top;
}

void get_window(int& left, int& top, int& right, int& bottom) {
  const ConsoleState& s = state();
  left = s.win_left;
  top = s.win_top;
  right = s.win_right;
  bottom = s.win_bottom;
}

void move_cursor(int x, int y) {
  if (x < 1 || x > win_width() || y < 1 || y > win_height()) return;
  state().cur_col = state().win_left + x - 1;
  state().cur_row = state().win_top + y - 1;
}

int cursor_column() { return state().cur_col - state().win_left + 1; }
int cursor_row() { return state().cur_row - state().win_top + 1; }

void clear_window() {
  ConsoleState& s = state();
  fill_rect(s.win_left, s.win_top, s.win_right, s.win_bottom, ' ', s.attr);
  s.cur_col = s.win_left;
  s.cur_row = s.win_top;
}

void clear_eol() {
  ConsoleState& s = state();
  fill_rect(s.cur_col, s.cur_row, s.win_right, s.cur_row, ' ', s.attr);
}

void insert_line() {
  ConsoleState& s = state();
  scroll_down(s.win_left, s.cur_row, s.win_right, s.win_bottom, s.attr);
}

void delete_line() {
  ConsoleState& s = state();
  scroll_up(s.win_left, s.cur_row, s.win_right, s.win_bottom, s.attr);
}

bool is_sound() {
  const ConsoleState& s = state();
  const bool window = 1 <= s.win_left && s.win_left <= s.win_right && s.win_right <= kColumns &&
                      1 <= s.win_top && s.win_top <= s.win_bottom && s.win_bottom <= kRows;
  const bool cursor = s.win_left <= s.cur_col && s.cur_col <= s.win_right && s.win_top <= s.cur_row &&
                      s.cur_row <= s.win_bottom;
  return window && cursor;
}

}  // namespace con

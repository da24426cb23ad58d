// The console's cell array, the PC text buffer of 80 x 25 cells, and the process-wide state it
// lives in. Everything here takes absolute screen positions; text-window positions are turned
// into absolute ones in con_window.cpp only.
#include <cstdio>
#include <cstring>

#include "console/con_state.h"

namespace con {

namespace {
ConsoleState g_state;

// Neither position is checked here, so callers test on_screen first or pass a valid rectangle.
// Column 80 of row 25 gives 160 * 24 + 2 * 79 = 3998, and its attribute at 3999 is the last byte
// of the array.
inline int offset(int col, int row) { return 2 * kColumns * (row - 1) + 2 * (col - 1); }
inline bool on_screen(int col, int row) {
  return col >= 1 && col <= kColumns && row >= 1 && row <= kRows;
}
}  // namespace

ConsoleState& state() { return g_state; }

void reset_state(bool color) {
  ConsoleState& s = g_state;
  for (int i = 0; i < kCellBytes; i += 2) {
    s.cells[i] = ' ';
    s.cells[i + 1] = 0x07;
  }
  s.win_left = 1;
  s.win_top = 1;
  s.win_right = kColumns;
  s.win_bottom = kRows;
  s.cur_col = 1;
  s.cur_row = 1;
  s.attr = 0x07;
  s.video_mode = color ? 3 : 7;
  s.keyboard_status = 0;
  // The BIOS start-up cursor: an underline in the lower scan lines.
  s.cursor_first = color ? 6 : 11;
  s.cursor_last = color ? 7 : 12;
  s.break_check = true;
  s.sounding = false;
  s.bells = 0;
  s.bells_unsent = 0;
  s.keys.clear();
  s.ext_pending = false;
  s.clock_ms = 0;
  s.idle_limit_ms = 0;
  s.idle_ms = 0;
  s.backend = Backend::None;
  register_with_os();
}

uint8_t cell_char(int col, int row) {
  return on_screen(col, row) ? g_state.cells[offset(col, row)] : 0;
}

uint8_t cell_attr(int col, int row) {
  return on_screen(col, row) ? g_state.cells[offset(col, row) + 1] : 0;
}

// Positions off the screen are dropped silently, so fill_rect clips instead of writing outside the
// array.
void put_cell(int col, int row, uint8_t ch, uint8_t attr) {
  if (!on_screen(col, row)) return;
  g_state.cells[offset(col, row)] = ch;
  g_state.cells[offset(col, row) + 1] = attr;
}

void fill_rect(int left, int top, int right, int bottom, uint8_t ch, uint8_t attr) {
  for (int r = top; r <= bottom; ++r)
    for (int c = left; c <= right; ++c) put_cell(c, r, ch, attr);
}

// Rows are copied from the top down so that each is read before it is overwritten. memmove
// bypasses put_cell's check, so the rectangle must lie on the screen. With top == bottom nothing
// moves and the row is only blanked.
void scroll_up(int left, int top, int right, int bottom, uint8_t attr) {
  const size_t width = 2 * static_cast<size_t>(right - left + 1);
  for (int r = top; r < bottom; ++r)
    std::memmove(&g_state.cells[offset(left, r)], &g_state.cells[offset(left, r + 1)], width);
  fill_rect(left, bottom, right, bottom, ' ', attr);
}

// Copies from the bottom up, because going down would repeat the top row through the whole
// rectangle.
void scroll_down(int left, int top, int right, int bottom, uint8_t attr) {
  const size_t width = 2 * static_cast<size_t>(right - left + 1);
  for (int r = bottom; r > top; --r)
    std::memmove(&g_state.cells[offset(left, r)], &g_state.cells[offset(left, r - 1)], width);
  fill_rect(left, top, right, top, ' ', attr);
}

// The bytes are the raw cell characters, with no conversion to UTF-8.
std::string row_text(int row) {
  std::string out;
  if (row < 1 || row > kRows) return out;
  out.reserve(kColumns);
  for (int c = 1; c <= kColumns; ++c) out += static_cast<char>(cell_char(c, row));
  return out;
}

std::string dump_screen(bool attrs) {
  std::string out;
  for (int r = 1; r <= kRows; ++r) {
    out += row_text(r);
    out += '\n';
    if (attrs) {
      char hex[3];
      for (int c = 1; c <= kColumns; ++c) {
        std::snprintf(hex, sizeof hex, "%02X", cell_attr(c, r));
        out += hex;
      }
      out += '\n';
    }
  }
  return out;
}

}  // namespace con

// Plain-character text output into the cell array (see cells.h): the one place where the toolkit
// turns window positions into absolute cells.
#include "toolkit/cells.h"

#include <cstdint>

#include "console/console.h"

void put_text(int x, int y, const std::string& s) {
  int left, top, right, bottom;
  con::get_window(left, top, right, bottom);
  const int width = right - left + 1, height = bottom - top + 1;
  if (y < 1 || y > height) return;
  const uint8_t attr = con::text_attr();
  int col = x;
  for (char ch : s) {
    if (col > width) break;
    if (col >= 1) con::put_cell(left + col - 1, top + y - 1, static_cast<uint8_t>(ch), attr);
    ++col;
  }
  if (col <= width) {
    con::move_cursor(col, y);
  } else if (y < height) {
    con::move_cursor(1, y + 1);
  }
}

// The editor's screen: frame, heading, field labels and, on colour screens, the colour chart.
// Field values are not drawn here; each field shows its value when the form enters it.
#include "console/console.h"
#include "console/workdir.h"
#include "menumaint/editor.h"
#include "toolkit/screen.h"

namespace {

void write_at(int x, int y, const std::string& s) {
  con::move_cursor(x, y);
  con::write_text(s);
}

// Row 23: each colour's number and a block, in that colour on light grey (7 on blue, so that it
// shows).
void draw_colour_chart() {
  con::move_cursor(6, 23);
  for (int c = 0; c <= 15; ++c) {
    con::set_text_color(c);
    con::set_background(c == 7 ? 1 : 7);
    con::write_text(" ");
    con::write_number(c);
    con::write_text(" ");
    con::write_char(221);
  }
  con::set_text_color(15);
  con::set_background(1);
}

}  // namespace

void DRAW_EDITOR() {
  con::set_window(1, 1, con::kColumns, con::kRows);
  if (COLOR_SCREEN()) {
    con::set_text_color(15);
    con::set_background(1);
  } else {
    con::set_text_attr(menumaint::Editor.StartAttr);
  }
  con::clear_window();
  DRAW_FRAME(1, 1, 80, 24, 15);

  con::move_cursor(1, 3);
  con::write_char(198);
  con::write_text(std::string(78, static_cast<char>(205)));
  con::write_char(181);

  write_at(30, 2, "MENU MAINTENANCE SYSTEM");
  write_at(3, 2, "Pelnor Technologies");
  write_at(68, 2, "Version 1.0");

  write_at(3, 5, "Name of Menu File");
  write_at(3, 7, "Title");
  write_at(16, 9, "Program Description");
  write_at(48, 8, "Security");
  write_at(49, 9, "Level");
  write_at(60, 9, "Program Name");
  write_at(3, 21, "Text Color");
  write_at(23, 21, "Menu Color");
  write_at(43, 21, "Highlight Color");
  write_at(63, 21, "Shadow Color");
  // Row 25, below the frame: the directory whose menus these are.
  write_at(3, 25, cmdline::directory_line(76));

  if (COLOR_SCREEN()) draw_colour_chart();
}

void CLEAR_ITEM_ROWS() {
  // The rows between the frame's sides, in the form's colours, as DRAW_EDITOR leaves them.
  if (COLOR_SCREEN()) {
    con::set_text_color(15);
    con::set_background(1);
  } else {
    con::set_text_attr(menumaint::Editor.StartAttr);
  }
  con::set_window(2, kFirstItemRow, con::kColumns - 1, kFirstItemRow + kFormItems - 1);
  con::clear_window();
  con::set_window(1, 1, con::kColumns, con::kRows);
}

void SHOW_BYTE_FIELD(int x, int y, uint8_t value, int len) {
  // As the field input draws a field: the current colours swapped, without blink.
  const uint8_t attr = con::text_attr();
  con::set_text_attr(static_cast<uint8_t>(((attr & 0x07) << 4) | ((attr >> 4) & 0x07)));
  std::string text = std::to_string(value);
  text.resize(static_cast<size_t>(len), ' ');
  write_at(x, y, text);
  con::set_text_attr(attr);
}

// The form's screen, drawn at the start of every cycle.
#include "console/workdir.h"
#include "console/console.h"
#include "toolkit/screen.h"
#include "usermaint/usermaint.h"

void DRAW_SCREEN() {
  con::set_window(1, 1, con::kColumns, con::kRows);
  if (COLOR_SCREEN()) {
    con::set_text_color(15);
    con::set_background(1);
  } else {
    con::set_text_attr(usermaint::UM.StartAttr);
  }
  con::clear_window();
  DRAW_FRAME(1, 1, 80, 24, 15);
  con::set_text_color(15);
  // A double line joined to the frame's sides.
  con::move_cursor(1, 3);
  con::write_char(198);
  con::write_text(REPLICATE(static_cast<char>(205), 78));
  con::write_char(181);
  con::move_cursor(30, 2);
  con::write_text("USER MAINTENANCE SYSTEM");
  con::move_cursor(3, 2);
  con::write_text("Pelnor Technologies");
  con::move_cursor(68, 2);
  con::write_text("Version 1.0");
  con::move_cursor(3, 5);
  con::write_text("User ID");
  con::move_cursor(3, 7);
  con::write_text("User Name");
  con::move_cursor(3, 9);
  con::write_text("Security Level");
  // Row 25, below the frame: the directory whose dictionary this is.
  con::move_cursor(3, 25);
  con::write_text(cmdline::directory_line(76));
}

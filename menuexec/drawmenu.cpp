// The menu screen: the full-screen frame with its key legend (DRAW_HEADER) and the menu box with
// its shadow, title and items (DRAW_MENU).
//
// Regions: frame rows 1-24; user name 3,4; page number 71,4; box columns 11-71, rows 6-21;
// shadow column 10 rows 7-22 and row 22 columns 10-68; title row 7 and item i row 8 + i, both
// centred at column (80 - length) div 2 + 2; separator row 8; legend row 23, columns 2-79.
#include "console/console.h"
#include "menuexec/menuexec.h"
#include "toolkit/screen.h"

namespace {

const char kLegend[] =
    "  \x18 - Up   \x19 - Down   HOME - Top   END - Bottom   F1 - Help   ENTER - Select  ";

void write_at(int col, int row, const std::string& s) {
  con::move_cursor(col, row);
  con::write_text(s);
}

// Colour screen: cyan family on black; monochrome: the start-up attribute.
void frame_colours(int colour) {
  if (COLOR_SCREEN()) {
    con::set_text_color(colour);
    con::set_background(0);
  } else {
    con::set_text_attr(menuexec::Exec.StartAttr);
  }
}

int centred(const std::string& s) { return (80 - static_cast<int>(s.size())) / 2 + 2; }

}  // namespace

void WRITE_FIELD(int col, int row, const std::string& s) {
  // Record text comes from a file: every byte is a character here, none a control, and it is
  // cut at the screen's edge rather than wrapped into the next row.
  uint8_t attr = con::text_attr();
  int c = col;
  for (char ch : s) {
    if (c > con::kColumns) break;
    con::put_cell(c++, row, static_cast<uint8_t>(ch), attr);
  }
  if (c <= con::kColumns) con::move_cursor(c, row);
}

void DRAW_HEADER() {
  con::set_window(1, 1, con::kColumns, con::kRows);
  frame_colours(11);
  const std::string bar(78, '\xCD');
  write_at(1, 1, "\xC9" + bar + "\xBB");
  write_at(1, 2, "\xBA" + std::string(22, ' ') + "PELNOR TECHNOLOGIES SYSTEM MANAGER" +
                     std::string(22, ' ') + "\xBA");
  write_at(1, 3, "\xCC" + bar + "\xB9");
  for (int r = 4; r <= 22; ++r) write_at(1, r, "\xBA" + std::string(78, ' ') + "\xBA");
  write_at(1, 23, "\xBA");
  if (COLOR_SCREEN()) {
    con::set_text_color(10);
  } else {
    con::set_text_attr(menuexec::Exec.StartAttr & 0xF7);  // low intensity
  }
  con::write_text(kLegend);
  frame_colours(11);
  con::write_text("\xBA");
  write_at(1, 24, "\xC8" + bar + "\xBC");

  frame_colours(3);
  WRITE_FIELD(3, 4, menuexec::Exec.CurrentUser.UserName);
  std::string depth = std::to_string(menuexec::Exec.MenuDepth);
  if (depth.size() < 2) depth = " " + depth;
  write_at(71, 4, "Page" + depth);
  // Row 2 was just redrawn: the next key wait writes the date and time again.
  menuexec::Exec.ClockShown = false;
}

// The menu box's background. A monochrome screen shows any background as reverse video and the
// menu's colours all alike: there the box is drawn in normal video, so that the highlight,
// drawn in reverse video, is what the user sees Enter will start.
static int box_background(const MenuRecord& menu) { return COLOR_SCREEN() ? menu.MenuColor : 0; }

void DRAW_ITEM(int i, bool highlighted) {
  if (i < 1 || i > menuexec::Exec.MenuItemCount) return;  // never a record the loader did not accept
  const MenuRecord& menu = menuexec::Exec.MenuTable[1];
  con::set_text_color(highlighted ? menu.HighlightColor : menu.TextColor);
  con::set_background(box_background(menu));
  if (highlighted && !COLOR_SCREEN()) REVERSE_VIDEO();
  std::string d = TRIM(menuexec::Exec.MenuTable[i].Description);
  WRITE_FIELD(centred(d), 8 + i, d);
}

void DRAW_MENU() {
  const MenuRecord& menu = menuexec::Exec.MenuTable[1];
  con::set_background(box_background(menu));
  con::set_window(11, 6, 71, 21);
  con::clear_window();
  con::set_window(1, 1, con::kColumns, con::kRows);

  con::set_text_color(menu.ShadowColor);
  con::set_background(0);
  for (int r = 7; r <= 22; ++r) write_at(10, r, "\xB0");
  write_at(10, 22, std::string(59, '\xB0'));

  con::set_text_color(menu.HighlightColor);
  con::set_background(box_background(menu));
  std::string t = TRIM(menu.MenuTitle);
  WRITE_FIELD(centred(t), 7, t);
  write_at(11, 8, std::string(61, '\xC4'));

  for (int i = 1; i <= menuexec::Exec.MenuItemCount; ++i) DRAW_ITEM(i, false);
  DRAW_ITEM(menuexec::Exec.CurrentItem, true);
  con::set_text_color(menu.TextColor);
  con::set_background(box_background(menu));
}

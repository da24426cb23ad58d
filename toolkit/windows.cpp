// The window stack: up to 16 framed windows over the screen, closed last in, first out, each
// restoring exactly the cells (shadow included) that it covered. Cells are read and written at
// absolute screen positions through the console's cell routines; the frame, title and interior
// go through its text window. Faults are fatal: a fixed message on row 24, then exit code 0.
//
// Invariants (checked by WindowsAreSound, in tests and at the end of every change):
//   1. 0 <= OpenWindows <= 16, and ScreenRowLimit is 24.
//   2. Either all 16 save areas are present and distinct (after INIT_WINDOWS), or none is and
//      no window is open (before INIT_WINDOWS, after DONE_WINDOWS).
//   3. Every open window n (1..OpenWindows) fits the screen with an interior and room for its
//      shadow: 2 <= Left, Left + 1 < Right <= 80, 1 <= Top, Top + 1 < Bottom <= ScreenRowLimit.
//   4. On a monochrome screen every open window's Fore and Back are 0 or 15.
#include "toolkit/windows.h"

#include <cassert>
#include <cstring>

#include "console/console.h"
#include "os/os.h"
#include "toolkit/cells.h"
#include "toolkit/screen.h"

namespace toolkit {
WindowStack Windows;
}  // namespace toolkit

namespace {

constexpr int kMaxWindows = 16;
constexpr size_t kSaveAreaBytes = 4000;  // 80 columns x 25 rows x (character, attribute)

// Save area layout: indexed by screen column, then row, both from 1; two bytes per cell.
size_t save_offset(int col, int row) {
  return (static_cast<size_t>(col - 1) * con::kRows + static_cast<size_t>(row - 1)) * 2;
}

// The saved region of a window: one column more on the left, one row more below.
void save_region(const WindowEntry& w, uint8_t* area) {
  for (int col = w.Left - 1; col <= w.Right; ++col) {
    for (int row = w.Top; row <= w.Bottom + 1; ++row) {
      const size_t at = save_offset(col, row);
      area[at] = con::cell_char(col, row);
      area[at + 1] = con::cell_attr(col, row);
    }
  }
}

void restore_region(const WindowEntry& w, const uint8_t* area) {
  for (int col = w.Left - 1; col <= w.Right; ++col) {
    for (int row = w.Top; row <= w.Bottom + 1; ++row) {
      const size_t at = save_offset(col, row);
      con::put_cell(col, row, area[at], area[at + 1]);
    }
  }
}

// The shadow: column Left-1 for rows Top+1..Bottom+1 and row Bottom+1 for columns
// Left-1..Right-1. Characters stay; attributes become dark grey on black, keeping blink.
void shade(int col, int row) {
  const uint8_t old = con::cell_attr(col, row);
  con::put_cell(col, row, con::cell_char(col, row), (old & 0x80) ? 0x88 : 0x08);
}

void draw_shadow(const WindowEntry& w) {
  for (int row = w.Top + 1; row <= w.Bottom + 1; ++row) shade(w.Left - 1, row);
  for (int col = w.Left; col <= w.Right - 1; ++col) shade(col, w.Bottom + 1);
}

// The title on the top border in reversed colours, as " title ". A title that would not leave
// both corners of the border alone (longer than Right - Left - 3) is cut to Right - Left - 3
// characters; that bound keeps the start column at 2 or more and the closing blank left of the
// top-right corner. A border too narrow for even the two blanks gets no title.
void draw_title(const std::string& title, int width, int fore, int back) {
  const int room = width - 3;
  if (room < 0) return;
  std::string shown = title;
  if (static_cast<int>(shown.size()) > room) shown.resize(static_cast<size_t>(room));
  const int len = static_cast<int>(shown.size());
  const int col = (width - len + 1) / 2;  // (width - len) / 2 rounded half up
  con::set_text_color(back);
  con::set_background(fore);
  // Cell by cell, as message texts are: a title may come from a data file, and a control byte
  // in it must not move the cursor onto the corners or ring the bell.
  put_text(col, 1, " " + shown + " ");
}

const char* fault_message(int code) {
  static const char* const kMessages[] = {
      "",
      "Window Number < 0   <during MAKE_WINDOW>",
      "All 16 Windows Active   <during MAKE_WINDOW>",
      "Window Number > 16   <during MAKE_WINDOW>",
      "Window Number < 1   <during RESTORE_WINDOW>",
      "Window Number > 16  <during RESTORE_WINDOW>",
      "Unmatched RESTORE_WINDOW - All Windows Closed",
      "Window Size Exceeds Screen Columns <during MAKE_WINDOW>",
      "Invalid Window Size   <during MAKE_WINDOW>",
      "Window Size Exceeds Screen Rows   <during MAKE_WINDOW>",
      "Invalid Color for Monochrome Screen   <during MAKE_WINDOW>",
      "Invalid Month Specified   <during CALENDAR>",
      "Invalid Year Specified   <during CALENDAR>",
  };
  if (code < 1 || code > 12) return "";
  return kMessages[code];
}

}  // namespace

void INIT_WINDOWS() {
  toolkit::Windows.OpenWindows = 0;
  toolkit::Windows.ScreenRowLimit = 24;
  std::memset(toolkit::Windows.WindowTable, 0, sizeof toolkit::Windows.WindowTable);
  // The areas are taken once and kept; a second call (tests) reuses them.
  toolkit::Windows.SaveArea[0] = nullptr;
  for (int n = 1; n <= kMaxWindows; ++n) {
    if (toolkit::Windows.SaveArea[n] == nullptr) {
      toolkit::Windows.SaveArea[n] = static_cast<uint8_t*>(os::get_mem(kSaveAreaBytes));
    }
  }
}

void DONE_WINDOWS() {
  toolkit::Windows.OpenWindows = 0;
  for (int n = kMaxWindows; n >= 1; --n) {
    if (toolkit::Windows.SaveArea[n] != nullptr) os::free_mem(toolkit::Windows.SaveArea[n]);
    toolkit::Windows.SaveArea[n] = nullptr;
  }
}

void EXPLODE(int Left, int Top, int Right, int Bottom, int Fore, int Back) {
  // Start from a 3 x 3 frame at the centre and grow by whole steps, the longer side faster, until
  // one pair of opposite borders has reached the window's own.
  const int hw = (Right - Left) / 2, hh = (Bottom - Top) / 2;
  int l = Left + hw - 1, r = Left + hw + 1, t = Top + hh - 1, b = Top + hh + 1;
  int step_x = 1, step_y = 1;
  if (Right - Left > Bottom - Top) {
    step_x = (Right - Left) / (Bottom - Top);
  } else {
    step_y = (Bottom - Top) / (Right - Left);
  }
  const bool pause = MODEL_AT();
  for (;;) {
    con::set_window(l, t, r, b);
    con::set_background(Back);
    con::clear_window();
    con::set_window(l, t, r, b + 1);
    DRAW_FRAME(1, 1, r - l + 1, b - t + 1, Fore);
    t = t - step_y > Top ? t - step_y : Top;
    b = b + step_y < Bottom ? b + step_y : Bottom;
    l = l - step_x > Left ? l - step_x : Left;
    r = r + step_x < Right ? r + step_x : Right;
    if (pause) con::pause_ms(10);
    if ((t == Top || b == Bottom) && (l == Left || r == Right)) break;
  }
}

void MAKE_WINDOW(int Left, int Top, int Right, int Bottom, int Fore, int Back, bool Explode,
                 const std::string& Title) {
  const std::string title = Title.substr(0, 255);
  if (toolkit::Windows.OpenWindows < 0) WINDOW_ERROR(1);
  if (toolkit::Windows.OpenWindows == kMaxWindows) WINDOW_ERROR(2);
  if (toolkit::Windows.OpenWindows > kMaxWindows) WINDOW_ERROR(3);

  if (!COLOR_SCREEN() && ((Fore != 0 && Fore != 15) || (Back != 0 && Back != 15))) {
    Fore = 0;
    Back = 15;
  }
  // The geometry is checked before the window is counted, so that a fault leaves the stack as
  // it was. Top below 1 would address cells above the screen; it counts as not fitting the rows.
  const int columns = con::screen_columns();
  if (columns < Left || columns < Right) WINDOW_ERROR(7);
  if (Left + 1 >= Right || Top + 1 >= Bottom) WINDOW_ERROR(8);
  if (Bottom > toolkit::Windows.ScreenRowLimit || Left < 2 || Top < 1) WINDOW_ERROR(9);

  const int n = ++toolkit::Windows.OpenWindows;
  WindowEntry& w = toolkit::Windows.WindowTable[n];
  w.SavedAttr = con::text_attr();
  w.SavedColumn = static_cast<uint8_t>(con::cursor_column());
  w.SavedRow = static_cast<uint8_t>(con::cursor_row());
  w.Right = static_cast<uint8_t>(Right);
  w.Bottom = static_cast<uint8_t>(Bottom);
  w.Left = static_cast<uint8_t>(Left);
  w.Top = static_cast<uint8_t>(Top);
  w.Fore = static_cast<uint8_t>(Fore);
  w.Back = static_cast<uint8_t>(Back);

  SET_CURSOR(0);
  if (toolkit::Windows.SaveArea[n] == nullptr) {  // INIT_WINDOWS was skipped: take the area now
    toolkit::Windows.SaveArea[n] = static_cast<uint8_t*>(os::get_mem(kSaveAreaBytes));
  }
  save_region(w, toolkit::Windows.SaveArea[n]);
  if (Explode) EXPLODE(Left, Top, Right, Bottom, Fore, Back);
  if (COLOR_SCREEN()) draw_shadow(w);

  // One row taller than the frame, so that the bottom-right corner does not scroll.
  con::set_text_color(Fore);
  con::set_background(Back);
  con::set_window(Left, Top, Right, Bottom + 1);
  DRAW_FRAME(1, 1, Right - Left + 1, Bottom - Top + 1, Fore);
  draw_title(title, Right - Left, Fore, Back);

  con::set_text_color(Fore);
  con::set_background(Back);
  con::set_window(Left + 1, Top + 1, Right - 1, Bottom - 1);
  con::clear_window();
  con::move_cursor(1, 2);
  SET_CURSOR(0);
  assert(WindowsAreSound());
}

void RESTORE_WINDOW() {
  SET_CURSOR(0);
  if (toolkit::Windows.OpenWindows < 0) WINDOW_ERROR(4);
  if (toolkit::Windows.OpenWindows > kMaxWindows) WINDOW_ERROR(5);
  if (toolkit::Windows.OpenWindows == 0) WINDOW_ERROR(6);

  const int n = toolkit::Windows.OpenWindows;
  const WindowEntry& w = toolkit::Windows.WindowTable[n];
  restore_region(w, toolkit::Windows.SaveArea[n]);
  const int m = --toolkit::Windows.OpenWindows;
  if (m > 0) {
    const WindowEntry& below = toolkit::Windows.WindowTable[m];
    con::set_window(below.Left + 1, below.Top + 1, below.Right - 1, below.Bottom - 1);
    con::set_text_color(below.Fore);
    con::set_background(below.Back);
  } else {
    con::set_window(1, 1, con::kColumns, con::kRows);
    con::set_text_attr(toolkit::Windows.WindowTable[1].SavedAttr);
  }
  con::move_cursor(w.SavedColumn, w.SavedRow);
  SET_CURSOR(1);
  assert(WindowsAreSound());
}

void WINDOW_ERROR(int Code) {
  SET_CURSOR(1);
  con::set_window(1, 1, con::kColumns, con::kRows);
  con::set_text_color(15);
  con::set_background(0);
  con::move_cursor(1, 24);
  con::clear_eol();
  con::move_cursor(1, 24);
  std::string number = std::to_string(Code);
  if (number.size() < 2) number = " " + number;
  con::write_text(std::string("\a** I/O Error **  #") + number + "  (" + fault_message(Code) + ")");
  os::halt(os::kExitRuntime);
}

bool WindowsAreSound() {
  const WindowStack& s = toolkit::Windows;
  // 1
  if (s.OpenWindows < 0 || s.OpenWindows > kMaxWindows || s.ScreenRowLimit != 24) return false;
  // 2
  int present = 0;
  for (int n = 1; n <= kMaxWindows; ++n) {
    if (s.SaveArea[n] == nullptr) continue;
    ++present;
    for (int m = 1; m < n; ++m) {
      if (s.SaveArea[m] == s.SaveArea[n]) return false;
    }
  }
  if (present != kMaxWindows && (present != 0 || s.OpenWindows != 0)) return false;
  // 3, 4
  const bool mono = !COLOR_SCREEN();
  for (int n = 1; n <= s.OpenWindows; ++n) {
    const WindowEntry& w = s.WindowTable[n];
    if (w.Left < 2 || w.Left + 1 >= w.Right || w.Right > con::kColumns) return false;
    if (w.Top < 1 || w.Top + 1 >= w.Bottom || w.Bottom > s.ScreenRowLimit) return false;
    if (mono && ((w.Fore != 0 && w.Fore != 15) || (w.Back != 0 && w.Back != 15))) return false;
  }
  return true;
}

// Internal to the console layer: the one process-wide state struct of the console, and the few
// procedures its files share. The public contract is console.h; this header never leaves console/.
//
// Files next door: con_cells.cpp (the cell array, absolute positions only), con_window.cpp (the
// one door from text-window positions to absolute ones), con_text.cpp (text output and colours),
// con_keys.cpp (key queue and break check), con_hw.cpp (BIOS bytes, speaker, pauses),
// con_headless.cpp and terminal.cpp (the two back ends), render.cpp, keydecode.cpp, cp437.cpp.
#pragma once

#include <cstdint>
#include <string>

#include "console/console.h"

namespace con {

constexpr int kCellBytes = 2 * kColumns * kRows;  // 4000: the PC's text buffer, page 0

enum class Backend { None, Headless, Terminal };

// Every field is set by reset_state(); a back end adds its own parts on top.
struct ConsoleState {
  // Cell of column c, row r (both from 1) at 160 * (r - 1) + 2 * (c - 1): character, attribute.
  uint8_t cells[kCellBytes];
  // Text window, absolute and inclusive; always 1 <= left <= right <= 80, 1 <= top <= bottom <= 25.
  int win_left, win_top, win_right, win_bottom;
  // Cursor, absolute; always inside the text window.
  int cur_col, cur_row;
  uint8_t attr;                 // current attribute (fg bits 0-3, bg 4-6, blink 7)
  uint8_t video_mode;           // 3 colour, 7 monochrome
  uint8_t keyboard_status;      // the BIOS keyboard status byte (bit 5 NumLock)
  int cursor_first, cursor_last;  // cursor scan lines; first line with bit 5 set hides it
  bool break_check;             // Ctrl-C ends the program while on
  bool sounding;                // a tone is on (a new tone() rings the bell only when silent)
  int bells;                    // bells rung since the reset (tones started and BEL characters)
  int bells_unsent;             // bells not yet sent to the terminal (terminal back end)
  // Keys decoded and not read yet, as read_key returns them (extended key = 0, scan code).
  std::string keys;
  bool ext_pending;             // the last read_key returned 0: keys[0] is a scan code
  long long clock_ms;           // headless virtual clock, milliseconds since the reset
  long long idle_limit_ms;      // headless: virtual ms wait_key may idle on an empty script (0: no end)
  long long idle_ms;            // headless: virtual ms idled since the last key was read
  Backend backend;
};

ConsoleState& state();
// Sets every field to its start value (blank screen in 07h, whole-screen window, cursor (1,1),
// break check on, colour mode as given, no back end).
void reset_state(bool color);

// Cell array helpers, absolute positions, rectangles inclusive and already valid.
void fill_rect(int left, int top, int right, int bottom, uint8_t ch, uint8_t attr);
// Moves rows top+1..bottom of the rectangle up one row; row bottom becomes blank in attr.
void scroll_up(int left, int top, int right, int bottom, uint8_t attr);
// Moves rows top..bottom-1 down one row; row top becomes blank in attr.
void scroll_down(int left, int top, int right, int bottom, uint8_t attr);

// Back-end hooks used by the keyboard and timing code.
// Terminal: reads and decodes input into state().keys, waiting at most timeout_ms (-1: until a
// key arrives). Returns when at least one key is queued or the time is up.
void terminal_fill_keys(int timeout_ms);
void terminal_flush();
void terminal_sleep(int ms);
// The idle limit counts from now (a started program has given the terminal back).
void reset_idle_clock();
// Gives the OS layer the console's procedures for the end and for a program start.
void register_with_os();
// Rings the bell now on whatever back end is open.
void ring_bell();
// Headless: steps the console's clock and the operating system layer's virtual clock.
void advance_virtual_clock(int ms);

}  // namespace con

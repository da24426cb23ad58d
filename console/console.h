// Console services: the PC's 80 x 25 text screen, keyboard and speaker as the programs see them.
//
// Everything here works on one process-wide cell array laid out as the PC's text buffer (cell of
// column c, row r, both from 1, at 160 * (r - 1) + 2 * (c - 1): character byte, attribute byte).
// A back end brings a real terminal (or, in tests, nothing at all) up to date with that array.
// Nothing above this layer knows about terminals, escape sequences or termios.
//
// Positions passed to the text-window routines are 1-based and relative to the current text
// window; the cell routines take absolute screen positions.
#pragma once

#include <cstdint>
#include <string>

namespace con {

constexpr int kColumns = 80;
constexpr int kRows = 25;

// ---- Text window, colours, cursor --------------------------------------------------------

// Foreground := c; c of 16 or more gives c mod 16 with blink.
void set_text_color(int c);
// Background := c mod 8.
void set_background(int c);
// The current attribute (foreground bits 0-3, background bits 4-6, blink bit 7).
uint8_t text_attr();
void set_text_attr(uint8_t attr);
// Absolute, inclusive; cursor to the window's (1,1); ignored unless 1 <= l <= r <= 80, 1 <= t <= b <= 25.
void set_window(int left, int top, int right, int bottom);
void get_window(int& left, int& top, int& right, int& bottom);
// The console's invariants (debug checks and tests): the text window inside the screen and not
// empty, the cursor inside the text window.
bool is_sound();
// Relative to the window; ignored when outside it.
void move_cursor(int x, int y);
int cursor_column();
int cursor_row();
// Blanks in the current attribute; cursor to (1,1).
void clear_window();
// From the cursor to the window's right edge.
void clear_eol();
// At the cursor row, inside the window.
void insert_line();
void delete_line();
// At the cursor in the current attribute; wraps past the right edge, scrolls past the bottom row.
// CR to column 1, LF one row down, BS one left (not past column 1), BEL rings the bell and writes
// nothing. Every other byte is a code page 437 character.
void write_text(const std::string& s);
void write_char(uint8_t ch);
// write_text of the decimal number n, no padding.
void write_number(long n);
// Ends the current line: CR LF through write_text.
void write_line(const std::string& s = std::string());

// ---- Keyboard ----------------------------------------------------------------------------

// True when a key, or the second half of an extended key, waits. Never waits.
bool key_waiting();
// Waits for a key; no echo. An extended key gives 0, then its scan code on the next read.
int read_key();
// Throws away every key waiting (with the break check first), without a flush: the screen is
// sent with its next change, in one piece.
void drop_waiting_keys();
// Waits at most timeout_ms for a key; true when one is waiting. Never spins.
bool wait_key(int timeout_ms);
// Break check (on at start): with it on, Ctrl-C at the next key read or test drops the waiting
// keys, writes "^C" and a new line, and ends the program through os::halt(255).
void set_break_check(bool on);
bool break_check();
// Terminal: when no key has been read for ms (0: never), the next key wait calls handler, which
// must end the program. The time counts from this call and from every key read.
using IdleHandler = void (*)();
void set_idle_limit(long long ms, IdleHandler handler);

// ---- Speaker and time --------------------------------------------------------------------

// Speaker at hz until silenced (hz <= 18 ignored). On a terminal: one bell per tone started.
void tone(int hz);
void silence();
// A real sleep on a terminal; a step of the virtual clock when headless. Flushes first.
void pause_ms(int ms);

// ---- The PC's hardware, as the toolkit reads it ------------------------------------------

// Video mode byte: 3 on a colour screen, 7 on a monochrome one.
uint8_t video_mode();
// Machine model byte: 0FCh.
uint8_t model_byte();
// Columns reported by the video BIOS: 80.
int screen_columns();
// Cursor shape by first and last scan line; a first line of 20h hides the cursor.
void set_cursor_shape(int first, int last);
void get_cursor_shape(int& first, int& last);
// Absolute cell access, 1-based column and row; ignored / 0 outside the screen.
uint8_t cell_char(int col, int row);
uint8_t cell_attr(int col, int row);
void put_cell(int col, int row, uint8_t ch, uint8_t attr);
// Keyboard status byte (bit 5 NumLock), a byte of the console's own.
uint8_t keyboard_status();
void set_keyboard_status(uint8_t b);

// ---- Back ends and lifecycle -------------------------------------------------------------

// Takes the terminal on these descriptors: raw mode, key modes, screen state reset, handlers that
// restore the terminal on every way out (exit, SIGTERM, SIGHUP, fatal signals).
// The screen starts all blank in attribute 07h, cursor at (1,1).
void open_terminal(int in_fd, int out_fd);
// The wait for the rest of an escape sequence, in milliseconds (kept to 10..2000), for the
// terminals opened after it; it beats MENU_ESCDELAY. 0: MENU_ESCDELAY or the usual wait.
void set_escape_delay(int ms);
// No terminal: keys come from headless_feed, nothing is drawn, time is virtual.
void open_headless(bool color = true);
// Brings the terminal up to date with the cell array. Called before every key wait or test,
// before pauses, before a program is started. A flush that changes nothing sends nothing.
void flush();
// Runs after every flush, once its frame is out: work that the user should not wait for before
// the screen is back (menuexec's bookkeeping of a started program's end). Null: none.
using FrameHook = void (*)();
void set_frame_hook(FrameHook fn);
// Forget what the terminal is believed to show: the next flush repaints every cell.
void forget_shown();
// Hand the terminal back in normal mode (attributes reset, cursor shown, saved termios) before a
// started program runs; reclaim_terminal takes it again and forgets what is shown.
void release_terminal();
void reclaim_terminal();
// Gives the terminal back in normal mode with the cursor shown; the screen stays as it is.
// Safe to call more than once and from a signal handler's path.
void close_console();
// True while a terminal back end is open.
bool on_terminal();

// ---- Headless back end (tests) -----------------------------------------------------------

// Resets the whole console state (cell array all blank in 07h, window the whole screen,
// attribute 07h, break check on, keyboard status 0, counters 0) and opens the headless back end.
void headless_reset(bool color = true);
// Appends PC keys to the script: each byte is what read_key returns, so an extended key is
// "\0" followed by its scan code byte (use the helpers in keys.h).
void headless_feed(const std::string& pc_keys);
// Keys of the script not read yet, in read_key's bytes (an extended key counts two).
int headless_keys_left();
// Bells rung (tones started) since the reset, and the virtual clock in milliseconds.
int headless_bells();
long long headless_clock_ms();
// Tests of loops that redraw while they wait (clock, calculator): once the script has run out,
// wait_key lets at most ms of virtual time pass in all and then ends the program through
// os::halt(kScriptEnded), as read_key does at once. 0, the state after a reset, lets wait_key
// time out for ever.
void headless_idle_limit(long long ms);
// What read_key does when the script is empty: os::halt(kScriptEnded).
constexpr int kScriptEnded = 250;

// The 25 rows as text (code page 437 bytes, one line per row, '\n' after each); with attrs, each
// row is followed by a line of the 80 attribute bytes in hex.
std::string dump_screen(bool attrs = false);
// One row's characters, 80 bytes.
std::string row_text(int row);

}  // namespace con

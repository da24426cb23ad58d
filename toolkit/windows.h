// The window stack: up to 16 framed windows opened over the screen and closed in reverse order,
// each restoring exactly the cells (and shadow) it covered.
#pragma once

#include <cstdint>
#include <string>

struct WindowEntry {
  uint8_t Right, Bottom, Left, Top;  // border corners, absolute
  uint8_t Fore, Back;                // colours after the monochrome rule
  uint8_t SavedAttr;                 // attribute current at opening
  uint8_t SavedColumn, SavedRow;     // cursor at opening, relative to the text window then
};

struct WindowStack {
  int OpenWindows;                   // 0..16; the newest is number OpenWindows
  uint8_t ScreenRowLimit;            // lowest row a bottom border may use (24)
  WindowEntry WindowTable[17];       // entries 1..16
  uint8_t* SaveArea[17];             // areas 1..16, 4000 bytes each (80 columns x 25 rows x 2)
};
namespace toolkit {
extern WindowStack Windows;
}  // namespace toolkit

void INIT_WINDOWS();
void DONE_WINDOWS();
void MAKE_WINDOW(int Left, int Top, int Right, int Bottom, int Fore, int Back, bool Explode,
                 const std::string& Title);
void RESTORE_WINDOW();
// Writes the fault message for Code on row 24 and ends the program with exit code 0.
[[noreturn]] void WINDOW_ERROR(int Code);
// Stack invariants (tests and debug builds).
bool WindowsAreSound();
// The opening animation of MAKE_WINDOW with Explode: frames growing from the centre of the
// window, each cleared in Back and framed in Fore, with a 10 ms pause per frame on an AT. The
// full-size frame is left to MAKE_WINDOW. Leaves the text window where the last frame put it.
void EXPLODE(int Left, int Top, int Right, int Bottom, int Fore, int Back);

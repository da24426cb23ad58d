// Field input: edits one typed field in the caller's variable and says how it was left.
#pragma once

#include <cstdint>
#include <string>

// Data by type letter: "C"/"U" std::string* (the field's Len characters on return), "A" char*,
// "B"/"S" uint8_t*, "I"/"W" int16_t*, "L"/"N" int32_t*, "R" double*.
// Code: 1 Enter/Tab/Down, -1 Shift-Tab/Up, 0 Esc, 10 + n for F2..F5, F9, F11, F12.
// Options: "H" help, "T" clock, "M" calendar, "C" calculator, "D" directory picker, "X" end the
// program; "L" with "D": the picker lists the current directory only, whatever the text names.

void INFORM(int X, int Y, void* Data, char TypeCh, int Len, int Dec, int& Index, int& Code,
            const std::string& Options, const std::string& Help);

// True unless the Len cells of a number field at X, Y, as INFORM left them on the screen, hold a
// "-" and no digit: INFORM stores text that is no number as 0, and a level field must not take a
// lone "-" for level 0 (which would open an item, or give a user, the lowest level unasked).
bool NUMBER_TEXT_OK(int X, int Y, int Len);

// Screen primitives: screen-kind tests, cursor shape, the two fixed colour pairs, the box frame,
// the warning tone and the string routines. They hold no state of their own.
#pragma once

#include <string>

// True when the video mode is 3 or 1 (a colour screen).
bool COLOR_SCREEN();
// True when the machine model byte is 0FCh.
bool MODEL_AT();
// Kind 0 hidden, 1 full block, 2 lower half (monochrome scan lines differ).
void SET_CURSOR(int Kind);
// Attribute 70h.
void REVERSE_VIDEO();
// Attribute 0Fh.
void NORMAL_VIDEO();
// A frame of 213 205 184 / 179 / 212 190 whose corners are the given cells (window coordinates).
void DRAW_FRAME(int Left, int Top, int Right, int Bottom, int Colour);
// One continuous 750 Hz tone of Count x 50 ms, then silence.
void BEEP(int Count);
std::string TRIM(const std::string& S);
std::string RTRIM(const std::string& S);
// Count copies of Ch; a negative Count gives the empty string.
std::string REPLICATE(char Ch, int Count);

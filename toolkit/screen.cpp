// Screen primitives: screen-kind tests, cursor shapes, the two fixed colour pairs, the box frame,
// the warning tone and the string routines. Everything goes through the console; nothing here
// keeps state of its own. The window stack (windows.cpp) is the main caller.
#include "toolkit/screen.h"

#include "console/console.h"

namespace {

// Code page 437 frame: double horizontal lines, single vertical lines.
constexpr uint8_t kTopLeft = 213, kHorizontal = 205, kTopRight = 184, kVertical = 179,
                  kBottomLeft = 212, kBottomRight = 190;

constexpr int kMaxString = 255;

void write_run(uint8_t ch, int count) {
  for (int i = 0; i < count; ++i) con::write_char(ch);
}

}  // namespace

bool COLOR_SCREEN() {
  const uint8_t mode = con::video_mode();
  return mode == 3 || mode == 1;
}

bool MODEL_AT() { return con::model_byte() == 0xFC; }

void SET_CURSOR(int Kind) {
  // First and last scan line; a first line of 20h hides the cursor. Monochrome cells are 14
  // scan lines high, colour cells 8.
  const bool color = COLOR_SCREEN();
  switch (Kind) {
    case 0:
      con::set_cursor_shape(0x20, 0x20);
      break;
    case 1:
      con::set_cursor_shape(0, color ? 7 : 13);
      break;
    case 2:
      con::set_cursor_shape(color ? 4 : 6, color ? 7 : 13);
      break;
    default:
      break;  // never requested: the shape stays as it is
  }
}

void REVERSE_VIDEO() {
  con::set_text_color(0);
  con::set_background(15);  // kept as 7: attribute 70h
}

void NORMAL_VIDEO() {
  con::set_text_color(15);
  con::set_background(0);
}

void DRAW_FRAME(int Left, int Top, int Right, int Bottom, int Colour) {
  // Every write goes through the console's text output, so the cursor advances; writing a
  // corner in the last cell of the text window scrolls it, which is why MAKE_WINDOW draws in a
  // text window one row taller than the frame.
  con::set_text_color(Colour);
  con::move_cursor(Left, Top);
  con::write_char(kTopLeft);
  write_run(kHorizontal, Right - Left - 1);
  con::write_char(kTopRight);
  for (int row = Top + 1; row <= Bottom - 1; ++row) {
    con::move_cursor(Left, row);
    con::write_char(kVertical);
    con::move_cursor(Right, row);
    con::write_char(kVertical);
  }
  con::move_cursor(Left, Bottom);
  con::write_char(kBottomLeft);
  write_run(kHorizontal, Right - Left - 1);
  con::write_char(kBottomRight);
}

void BEEP(int Count) {
  // One continuous tone over all the rounds: started once, never stopped in between, so a
  // terminal rings its bell once per call.
  if (Count > 0) {
    con::tone(750);
    for (int i = 0; i < Count; ++i) con::pause_ms(50);
  }
  con::silence();
}

std::string TRIM(const std::string& S) {
  size_t n = S.size();
  while (n > 0 && S[n - 1] == ' ') --n;
  size_t i = 0;
  while (i < n && S[i] == ' ') ++i;
  return S.substr(i, n - i);
}

std::string RTRIM(const std::string& S) {
  size_t n = S.size();
  while (n > 0 && S[n - 1] == ' ') --n;
  return S.substr(0, n);
}

std::string REPLICATE(char Ch, int Count) {
  // A string holds at most 255 characters, so a larger Count gives 255 copies.
  if (Count < 0) Count = 0;
  if (Count > kMaxString) Count = kMaxString;
  return std::string(static_cast<size_t>(Count), Ch);
}

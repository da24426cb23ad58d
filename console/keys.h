// PC key codes: the character codes of ordinary keys and the scan codes of extended keys, as
// read_key returns them (an extended key reads as 0, then its scan code).
#pragma once

#include <string>

namespace key {

constexpr int kBackspace = 8, kTab = 9, kEnter = 13, kEsc = 27, kCtrlE = 5, kCtrlC = 3;

// Scan codes of extended keys.
constexpr int kShiftTab = 15;
constexpr int kF1 = 59, kF2 = 60, kF3 = 61, kF4 = 62, kF5 = 63, kF6 = 64, kF7 = 65, kF8 = 66,
              kF9 = 67, kF10 = 68;
constexpr int kHome = 71, kUp = 72, kPgUp = 73, kLeft = 75, kRight = 77, kEnd = 79, kDown = 80,
              kPgDn = 81, kIns = 82, kDel = 83;
constexpr int kCtrlPgDn = 118, kCtrlHome = 119, kCtrlPgUp = 132, kF11 = 133, kF12 = 134;

// The two bytes of an extended key, for key scripts.
inline std::string ext(int scan) { return std::string(1, '\0') + static_cast<char>(scan); }

}  // namespace key

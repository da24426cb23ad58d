// The field input's pop-up accessories: calendar, clock, directory picker and calculator.
// Each opens its own window on the window stack, runs its own key loop and closes the window
// before it returns; nothing survives between calls.
#pragma once

#include <cstdint>
#include <string>

// Month 1..12 and Year 1900..2099 shown first (WINDOW_ERROR 11 / 12 otherwise); any key but
// Up, Down, PgUp, PgDn and F1 closes it.
void CALENDAR(int Left, int Top, int Fore, int Back, int Month, int Year);
// Shows the ticking time until a key is pressed.
void CLOCK(int Left, int Top, int Fore, int Back);
// Name: a mask on entry; the picked name after Enter, empty after Esc.
void DIRECTORY(int Drive, std::string& Name);
// Value: the starting entry; the accumulator after Enter (Cancelled false), unchanged after Esc.
void CALCULATOR(double& Value, bool& Cancelled);

// Two digits with a leading zero (0..99): characters 2 and 3 of the decimal text of n + 100.
std::string TWO_DIGITS(int n);
// The clock's text for a time of day: "hh:mm:ss A" or "hh:mm:ss P".
std::string CLOCK_TEXT(int Hour, int Minute, int Second);
// The calculator's number text: rounded to 5 decimals, and when a fraction is left exactly five
// decimal digits ("3.25000", "-0.50000", "1988"). A value whose integer part is outside the
// 32-bit signed range gives "0".
std::string NUMBER_TEXT(double Value);
// The calculator's entry read as a number: blanks at both ends ignored; empty, blank, a lone
// "-" or anything that is not a decimal number gives 0.
double TEXT_VALUE(const std::string& Text);

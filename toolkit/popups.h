// The field input's pop-up accessories: calendar, clock, directory picker and calculator.
#pragma once

#include <cstdint>
#include <string>

void CALENDAR(int Left, int Top, int Fore, int Back, int Month, int Year);
// Shows the ticking time until a key is pressed.
void CLOCK(int Left, int Top, int Fore, int Back);
// Name: a mask on entry; the picked name after Enter, empty after Esc.
void DIRECTORY(int Drive, std::string& Name);
void CALCULATOR(double& Value, bool& Cancelled);

// Stand-ins for the pop-up accessories while they are not in the toolkit: each returns at once
// and changes nothing.
#include "toolkit/popups.h"

void CALENDAR(int, int, int, int, int, int) {}
void CLOCK(int, int, int, int) {}
void DIRECTORY(int, std::string& Name) { Name.clear(); }
void CALCULATOR(double&, bool& Cancelled) { Cancelled = true; }

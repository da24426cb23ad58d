// The working directory of the maintenance programs: entered from the command line, and named
// on their screens.
#pragma once

#include <string>

namespace cmdline {

// Makes dir the working directory (nothing for an empty one); one that cannot be entered gives
// "PROGRAM: DIR: reason" on standard error and exit code 1.
void enter_directory(const std::string& program, const std::string& dir);

// "Directory: " and the working directory, for the free row 25 of the maintenance screens, cut
// at its start ("...") to at most width characters so that it never reaches the last column.
std::string directory_line(int width);

}  // namespace cmdline

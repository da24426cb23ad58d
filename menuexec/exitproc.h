// The executor's exit procedure, and the end that leaves one line readable on the cleared screen.
#pragma once

#include <string>

// Installed by start-up in front of the procedures before it, it runs on every end after that
// (END, Esc or F10 at the log-in, a fatal fault, a hang-up or termination signal): clears the
// screen, releases the window stack and closes the user dictionary where it was opened. The
// chain then goes on with the procedures installed before it.
void EXEC_EXIT();
// Ends the program with exit code `code` (1 unless told: a file it needs is missing or
// unreadable) after the exit procedure, with `line` written on the cleared screen so that it
// stays readable.
[[noreturn]] void END_WITH_LINE(const std::string& line, int code = 1);

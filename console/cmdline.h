// The command line of every program: --help, --version and bad arguments handled the same way
// before a program touches the terminal or any file, and the project version they report.
#pragma once

#include <string>

#include <CLI/CLI.hpp>

#include "console/version.h"

namespace cmdline {

// Parses argv with app, which holds the program's own options and arguments. -h/--help writes
// help to standard output and ends with exit code 0; -V/--version writes "NAME VERSION" and ends
// with 0; an argument app refuses gives one line "NAME: reason" on standard error and exit code
// 2. Returns only when the arguments are good. Also names the program for the reason line of
// the program end (os::set_program_name).
void parse(CLI::App& app, const std::string& help, int argc, char** argv);

}  // namespace cmdline

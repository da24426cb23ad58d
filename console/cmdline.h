// The command line of every program: --help, --version and bad arguments handled the same way
// before a program touches the terminal or any file, and the project version they report.
#pragma once

#include <string>
#include <vector>

#include "console/version.h"
#include "os/os.h"

namespace cmdline {

// -h/--help and -V/--version before "--" are answered wherever they stand, even among
// arguments that would be refused; help before version. Help writes help to standard output,
// version "NAME VERSION"; both end with exit code 0. Returns when neither is asked for.
void answer_help_or_version(const char* name, const char* help, int argc, char** argv);
// A refused argument: one line "NAME: why (see NAME --help)" on standard error, exit code 2.
[[noreturn]] void refuse(const char* name, const std::string& why);

// Reads argv with the program's long options (each "--name VALUE" or "--name=VALUE" where it
// takes a value; anywhere before "--"): help and version first, then on for each option given,
// in order, with its place in options and its value; on returns why it refuses one, or empty.
// Returns the operands in order. Any refusal ends the program as refuse does. Also names the
// program for the reason line of the program end (os::set_program_name).
std::vector<char*> parse(const char* name, const char* help, int argc, char** argv,
                         const std::vector<os::LongOption>& options, const os::OptionReader& on);
// The same for a program with no options of its own.
std::vector<char*> parse(const char* name, const char* help, int argc, char** argv);

}  // namespace cmdline

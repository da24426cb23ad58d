// menuctl's command line: a tree of commands with options of their own, read by CLI11 (the
// other programs have a few options each and read them with getopt_long(3), console/cmdline.h).
// --help, --version and a refused argument are answered as every program answers them.
#pragma once

#include <CLI/CLI.hpp>

namespace menuctl {

// Parses argv with app; returns only when the arguments are good (see cmdline::parse).
void ReadCommandLine(CLI::App& app, const char* help, int argc, char** argv);

}  // namespace menuctl

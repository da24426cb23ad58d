// menuctl's command line: a tree of commands with options of their own, read by CLI11. The other
// programs have a few options each and read them with getopt_long(3) (console/cmdline.h); menuctl
// keeps the library because getopt_long has no commands, and what it would take to add them by
// hand is what the library already is. The library costs no session anything: menuctl is an
// administrator's command that runs for seconds, and menuexec does not link it. --help,
// --version and a refused argument are answered by the shared routine, as in every program.
#pragma once

#include <CLI/CLI.hpp>

namespace menuctl {

// Parses argv with app; returns only when the arguments are good (see cmdline::parse).
void ReadCommandLine(CLI::App& app, const char* help, int argc, char** argv);

}  // namespace menuctl

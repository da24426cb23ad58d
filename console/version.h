// The project version every program reports for --version, set once in the build.
#pragma once

namespace cmdline {

const char* version();

}  // namespace cmdline

// The project version every program reports for --version, set once in the build. Apart from
// cmdline.h, so that a program parsing its own few options need not take in the option library.
#pragma once

namespace cmdline {

const char* version();

}  // namespace cmdline

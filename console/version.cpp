// The project version (see version.h).
#include "console/version.h"

#ifndef MENU_VERSION
#define MENU_VERSION "unknown"
#endif

namespace cmdline {

const char* version() { return MENU_VERSION; }

}  // namespace cmdline

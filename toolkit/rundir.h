// The sessions' runtime directory as menuexec and menuctl both judge it before they trust what
// is in it (menuexec/runstate.cpp has its layout).
#pragma once

#include <string>

#include "os/entries.h"

namespace rundir {

// Empty when the directory may be used: owned by root, sticky (nobody removes or replaces
// another account's entry) and not readable by others (only root and its group list the
// sessions). Else what is wrong with it, as "is not owned by root" and the like.
std::string fault(const os::PathInfo& dir);

}  // namespace rundir

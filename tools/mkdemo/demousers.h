// The demo's user dictionary: a few users of different security levels, written with the
// project's keyed record files and user record code.
#pragma once

#include <string>

// Writes dir/USERDTY.DAT and dir/USERDTY.IDX (replacing them); false when they cannot be made.
bool WRITE_DEMO_USERS(const std::string& dir);

// Shared by the console tests: a fresh headless console for every test, halts turned into
// os::Halted exceptions, and a screen builder for hand-worked expected dumps.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/console.h"
#include "os/os.h"
#include "tests/common/kit.h"

inline void throw_halt(int code) { testkit::ThrowHalt(code); }

using Headless = testkit::ProcessTest;

// The 25-row dump of a screen whose rows are given from row 1 (missing rows and columns blank).
inline std::string screen_of(const std::vector<std::string>& rows) {
  std::string out;
  for (int r = 0; r < con::kRows; ++r) {
    std::string line = r < static_cast<int>(rows.size()) ? rows[r] : std::string();
    line.resize(con::kColumns, ' ');
    out += line + '\n';
  }
  return out;
}

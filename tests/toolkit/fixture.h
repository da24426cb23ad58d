// Shared set-up for the toolkit tests: a fresh headless console, the window stack reset, and
// program ends observed as exceptions instead of process exits.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "console/console.h"
#include "os/os.h"
#include "tests/common/kit.h"
#include "toolkit/windows.h"

namespace tktest {

inline void throw_halt(int code) { testkit::ThrowHalt(code); }

// Runs f; the exit code when it ended the program, -1 when it returned.
inline int halt_code(const std::function<void()>& f) { return testkit::HaltCode(f); }

// Columns from..to (1-based, inclusive) of a screen row.
inline std::string cells(int row, int from, int to) {
  return con::row_text(row).substr(static_cast<size_t>(from - 1), static_cast<size_t>(to - from + 1));
}

// A screen of varied characters and attributes (blinking ones included), so that any cell a
// window fails to save or restore shows in a dump.
inline void fill_pattern() {
  for (int row = 1; row <= con::kRows; ++row) {
    for (int col = 1; col <= con::kColumns; ++col) {
      con::put_cell(col, row, static_cast<uint8_t>(33 + (col * 7 + row * 3) % 90),
                    static_cast<uint8_t>((col + row * 11) % 256));
    }
  }
}

// Every cell of the screen, character then attribute, row by row.
inline std::string screen_bytes() {
  std::string out;
  for (int row = 1; row <= con::kRows; ++row) {
    for (int col = 1; col <= con::kColumns; ++col) {
      out += static_cast<char>(con::cell_char(col, row));
      out += static_cast<char>(con::cell_attr(col, row));
    }
  }
  return out;
}

// True when two snapshots differ only in the cells of row `row`, columns from..to.
inline bool differ_only_in(const std::string& a, const std::string& b, int row, int from, int to) {
  for (size_t at = 0; at < a.size() && at < b.size(); at += 2) {
    const int r = static_cast<int>(at / 160) + 1, c = static_cast<int>(at % 160) / 2 + 1;
    if (r == row && c >= from && c <= to) continue;
    if (a[at] != b[at] || a[at + 1] != b[at + 1]) return false;
  }
  return a.size() == b.size();
}

inline void start(bool color = true) { testkit::ResetProcess(color); }

class Toolkit : public ::testing::Test {
 protected:
  void SetUp() override { start(true); }
  void TearDown() override { testkit::FinishProcess(); }
};

class ToolkitMono : public Toolkit {
 protected:
  void SetUp() override { start(false); }
};

}  // namespace tktest

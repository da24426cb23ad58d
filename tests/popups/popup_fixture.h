// Shared set-up of the pop-up tests: a headless console, a fresh window stack, a virtual clock
// and a halt handler that throws, so that a pop-up still waiting when the key script runs out
// (or a fault that ends the program) comes back to the test with its window left on screen.
// Pop-ups that redraw while they wait end that way after kIdleMs of virtual time without keys.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "console/console.h"
#include "console/keys.h"
#include "os/os.h"
#include "tests/common/kit.h"
#include "toolkit/windows.h"

constexpr long long kIdleMs = 10000;

[[noreturn]] inline void throw_halt(int code) { testkit::ThrowHalt(code); }

class PopupTest : public ::testing::Test {
 protected:
  void SetUp() override { Start(true); }
  void TearDown() override { testkit::FinishProcess(); }
  // Starts again on a colour or a monochrome screen.
  void Start(bool color) {
    testkit::ResetProcess(color);
    con::headless_idle_limit(kIdleMs);
    os::use_virtual_clock(os::DateTime{2026, 3, 15, 10, 20, 30, 0});
  }
};

// Runs a pop-up; the halt code when the program ended inside it, -1 when it returned.
template <class F>
int Outcome(F f) {
  return testkit::HaltCode(f);
}

// n screen characters from absolute column col of row row.
inline std::string At(int col, int row, int n) {
  return con::row_text(row).substr(static_cast<size_t>(col - 1), static_cast<size_t>(n));
}

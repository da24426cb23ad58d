// Cost of opening and closing windows (save, shadow, frame, title, clear, restore) and of laying
// out a full 255-character message, on the headless console so that only the toolkit is timed.
#include <benchmark/benchmark.h>

#include <string>

#include "console/console.h"
#include "toolkit/message.h"
#include "toolkit/windows.h"

namespace {

void setup() {
  con::headless_reset(true);
  INIT_WINDOWS();
}

// One full-screen-sized window (the largest save region) opened and closed.
void BM_OpenCloseLargestWindow(benchmark::State& state) {
  setup();
  for (auto _ : state) {
    MAKE_WINDOW(2, 1, 80, 24, 15, 1, false, "TITLE");
    RESTORE_WINDOW();
  }
}
BENCHMARK(BM_OpenCloseLargestWindow);

// The field input's help box, opened with the animation (its pauses are virtual here).
void BM_OpenCloseHelpBoxExploding(benchmark::State& state) {
  setup();
  for (auto _ : state) {
    MAKE_WINDOW(3, 13, 41, 23, 0, 11, true, "HELP");
    RESTORE_WINDOW();
  }
}
BENCHMARK(BM_OpenCloseHelpBoxExploding);

// Sixteen nested windows opened, then closed.
void BM_SixteenDeep(benchmark::State& state) {
  setup();
  for (auto _ : state) {
    for (int n = 1; n <= 16; ++n) MAKE_WINDOW(2 + n, 1 + n / 2, 50 + n, 8 + n, 7, 1, false, "");
    for (int n = 1; n <= 16; ++n) RESTORE_WINDOW();
  }
}
BENCHMARK(BM_SixteenDeep);

void BM_FormatMessage255(benchmark::State& state) {
  setup();
  std::string text;
  while (text.size() < 250) text += "WORD #CR# ";
  text.resize(255, 'X');
  MAKE_WINDOW(2, 1, 79, 20, 0, 3, false, "");
  for (auto _ : state) FORMAT_MESSAGE(text);
}
BENCHMARK(BM_FormatMessage255);

}  // namespace

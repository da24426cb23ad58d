// Benchmarks of the pop-ups on the headless console: the directory picker over a full list of
// 512 names (search, Shell sort, page drawing, a walk over all pages) and the calculator over a
// long run of keys.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "console/console.h"
#include "console/keys.h"
#include "os/os.h"
#include "toolkit/popups.h"
#include "toolkit/windows.h"

namespace fs = std::filesystem;

namespace {

void Fresh() {
  con::headless_reset(true);
  os::use_virtual_clock(os::DateTime{2026, 3, 15, 10, 0, 0, 0});
}

void BM_Directory512(benchmark::State& state) {
  const fs::path old = fs::current_path();
  char tmpl[] = "/tmp/dirbenchXXXXXX";
  if (!mkdtemp(tmpl)) {
    state.SkipWithError("no temporary directory");
    return;
  }
  // Names made in descending order so that the sort has work to do.
  for (int i = 512; i >= 1; --i) {
    char name[32];
    std::snprintf(name, sizeof name, "N%04d.DAT", (i * 7919) % 10000);
    std::ofstream(fs::path(tmpl) / name) << "x";
  }
  fs::current_path(tmpl);
  INIT_WINDOWS();
  std::string walk;
  for (int i = 0; i < 15; ++i) walk += key::ext(key::kPgDn) + key::ext(key::kRight);
  for (auto _ : state) {
    Fresh();
    con::headless_feed(walk + "\r");
    std::string name = "*.*";
    DIRECTORY(0, name);
    benchmark::DoNotOptimize(name);
  }
  DONE_WINDOWS();
  fs::current_path(old);
  fs::remove_all(tmpl);
}
BENCHMARK(BM_Directory512)->Unit(benchmark::kMicrosecond);

void BM_Calculator1000Keys(benchmark::State& state) {
  INIT_WINDOWS();
  std::string keys;
  for (int i = 0; i < 250; ++i) keys += "12.5";
  for (int i = 0; i < 250; ++i) keys += i % 2 ? "3*" : "3/";
  keys += "\r";
  for (auto _ : state) {
    Fresh();
    con::headless_feed(keys);
    double value = 0;
    bool cancelled = false;
    CALCULATOR(value, cancelled);
    benchmark::DoNotOptimize(value);
  }
  DONE_WINDOWS();
}
BENCHMARK(BM_Calculator1000Keys)->Unit(benchmark::kMicrosecond);

}  // namespace

// Benchmarks of the menu editor on the headless console: reading a twelve-item menu, saving it
// (temporary file, commit, rename), and a whole form cycle driven by keys.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "console/console.h"
#include "console/keys.h"
#include "os/os.h"
#include "menumaint/editor.h"
#include "toolkit/screen.h"
#include "toolkit/windows.h"

namespace {

struct ScratchDir {
  ScratchDir() {
    char tmpl[] = "/tmp/menumaint_bench_XXXXXX";
    path = mkdtemp(tmpl);
    old = std::filesystem::current_path();
    std::filesystem::current_path(path);
  }
  ~ScratchDir() {
    std::filesystem::current_path(old);
    std::filesystem::remove_all(path);
  }
  std::string path;
  std::filesystem::path old;
};

void fill_items() {
  RESET_EDITOR();
  RESET_ITEM_TABLE();
  menumaint::Editor.Buffer.MenuTitle = std::string(60, 'T');
  // Colours the save accepts, so that the form cycle ends in the save.
  menumaint::Editor.Buffer.TextColor = kNewTextColor;
  menumaint::Editor.Buffer.MenuColor = kNewMenuColor;
  menumaint::Editor.Buffer.HighlightColor = kNewHighlightColor;
  menumaint::Editor.Buffer.ShadowColor = kNewShadowColor;
  for (int i = 1; i <= kItemEntries; ++i) {
    menumaint::Editor.ItemTable[i].Description = std::string(45, 'D');
    menumaint::Editor.ItemTable[i].ProgramName = std::string(24, 'P');
    menumaint::Editor.ItemTable[i].HelpMessage = std::string(240, 'h');
  }
}

void BM_SaveMenu(benchmark::State& state) {
  ScratchDir dir;
  fill_items();
  for (auto _ : state) WRITE_MENU_FILE("BENCH.MDF");
}
BENCHMARK(BM_SaveMenu);

void BM_ReadMenu(benchmark::State& state) {
  ScratchDir dir;
  fill_items();
  WRITE_MENU_FILE("BENCH.MDF");
  for (auto _ : state) benchmark::DoNotOptimize(READ_MENU_FILE("BENCH.MDF"));
}
BENCHMARK(BM_ReadMenu);

[[noreturn]] void throw_halt(int code) { throw os::Halted{code}; }

// Open an existing menu, walk every field forward and save; the script then ends.
void BM_FormCycle(benchmark::State& state) {
  ScratchDir dir;
  fill_items();
  WRITE_MENU_FILE("BENCH.MDF");
  os::set_halt_handler(throw_halt);
  std::string keys = "BENCH\r";
  for (int f = 2; f <= kLastField; ++f) keys += "\r";
  for (auto _ : state) {
    con::headless_reset(true);
    con::headless_feed(keys);
    try {
      MENUMAINT();
    } catch (const os::Halted&) {
    }
    DONE_WINDOWS();
  }
  os::set_halt_handler(nullptr);
}
BENCHMARK(BM_FormCycle);

}  // namespace

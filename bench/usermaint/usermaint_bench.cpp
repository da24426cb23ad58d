// Benchmarks of user maintenance on a dictionary of N users in a scratch directory: one add and
// one delete made durable as the form makes them (data file first, the index through a copy and
// a rename, both committed), the index rebuilt from the data file, and the pick-list drawing
// its first page and paging down. Files live where the benchmark runs (TMPDIR or /tmp), so the
// commit costs are that file system's.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "console/console.h"
#include "console/keys.h"
#include "os/os.h"
#include "keyed/keyed.h"
#include "toolkit/windows.h"
#include "usermaint/usermaint.h"
#include "usermaint/viewfile.h"

namespace {

[[noreturn]] void ThrowHalt(int code) { throw os::Halted{code}; }

// A scratch directory holding a dictionary of n users, opened as usermaint opens it.
struct Dictionary {
  std::string dir, old;
  explicit Dictionary(int n) {
    const char* t = std::getenv("TMPDIR");
    std::string tmpl = std::string(t ? t : "/tmp") + "/usermaint_bench_XXXXXX";
    dir = mkdtemp(tmpl.data());
    old = std::filesystem::current_path().string();
    std::filesystem::current_path(dir);
    con::headless_reset(true);
    os::reset_exit_procs();
    os::set_halt_handler(ThrowHalt);
    InitPageBuffer();
    RESET_USERMAINT();
    INIT_WINDOWS();
    RecordFile f;
    KeyIndex x;
    MakeFile(f, kUserDataFile, kUserRecordSize);
    MakeIndex(x, kUserIndexFile, kUserKeyLength, kUserDuplicates);
    for (int i = 0; i < n; ++i) {
      char id[16];
      std::snprintf(id, sizeof id, "U%06d", i);
      UserRecord u;
      u.UserId = UserKey(id);
      u.UserName = std::string("Name ") + id;
      uint8_t rec[kUserRecordSize];
      PackUserRecord(u, rec);
      int32_t ref = 0;
      AddRec(f, ref, rec);
      std::string key = u.UserId;
      AddKey(x, ref, key);
    }
    CloseFile(f);
    CloseIndex(x);
    MAKE_SCAN_DICTIONARY();
    OPEN_DICTIONARY();
  }
  ~Dictionary() {
    USERMAINT_EXIT();
    RESET_USERMAINT();
    os::set_halt_handler(nullptr);
    std::filesystem::current_path(old);
    std::filesystem::remove_all(dir);
  }
};

void BM_AddAndDeleteDurably(benchmark::State& state) {
  Dictionary d(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    usermaint::UM.Existing = false;
    usermaint::UM.Record.UserId = UserKey("NEWUSER");
    usermaint::UM.Record.UserName = std::string(30, 'x');
    SAVE_USER();
    benchmark::DoNotOptimize(DELETE_USER(usermaint::UM.Record.UserId));
  }
  state.counters["users"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_AddAndDeleteDurably)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_RebuildIndex(benchmark::State& state) {
  Dictionary d(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    CloseIndex(usermaint::UM.UserIndex);
    benchmark::DoNotOptimize(REBUILD_USER_INDEX());
    OpenIndex(usermaint::UM.UserIndex, kUserIndexFile, kUserKeyLength, kUserDuplicates);
  }
}
BENCHMARK(BM_RebuildIndex)->Arg(100)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_PickListFirstPageAndPageDown(benchmark::State& state) {
  Dictionary d(1000);
  for (auto _ : state) {
    con::headless_feed(key::ext(key::kPgDn) + "\x1b");
    std::string result(8, ' ');
    VIEW_FILE(usermaint::UM.Users, usermaint::UM.UserIndex, "USERDTY ", "", result, 1);
  }
}
BENCHMARK(BM_PickListFirstPageAndPageDown)->Unit(benchmark::kMicrosecond);

}  // namespace

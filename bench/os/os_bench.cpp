// What a name costs: every open resolves its name part by part, and a part that is not there
// as typed reads its whole directory. Also a directory search and positioned record reads.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "os/os.h"

namespace {

// A scratch directory of n files "file0000.mdf" ... plus "main.mdf", removed at the end.
struct Dir {
  explicit Dir(int n) {
    std::string tmpl = (std::filesystem::temp_directory_path() / "osbench.XXXXXX").string();
    path = mkdtemp(tmpl.data());
    for (int i = 0; i < n; ++i) {
      char name[32];
      snprintf(name, sizeof name, "/file%04d.mdf", i);
      std::ofstream(path + name) << "x";
    }
    std::ofstream(path + "/main.mdf") << std::string(504 * 1000, 'r');
  }
  ~Dir() { std::filesystem::remove_all(path); }
  std::string path;
};

void BM_ResolveExact(benchmark::State& st) {
  Dir d(static_cast<int>(st.range(0)));
  std::string name = d.path + "/main.mdf";
  for (auto _ : st) benchmark::DoNotOptimize(os::resolve_name(name));
}
BENCHMARK(BM_ResolveExact)->Arg(10)->Arg(1000);

void BM_ResolveOtherCase(benchmark::State& st) {
  Dir d(static_cast<int>(st.range(0)));
  std::string name = d.path + "\\MAIN.MDF";
  for (auto _ : st) benchmark::DoNotOptimize(os::resolve_name(name));
}
BENCHMARK(BM_ResolveOtherCase)->Arg(10)->Arg(1000);

void BM_FindAll(benchmark::State& st) {
  Dir d(static_cast<int>(st.range(0)));
  std::string mask = d.path + "\\*.MDF";
  for (auto _ : st) {
    os::DirSearch s;
    std::string name;
    int n = 0;
    for (int rc = os::find_first(s, mask, name); rc == 0; rc = os::find_next(s, name)) ++n;
    benchmark::DoNotOptimize(n);
  }
}
BENCHMARK(BM_FindAll)->Arg(10)->Arg(1000);

void BM_RecordReadAt(benchmark::State& st) {
  Dir d(0);
  os::RecFile f;
  os::rec_open(f, d.path + "/main.mdf", 504);
  char buf[504];
  uint32_t r = 0;
  for (auto _ : st) {
    r = (r * 7 + 13) % 1000;
    benchmark::DoNotOptimize(os::rec_read_at(f, r, buf));
  }
  os::rec_close(f);
}
BENCHMARK(BM_RecordReadAt);

}  // namespace

// What containment adds to the start of an item: a program started and waited for with
// os::exec_program, with and without the supervisor answering its start, and a .BAT-like
// script that runs a few programs (each start one more question to answer).
#include <benchmark/benchmark.h>

#include "os/contain.h"
#include "os/os.h"
#include "toolkit/trust.h"

namespace {

void Start(benchmark::State& st, const char* program, std::vector<std::string> args) {
  os::install_signal_handlers();
  os::Containment c;
  c.on = st.range(0) != 0;
  c.rule = trust::rule();
  os::set_containment(c);
  for (auto _ : st) {
    if (os::exec_program(program, args) != 0) st.SkipWithError("the start failed");
  }
  st.SetLabel(c.on ? "contained" : "not contained");
}

void BM_StartTrue(benchmark::State& st) { Start(st, "/bin/true", {}); }
BENCHMARK(BM_StartTrue)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// A script that starts three programs and a nested shell.
void BM_StartScript(benchmark::State& st) {
  Start(st, "/bin/sh", {"-c", "/bin/true; /bin/true | /bin/cat; sh -c /bin/true"});
}
BENCHMARK(BM_StartScript)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

namespace {

// A program that is not an interpreter starting another one: the start its child asks for is
// checked in full (the file, the directories on its way, the refused files).
void BM_StartProgramThatStartsOne(benchmark::State& st) {
  Start(st, "/usr/bin/find", {"/", "-maxdepth", "0", "-exec", "/bin/true", ";"});
}
BENCHMARK(BM_StartProgramThatStartsOne)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

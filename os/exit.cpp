// The end of the program: the exit procedure chain, halt and the run-time error path; also the
// command line and the start-up memory blocks, which live from start-up to that end.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

#include "os/os.h"

namespace os {

namespace {

// Process-wide state of the program end.
struct EndState {
  // The chain, oldest first; the newest runs first. A procedure leaves the chain before it runs,
  // so a halt from inside one carries on with the ones below it and none runs twice.
  std::vector<ExitProc> procs;
  HaltHandler handler = nullptr;   // tests: replaces the real exit; null = exit the process
  std::vector<std::string> args;   // argv[1..], as typed
  std::string program;             // for the reason line
  std::string failed_file;         // the last failure noted: its file (empty: none) and reason
  std::string failed_reason;
  int code = 0;                    // the exit code of the end under way
  bool runtime = false;            // that end is a run-time error
  EndDisplay display;              // the screen layer's line and close
};
EndState end_state;

void run_exit_procs() {
  while (!end_state.procs.empty()) {
    ExitProc p = end_state.procs.back();
    end_state.procs.pop_back();
    if (p) p();
  }
}

[[noreturn]] void finish(int code) {
  if (end_state.handler) end_state.handler(code);
  // A handler that returns is not honoured: the program still ends.
  if (end_state.display.close) end_state.display.close();
  std::fflush(nullptr);
  if ((code == kExitNoFile || code == kExitKeyedFatal || code == kExitRuntime) &&
      !end_state.failed_file.empty() && !end_state.program.empty())
    std::fprintf(stderr, "%s: %s: %s\n", end_state.program.c_str(), end_state.failed_file.c_str(),
                 end_state.failed_reason.c_str());
  std::exit(code & 0xFF);
}

}  // namespace

void push_exit_proc(ExitProc p) { end_state.procs.push_back(p); }

void pop_exit_proc() {
  if (!end_state.procs.empty()) end_state.procs.pop_back();
}

void halt(int code) {
  end_state.code = code;
  run_exit_procs();
  finish(code);
}

void runtime_error(int code) {
  end_state.code = code;
  end_state.runtime = true;
  run_exit_procs();
  if (end_state.display.line) end_state.display.line("Runtime error " + std::to_string(code));
  finish(kExitRuntime);
}

void set_program_name(const std::string& name) { end_state.program = name; }

void note_failure(const std::string& file, const std::string& reason) {
  end_state.failed_file = file;
  end_state.failed_reason = reason;
}

std::string noted_file() { return end_state.failed_file; }
std::string noted_reason() { return end_state.failed_reason; }

int end_code() { return end_state.code; }
bool end_by_runtime_error() { return end_state.runtime; }

void set_halt_handler(HaltHandler h) { end_state.handler = h; }
void set_end_display(const EndDisplay& d) { end_state.display = d; }

void reset_exit_procs() { end_state.procs.clear(); }

void set_args(int argc, char** argv) {
  end_state.args.clear();
  for (int i = 1; i < argc && argv; ++i) end_state.args.push_back(argv[i] ? argv[i] : "");
}

int arg_count() { return static_cast<int>(end_state.args.size()); }

std::string arg(int i) {
  if (i < 1 || i > arg_count()) return std::string();
  return end_state.args[static_cast<size_t>(i - 1)];
}

// A block is pages of its own from the kernel: zeroed, so that no block ever hands out what the
// heap held before, and resident only as far as it is used (the window save areas are taken
// whole at start-up and mostly never written). The lengths are kept aside, not in the blocks,
// so that taking a block touches none of its pages.
std::vector<std::pair<void*, size_t>>& blocks() {
  static std::vector<std::pair<void*, size_t>> all;
  return all;
}

void* try_get_mem(size_t bytes) {
  const size_t length = bytes ? bytes : 1;
  void* m = length > SIZE_MAX / 2 ? MAP_FAILED
                                  : mmap(nullptr, length, PROT_READ | PROT_WRITE,
                                         MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (m == MAP_FAILED) return nullptr;
  blocks().push_back({m, length});
  return m;
}

void* get_mem(size_t bytes) {
  void* m = try_get_mem(bytes);
  if (m == nullptr) runtime_error(203);
  return m;
}

void end_now(int code) { ::_exit(code); }

void free_mem(void* p) {
  auto& all = blocks();
  for (size_t i = 0; i < all.size(); ++i) {
    if (all[i].first != p) continue;
    munmap(p, all[i].second);
    all.erase(all.begin() + static_cast<std::ptrdiff_t>(i));
    return;
  }
}

}  // namespace os

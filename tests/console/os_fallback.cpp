// Stand-ins for the few operating system layer routines the console calls, for as long as that
// layer is not linked in: weak, so the real ones win whenever they are present.
#include "console/os.h"

namespace os {
namespace {
HaltHandler g_handler = nullptr;
bool g_virtual = false;
}  // namespace

__attribute__((weak)) void set_halt_handler(HaltHandler h) { g_handler = h; }
__attribute__((weak)) void halt(int code) {
  if (g_handler) g_handler(code);
  throw Halted{code};
}
__attribute__((weak)) bool virtual_clock() { return g_virtual; }
__attribute__((weak)) void use_virtual_clock(const DateTime&) { g_virtual = true; }
__attribute__((weak)) void use_real_clock() { g_virtual = false; }
__attribute__((weak)) void advance_clock(long long) {}
__attribute__((weak)) void reset_exit_procs() {}
}  // namespace os

// The headless back end for tests: keys come from a script, nothing is drawn, and time is
// virtual (pauses and key-wait timeouts step a clock of the console's own and the operating
// system layer's virtual clock when that is on).
#include "console/con_state.h"
#include "os/os.h"

namespace con {

void open_headless(bool color) { headless_reset(color); }

void headless_reset(bool color) {
  if (state().backend == Backend::Terminal) close_console();
  reset_state(color);
  state().backend = Backend::Headless;
}

void headless_feed(const std::string& pc_keys) { state().keys += pc_keys; }
int headless_keys_left() { return static_cast<int>(state().keys.size()); }
int headless_bells() { return state().bells; }
long long headless_clock_ms() { return state().clock_ms; }
void headless_idle_limit(long long ms) { state().idle_limit_ms = ms > 0 ? ms : 0; }

void advance_virtual_clock(int ms) {
  state().clock_ms += ms;
  if (os::virtual_clock()) os::advance_clock(ms);
}

}  // namespace con

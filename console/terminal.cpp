// The terminal back end (being built): until it lands, a terminal is driven like the headless
// back end without keys.
#include "console/con_state.h"

namespace con {

void open_terminal(int, int) {
  reset_state(true);
  state().backend = Backend::None;
}
void flush() {}
void forget_shown() {}
void release_terminal() {}
void reclaim_terminal() {}
void close_console() {}
bool on_terminal() { return state().backend == Backend::Terminal; }
void terminal_fill_keys(int) {}
void terminal_flush() {}
void terminal_sleep(int) {}

}  // namespace con

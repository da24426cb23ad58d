// The keyboard as the programs see it: one queue of PC key bytes (an extended key is 0, then its
// scan code) filled by the back end, read one byte per read_key, and the break check that Ctrl-C
// triggers when it is the next key read or tested.
#include "console/con_state.h"
#include "console/keys.h"
#include "console/os.h"

namespace con {

namespace {

// Queues what the back end has without waiting.
void take_waiting_input() {
  if (state().backend == Backend::Terminal) terminal_fill_keys(0);
}

// Ctrl-C next with the break check on: the waiting keys are dropped, "^C" and a new line are
// written where the cursor stands, and the program ends with exit code 255.
void check_break() {
  ConsoleState& s = state();
  if (!s.break_check || s.ext_pending || s.keys.empty() || s.keys[0] != key::kCtrlC) return;
  s.keys.clear();
  write_text("^C\r\n");
  flush();
  os::halt(255);
}

}  // namespace

void set_break_check(bool on) { state().break_check = on; }
bool break_check() { return state().break_check; }

void drop_waiting_keys() {
  take_waiting_input();
  check_break();
  state().keys.clear();
  state().ext_pending = false;
}

bool key_waiting() {
  flush();
  take_waiting_input();
  check_break();
  return !state().keys.empty();
}

bool wait_key(int timeout_ms) {
  if (key_waiting()) return true;
  if (timeout_ms <= 0) return false;
  ConsoleState& s = state();
  if (s.backend == Backend::Terminal) {
    terminal_fill_keys(timeout_ms);
    check_break();
    return !s.keys.empty();
  }
  if (s.idle_limit_ms > 0 && s.idle_ms + timeout_ms >= s.idle_limit_ms) {
    advance_virtual_clock(static_cast<int>(s.idle_limit_ms - s.idle_ms));
    s.idle_ms = s.idle_limit_ms;
    os::halt(kScriptEnded);
  }
  s.idle_ms += timeout_ms;
  advance_virtual_clock(timeout_ms);
  return false;
}

int read_key() {
  flush();
  ConsoleState& s = state();
  take_waiting_input();
  while (s.keys.empty()) {
    if (s.backend != Backend::Terminal) os::halt(kScriptEnded);
    terminal_fill_keys(-1);
  }
  check_break();
  const uint8_t k = static_cast<uint8_t>(s.keys[0]);
  s.keys.erase(0, 1);
  s.idle_ms = 0;
  s.ext_pending = !s.ext_pending && k == 0;
  return k;
}

}  // namespace con

// The keyboard as the programs see it: one queue of PC key bytes (an extended key is 0, then its
// scan code) filled by the back end, read one byte per read_key, and the break check that Ctrl-C
// triggers when it is the next key read or tested. On a terminal, an idle limit ends the session
// when no key has come for that long.
#include <chrono>

#include "console/con_state.h"
#include "console/keys.h"
#include "os/os.h"

namespace con {

namespace {

// The idle limit (terminal back end): a key wait that reaches it calls the handler.
struct IdleLimit {
  long long limit_ms = 0;  // 0: none
  IdleHandler handler = nullptr;
  std::chrono::steady_clock::time_point last_key{};
};
IdleLimit g_idle;
// A wait of ms (-1: no limit) cut to a second when the tick hook wants its second.
int tick_wait(long long ms) {
  if (os::has_tick_hook() && (ms < 0 || ms > 1000)) return 1000;
  return ms > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(ms);
}

// Milliseconds a key wait may last before the idle limit; -1 when there is none.
long long idle_left() {
  if (g_idle.limit_ms <= 0 || !g_idle.handler || state().backend != Backend::Terminal) return -1;
  const long long idle = std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::steady_clock::now() - g_idle.last_key)
                             .count();
  return idle >= g_idle.limit_ms ? 0 : g_idle.limit_ms - idle;
}

void check_idle() {
  if (idle_left() == 0 && state().keys.empty()) g_idle.handler();
}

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

void set_idle_limit(long long ms, IdleHandler handler) {
  g_idle.limit_ms = ms > 0 ? ms : 0;
  g_idle.handler = handler;
  g_idle.last_key = std::chrono::steady_clock::now();
}


void reset_idle_clock() { g_idle.last_key = std::chrono::steady_clock::now(); }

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
    os::tick();
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
      const long long gone = std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::steady_clock::now() - start)
                                 .count();
      const long long left = idle_left(), rest = timeout_ms - gone;
      terminal_fill_keys(tick_wait(left >= 0 && left < rest ? left : rest));
      check_idle();
      check_break();
      if (!s.keys.empty() || gone + 1000 >= timeout_ms || !os::has_tick_hook()) return !s.keys.empty();
      os::tick();
    }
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
    os::tick();
    terminal_fill_keys(tick_wait(idle_left()));
    check_idle();
  }
  check_break();
  const uint8_t k = static_cast<uint8_t>(s.keys[0]);
  s.keys.erase(0, 1);
  s.idle_ms = 0;
  g_idle.last_key = std::chrono::steady_clock::now();
  s.ext_pending = !s.ext_pending && k == 0;
  return k;
}

}  // namespace con

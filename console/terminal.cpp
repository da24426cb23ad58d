// The terminal back end: raw mode on the descriptors it is given, the renderer's bytes written
// in one write per flush, keys read with poll() and decoded, and the terminal given back in its
// normal mode on every way out (close, release for a started program, SIGTERM / SIGHUP / SIGINT
// through os::halt, fatal signals through the restore procedure it gives the signal owner).
//
// The signal handlers are the OS layer's (os/signals.cpp): they set flags and poke a self-pipe,
// so that a key wait or a pause wakes up; the real work (exit procedures, repaint after a
// resize) happens here in the next wait or flush.
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "console/con_state.h"
#include "console/keydecode.h"
#include "os/os.h"
#include "os/process.h"
#include "console/render.h"
#include "console/termanswer.h"
#include "console/termlines.h"

namespace con {

namespace {

// Normal cursor keys and numeric keypad, autowrap off (so that no cell written at the right
// edge can wrap or scroll).
constexpr char kKeyModes[] = "\x1b[?1l\x1b>\x1b[?7l";
// Attributes reset, cursor shown, autowrap back on; [1] with the cursor's shape put back to the
// terminal's own where it was changed. Once the line-drawing set was used, behind the switch
// back to the normal set (SI, or ESC ( B): a frame cut off by a signal may have left it in.
constexpr const char* kRestores[3][2] = {
    {"\x1b[0m\x1b[?25h\x1b[?7h", "\x1b[0m\x1b[0 q\x1b[?25h\x1b[?7h"},
    {"\x0f\x1b[0m\x1b[?25h\x1b[?7h", "\x0f\x1b[0m\x1b[0 q\x1b[?25h\x1b[?7h"},
    {"\x1b(B\x1b[0m\x1b[?25h\x1b[?7h", "\x1b(B\x1b[0m\x1b[0 q\x1b[?25h\x1b[?7h"},
};

using Clock = std::chrono::steady_clock;

// An XTVERSION answer is taken out of the input only this long after the query (or until the
// DA2 answer behind it came): later, ESC P is Alt-Shift-P again. Long enough for a slow link's
// round trip; keys typed meanwhile are read at once all the same.
constexpr int kAnswerWindowMs = 3000;
// A part of an answer is waited on this long for its rest (the Esc wait where that is longer),
// then dropped: never read as keys. While answers are awaited (until DA2's came, at most
// kAnswerWindowMs), a lone Esc key waits as long.
constexpr int kAnswerRestMs = 250;

// The terminal back end's state; reset by open_terminal.
struct TermState {
  int in_fd = -1, out_fd = -1;
  bool open = false;          // between open_terminal and close_console
  bool released = false;      // handed to a started program
  bool have_termios = false;  // in_fd is a terminal and the OS layer saved its modes
  RenderOptions opt{true, true, false};
  ShownGrid shown{};
  TermShadow shadow{};
  std::string pending;        // input bytes not decoded yet (a partial sequence)
  std::chrono::steady_clock::time_point last_byte{};  // arrival of the newest pending byte
  std::string out;            // the frame being built
  bool modes_unsent = false;  // kKeyModes go out in front of the next frame
  bool lines_unsure = false;  // a frame was cut off: the line-drawing set may still be in
  int esc_wait_ms = kEscWaitMs;  // wait for the rest of an escape sequence (MENU_ESCDELAY)
  // The identity query (termanswer.h): when it went out, what the answers said so far, and
  // whether the pending input ends in a part of an answer.
  bool asked = false;
  Clock::time_point asked_at{};
  TermIdentity identity{};
  bool answer_partial = false;
  bool repaint = false;  // the answers showed the screen drawn wrong: everything again
  LineSet lines;  // the line-drawing set TERM's entry gives; used as termanswer.h and RenderOptions say
};
TermState g_term;

// Copies for the fatal-signal path, which may touch nothing that is not async-signal-safe.
volatile std::sig_atomic_t g_raw_active = 0;
volatile std::sig_atomic_t g_shape_sent = 0;  // a DECSCUSR went out: put the shape back at the end
volatile std::sig_atomic_t g_line_form = 0;   // kRestores' first index: the line set was used
int g_sig_in_fd = -1, g_sig_out_fd = -1;
bool g_atexit_done = false;

long long ms_since(Clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

// A write that fails leaves what the terminal shows unknown (os::write_all's false).
void write_str(const char* s) { os::write_all(g_term.out_fd, s, std::strlen(s)); }
const char* restore_seq(bool shape) { return kRestores[g_line_form][shape ? 1 : 0]; }
void write_restore() { write_str(restore_seq(g_shape_sent != 0)); }

// Async-signal-safe: the terminal's modes and attributes back.
void restore_from_signal() {
  if (!g_raw_active) return;
  g_raw_active = 0;
  const char* seq = restore_seq(g_shape_sent != 0);
  size_t n = 0;
  while (seq[n]) ++n;
  os::tty_restore_from_signal(g_sig_in_fd, g_sig_out_fd, seq, n);
}

void use_lines(RenderOptions& o, const LineSet& ls) {
  std::copy(ls.set, ls.set + kLineChars, o.line_set);
  o.line_shift = ls.shift;
}

void query_size() {
  if (!os::tty_size(g_term.out_fd, g_term.shadow.cols, g_term.shadow.rows) &&
      !os::tty_size(g_term.in_fd, g_term.shadow.cols, g_term.shadow.rows)) {
    g_term.shadow.cols = kColumns;
    g_term.shadow.rows = kRows;
  }
}

void enter_raw() {
  if (!g_term.have_termios) return;
  os::tty_raw(g_term.in_fd);
  g_raw_active = 1;
}

void leave_raw() {
  g_raw_active = 0;
  if (g_term.have_termios) os::tty_normal(g_term.in_fd);
}

// After a stop the terminal is in whatever mode the shell left and shows what it wrote: raw
// mode and the key modes again, and everything repainted.
void take_back_after_stop() {
  if (g_term.released || !os::take_continue()) return;
  enter_raw();
  write_str(kKeyModes);
  query_size();
  forget(g_term.shown, g_term.shadow);
}

// Ends the program the orderly way when a hang-up or termination signal has come.
void act_on_signals() {
  if (os::pending_end_signal() != 0) os::halt(128 + os::pending_end_signal());
  if (os::continue_pending() && !g_term.released) {
    take_back_after_stop();
    terminal_flush();
  }
  if (os::take_resize()) {
    query_size();
    forget(g_term.shown, g_term.shadow);
    terminal_flush();
  }
}

// What the terminal said of itself changes what the renderer may send from the next frame on:
// REP where it is verified to repeat (termanswer.h); on GNU screen (DA2 83), whatever TERM or
// terminfo claim, no REP (it ignores it) and no erasing in a colour (its windows erase in the
// default one unless told otherwise), so that a user who sets TERM=xterm-256color inside it
// still sees the colours right. Only on terminals taking relative moves, as REP from terminfo.
// In a UTF-8 locale the line-drawing set goes out only to a terminal that says it is one verified
// to show it there; a REP after a line in it where the terminal is verified to repeat it so.
void apply_identity() {
  RenderOptions& o = g_term.opt;
  if (o.utf8 && honours_line_set(g_term.identity)) use_lines(o, g_term.lines);
  o.line_rep = repeats_ascii(g_term.identity);
  if (!o.economy) return;
  if (repeats_ascii(g_term.identity)) {
    o.rep = true;
    o.rep_any = repeats_any(g_term.identity);
  } else if (g_term.identity.da2 == 83) {
    o.rep = o.rep_any = false;
    // A screen drawn before the answer came may hold blanks erased in a colour: drawn again.
    if (o.bce) g_term.repaint = true;
    o.bce = false;
  }
}

int answer_rest_ms() { return std::max(kAnswerRestMs, g_term.esc_wait_ms); }

// Takes the terminal's answers out of the front of the pending input; false when the front is
// a part of one whose rest has not come yet.
bool take_answers(bool timed_out) {
  g_term.answer_partial = false;
  if (!g_term.asked) return true;
  const bool awaited = !g_term.identity.done && ms_since(g_term.asked_at) < kAnswerWindowMs;
  while (!g_term.pending.empty()) {
    size_t used = 0;
    const Scan sc =
        scan_answer(g_term.pending.data(), g_term.pending.size(), awaited, used, g_term.identity);
    if (sc == Scan::None) return true;
    if (sc == Scan::Whole) {
      g_term.pending.erase(0, used);
      if (g_term.identity.done) apply_identity();
      continue;
    }
    if (timed_out && ms_since(g_term.last_byte) >= answer_rest_ms()) {
      // Its rest never came: a begun answer is dropped, ESC or ESC [ alone are keys after all.
      if (g_term.pending.size() >= 3) g_term.pending.clear();
      return true;
    }
    g_term.answer_partial = true;
    return false;
  }
  return true;
}

// Decodes the pending bytes into the key queue; timed_out lets a partial front go.
void decode_pending(bool timed_out) {
  ConsoleState& s = state();
  while (!g_term.pending.empty()) {
    if (!take_answers(timed_out) || g_term.pending.empty()) break;
    const Decoded d = decode_key(g_term.pending.data(), g_term.pending.size(), timed_out);
    if (d.consumed == 0) break;
    g_term.pending.erase(0, d.consumed);
    if (d.key < 0) continue;
    if (d.key >= kExtended) {
      s.keys += '\0';
      s.keys += static_cast<char>(d.key - kExtended);
    } else {
      s.keys += static_cast<char>(d.key);
    }
  }
}

// While the terminal is too small for the screen only the size notice shows: a key cannot act
// on a menu the user does not see. Each is dropped with a bell.
void drop_keys_while_too_small() {
  ConsoleState& s = state();
  if (s.keys.empty() || (g_term.shadow.cols >= kColumns && g_term.shadow.rows >= kRows - 1)) return;
  for (size_t i = 0; i < s.keys.size(); ++i) {
    if (s.keys[i] == '\0') ++i;  // an extended key: its scan code is part of it
    ++s.bells_unsent;
  }
  s.keys.clear();
  terminal_flush();
}

bool colour_terminal() {
  if (std::getenv("NO_COLOR")) return false;
  const char* term = std::getenv("TERM");
  if (!term || !*term || std::strcmp(term, "dumb") == 0) return false;
  // The DEC terminals without colour; COLORTERM says an emulator under such a name has them.
  if (std::strncmp(term, "vt", 2) == 0 && !std::getenv("COLORTERM")) return false;
  return true;
}

bool utf8_locale() {
  const char* names[] = {"LC_ALL", "LC_CTYPE", "LANG"};
  for (const char* n : names) {
    const char* v = std::getenv(n);
    if (!v || !*v) continue;
    std::string s(v);
    for (char& c : s) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    return s.find("utf-8") != std::string::npos || s.find("utf8") != std::string::npos;
  }
  return false;
}

void close_at_exit() { close_console(); }

bool starts_with(const char* s, const char* prefix) {
  return std::strncmp(s, prefix, std::strlen(prefix)) == 0;
}

int g_escape_delay = 0;  // set_escape_delay: the program's own option

// MENU_ESCDELAY: milliseconds, as ncurses' ESCDELAY, kept to 10..2000; anything but a number
// leaves the usual wait. The program's option comes first.
int esc_wait_from_env() {
  if (g_escape_delay > 0) return std::min(std::max(g_escape_delay, 10), 2000);
  const char* v = std::getenv("MENU_ESCDELAY");
  if (!v || !*v) return kEscWaitMs;
  long n = 0;
  for (const char* p = v; *p; ++p) {
    if (*p < '0' || *p > '9') return kEscWaitMs;
    if (n < 100000) n = n * 10 + (*p - '0');
  }
  return static_cast<int>(std::min(std::max(n, 10L), 2000L));
}

// A started program may have made its own process group the terminal's foreground one (a shell
// with job control does): the keyboard would then be read as a background process.
void take_foreground() {
  if (g_term.have_termios) os::tty_take_foreground(g_term.in_fd);
}

// Where the terminal's cursor is left when the terminal is handed over (to a started program
// or at the end): where the programs' cursor is, as the PC's was. On a terminal larger than the
// screen, what is written next must not start at the centred screen's corner: a cursor at the
// screen's left edge goes to the terminal's, and on a cleared screen to its top left.
std::string handover_cursor() {
  const ConsoleState& s = state();
  const TermShadow& t = g_term.shadow;
  if (s.cur_row > t.rows || t.cols < kColumns || t.rows < kRows - 1) return {};
  int col0, row0;
  screen_origin(t, g_term.opt, col0, row0);
  int col = s.cur_col == 1 ? 1 : s.cur_col + col0, row = s.cur_row + row0;
  bool blank = true;
  for (int i = 0; i < kCellBytes && blank; i += 2) blank = s.cells[i] == ' ' || s.cells[i] == 0;
  if (blank) col = row = 1;
  return "\x1b[" + std::to_string(row) + ";" + std::to_string(col) + "H";
}

// The renderer's options for the terminal TERM names; returns whether it shows colours.
// A terminal known by name gets what was measured on it. dumb, no TERM and the DEC names (vt*)
// keep the plain output, the DEC ones without colours unless COLORTERM says otherwise. Any
// other is taken as its terminfo entry describes it: relative moves and erasing where it has
// el, ed, ech, cub1 and cuf, background-colour erase where it has bce, REP where it has rep
// (repeating ASCII only, as everywhere), colours where it has 8 or more (the bright ones as
// bold below 16); without an entry, the plain output in colour. lines: the line-drawing set of
// TERM's entry (termlines.h), used at once where the locale is not UTF-8 (in place of + - |).
bool choose_options(RenderOptions& o, LineSet& lines) {
  o = RenderOptions{utf8_locale(), colour_terminal(), false};
  lines = LineSet{};
  const char* term = std::getenv("TERM");
  if (!term) term = "";
  // The Linux console: bright colours through bold, and no DECSCUSR.
  const bool linux_console = starts_with(term, "linux");
  o.bright_bold = linux_console;
  o.shapes = !linux_console;
  // The terminals known to take relative moves and erasing with autowrap off; of them GNU
  // screen alone erases in the default background unless told otherwise. No REP under these
  // names: GNU screen and mosh run as xterm* and ignore it (the cursor then stays put and the
  // rest of the row lands too far left), and it saved under 5 % of a menu's bytes.
  const bool tmux = starts_with(term, "tmux");
  const bool screen = starts_with(term, "screen");
  const bool xterm = starts_with(term, "xterm");
  o.economy = linux_console || tmux || screen || xterm;
  o.bce = linux_console || tmux || xterm;
  os::TermCaps caps;
  const bool known = o.economy || !*term || std::strcmp(term, "dumb") == 0 || starts_with(term, "vt");
  if (known || !os::read_terminfo(term, caps)) {
    known_line_set(term, lines);
    if (!o.utf8) use_lines(o, lines);
    return o.color;
  }
  if (caps.acs_shift || caps.acs_designate) lines = line_set_from(caps.acsc.c_str(), caps.acs_shift);
  if (!o.utf8) use_lines(o, lines);
  o.economy = caps.el && caps.ed && caps.ech && caps.cub1 && caps.cuf;
  o.bce = caps.bce;
  o.rep = caps.rep && o.economy;
  if (caps.colors < 8) o.color = false;
  o.bright_bold = caps.colors < 16;
  return o.color;
}

}  // namespace

void set_escape_delay(int ms) { g_escape_delay = ms; }

void open_terminal(int in_fd, int out_fd) {
  if (g_term.open) close_console();
  const bool color = choose_options(g_term.opt, g_term.lines);
  reset_state(color);
  ConsoleState& s = state();

  g_term.in_fd = in_fd;
  g_term.out_fd = out_fd;
  g_term.released = false;
  g_term.pending.clear();
  g_term.out.clear();
  g_term.modes_unsent = g_term.lines_unsure = false;
  g_term.shadow.line_used = false;
  g_line_form = 0;
  const char* nocenter = std::getenv("MENU_NOCENTER");
  g_term.opt.center = !(nocenter && *nocenter && std::strcmp(nocenter, "0") != 0);
  g_term.esc_wait_ms = esc_wait_from_env();
  g_term.have_termios = os::tty_save(in_fd);
  g_sig_in_fd = g_term.have_termios ? in_fd : -1;
  g_sig_out_fd = out_fd;

  os::clear_signal_flags();
  os::set_signal_restore(restore_from_signal);
  os::install_signal_handlers();
  if (!g_atexit_done) {
    g_atexit_done = true;
    std::atexit(close_at_exit);
  }

  os::make_blocking(in_fd);
  os::make_blocking(out_fd);
  enter_raw();
  // The identity query goes with the key modes, in one write; nothing waits for its answers.
  // Only to a terminal (a file or pipe would keep the question) with a TERM other than dumb.
  const char* term = std::getenv("TERM");
  g_term.identity = TermIdentity{};
  g_term.answer_partial = false;
  g_term.repaint = false;
  g_term.asked = g_term.have_termios && os::is_terminal(out_fd) && term && *term &&
                 std::strcmp(term, "dumb") != 0;
  g_term.asked_at = Clock::now();
  write_str(g_term.asked ? (std::string(kKeyModes) + kIdentityQuery).c_str() : kKeyModes);
  query_size();
  forget(g_term.shown, g_term.shadow);
  g_term.open = true;
  s.backend = Backend::Terminal;
}

bool on_terminal() { return g_term.open; }

namespace {
FrameHook g_frame_hook = nullptr;
}  // namespace

void set_frame_hook(FrameHook fn) { g_frame_hook = fn; }

void flush() {
  if (state().backend == Backend::Terminal) terminal_flush();
  if (g_frame_hook) g_frame_hook();
}

void terminal_flush() {
  if (!g_term.open || g_term.released) return;
  take_back_after_stop();
  if (os::take_resize()) {
    query_size();
    forget(g_term.shown, g_term.shadow);
  }
  ConsoleState& s = state();
  const Wanted want{s.cells, s.cur_col, s.cur_row, cursor_kind_of(s.cursor_first, s.cursor_last)};
  g_term.out.clear();
  if (g_term.modes_unsent) g_term.out = kKeyModes;
  if (g_term.lines_unsure) g_term.out += g_term.opt.line_shift ? "\x0f" : "\x1b(B";
  g_term.modes_unsent = g_term.lines_unsure = false;
  render(want, g_term.opt, g_term.shown, g_term.shadow, g_term.out);
  if (g_term.shadow.shape > 0 && g_term.opt.shapes) g_shape_sent = 1;
  if (g_term.shadow.line_used) g_line_form = g_term.opt.line_shift ? 1 : 2;
  g_term.out.append(static_cast<size_t>(s.bells_unsent), '\a');
  s.bells_unsent = 0;
  if (!g_term.out.empty() && !os::write_all(g_term.out_fd, g_term.out.data(), g_term.out.size())) {
    forget(g_term.shown, g_term.shadow);  // part of the frame was lost: repaint next time
    g_term.lines_unsure = g_term.shadow.line_used;
  }
}

void forget_shown() {
  if (g_term.open) forget(g_term.shown, g_term.shadow);
}

void terminal_fill_keys(int timeout_ms) {
  ConsoleState& s = state();
  const Clock::time_point start = Clock::now();
  for (;;) {
    // 1. Signals first, then whatever is decodable; a partial sequence whose last byte came
    //    esc_wait_ms ago is taken as it stands (a lone Esc).
    act_on_signals();
    decode_pending(false);
    if (!g_term.pending.empty() && ms_since(g_term.last_byte) >= g_term.esc_wait_ms) decode_pending(true);
    if (g_term.repaint) {
      g_term.repaint = false;
      forget(g_term.shown, g_term.shadow);
      terminal_flush();
    }
    drop_keys_while_too_small();
    if (!s.keys.empty()) return;

    // 2. How long to wait: the caller's time, cut short by the rest of a partial sequence's
    //    wait. Past the caller's time one look without waiting is taken, then back.
    const long long elapsed = ms_since(start);
    const bool last_look = timeout_ms >= 0 && elapsed >= timeout_ms;
    long long wait = timeout_ms < 0 ? -1 : timeout_ms - elapsed;
    if (!g_term.pending.empty()) {
      const int rest_ms = g_term.answer_partial ? answer_rest_ms() : g_term.esc_wait_ms;
      long long esc_left = rest_ms - ms_since(g_term.last_byte) + 1;
      if (esc_left < 0) esc_left = 0;
      if (wait < 0 || esc_left < wait) wait = esc_left;
    }
    if (last_look) wait = 0;

    // 3. Wait for input or a signal, and read what came.
    const int ready = os::wait_input(g_term.in_fd, static_cast<int>(wait));
    if (ready < 0) os::halt(128 + SIGHUP);  // the keyboard cannot be read
    if (ready > 0) {
      char buf[256];
      const long r = os::read_input(g_term.in_fd, buf, sizeof buf);
      if (r > 0) {
        g_term.pending.append(buf, static_cast<size_t>(r));
        g_term.last_byte = Clock::now();
      } else if (r < 0) {
        os::halt(128 + SIGHUP);  // end of input: the terminal hung up
      }
    }
    if (last_look) {
      act_on_signals();
      decode_pending(false);
      drop_keys_while_too_small();
      return;
    }
  }
}

void terminal_sleep(int ms) {
  const Clock::time_point start = Clock::now();
  for (;;) {
    act_on_signals();
    const long long left = ms - ms_since(start);
    if (left <= 0) return;
    os::sleep_or_signal(static_cast<int>(left));
  }
}

void release_terminal() {
  if (!g_term.open || g_term.released) return;
  terminal_flush();
  if (screen_centred(g_term.shadow, g_term.opt)) write_str(handover_cursor().c_str());
  // The cursor keeps the shape the flush gave it: the started program runs with the cursor the
  // caller chose (it may set its own). The terminal's own shape comes back at the end.
  write_str(restore_seq(false));
  leave_raw();
  g_term.released = true;
}

void reclaim_terminal() {
  if (!g_term.open || !g_term.released) return;
  g_term.released = false;
  take_foreground();
  reset_idle_clock();
  os::make_blocking(g_term.in_fd);
  os::make_blocking(g_term.out_fd);
  enter_raw();
  // The key modes go with the repaint, so that the menu comes back in one write.
  g_term.modes_unsent = true;
  os::take_resize();
  os::take_continue();
  query_size();
  forget(g_term.shown, g_term.shadow);
}

void close_console() {
  if (!g_term.open) return;
  if (!g_term.released) {
    terminal_flush();
    write_str(handover_cursor().c_str());
    write_restore();
    leave_raw();
  }
  g_term.open = false;
  g_term.released = false;
  state().backend = Backend::None;
}

}  // namespace con

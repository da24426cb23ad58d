// The end-to-end harness: a real program in a pseudo-terminal, its output fed into a terminal
// emulator (libvterm), keys typed as a terminal sends them, and every cell of the emulated screen
// read back as a code page 437 byte and PC colours.
//
// Waiting is by condition with a deadline, polled, never by sleeping a fixed time: a test says
// what it waits for (text at a place, a quiet screen, the child's end) and gets false when the
// deadline passes first. A condition counts only on a settled screen: the kernel hands a long
// write on to the reader in pieces, so a screen drawn in one write can be seen half drawn, with
// the text waited for already there and the rest still to come.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct VTerm;
struct VTermScreen;

namespace vt {

// Bytes a terminal (xterm) sends for the PC's keys.
namespace keys {
constexpr const char* kEnter = "\r";
constexpr const char* kEsc = "\x1b";
constexpr const char* kTab = "\t";
constexpr const char* kShiftTab = "\x1b[Z";
constexpr const char* kBackspace = "\x7f";
constexpr const char* kUp = "\x1b[A";
constexpr const char* kDown = "\x1b[B";
constexpr const char* kRight = "\x1b[C";
constexpr const char* kLeft = "\x1b[D";
constexpr const char* kHome = "\x1b[H";
constexpr const char* kEnd = "\x1b[F";
constexpr const char* kPgUp = "\x1b[5~";
constexpr const char* kPgDn = "\x1b[6~";
constexpr const char* kIns = "\x1b[2~";
constexpr const char* kDel = "\x1b[3~";
constexpr const char* kCtrlPgUp = "\x1b[5;5~";
constexpr const char* kCtrlPgDn = "\x1b[6;5~";
constexpr const char* kCtrlHome = "\x1b[1;5H";
constexpr const char* kF1 = "\x1bOP";
constexpr const char* kF2 = "\x1bOQ";
constexpr const char* kF3 = "\x1bOR";
constexpr const char* kF4 = "\x1bOS";
constexpr const char* kF5 = "\x1b[15~";
constexpr const char* kF6 = "\x1b[17~";
constexpr const char* kF7 = "\x1b[18~";
constexpr const char* kF8 = "\x1b[19~";
constexpr const char* kF9 = "\x1b[20~";
constexpr const char* kF10 = "\x1b[21~";
constexpr const char* kF11 = "\x1b[23~";
constexpr const char* kF12 = "\x1b[24~";
constexpr const char* kCtrlC = "\x03";
constexpr const char* kCtrlZ = "\x1a";
constexpr const char* kCtrlBackslash = "\x1c";
}  // namespace keys

// Code page 437 <-> Unicode, the table the console shows characters through (0 shows as a blank,
// 255 as U+00A0). to_cp437 gives -1 for a code point outside the table.
uint32_t cp437_to_unicode(uint8_t ch);
int to_cp437(uint32_t cp);

// One emulated cell. Colours are PC colour numbers (0 black, 1 blue, 2 green, 3 cyan, 4 red, ...),
// -1 when the cell has the terminal's default colour (the console never relies on it) and -2 for
// a direct RGB colour.
struct Cell {
  uint32_t cp = ' ';  // Unicode code point shown (a blank for an empty cell)
  int ch = ' ';       // the code page 437 byte it represents, -1 when outside the table
  int fg = -1;        // 0..15
  int bg = -1;        // 0..7 (8..15 when the program sent a bright background)
  bool blink = false;
  bool bold = false;
  bool reverse = false;
  bool underline = false;
};

struct Spawn {
  std::vector<std::string> argv;   // argv[0] is the path of the program
  std::string cwd;                 // empty: the harness's own
  // Environment: PATH, HOME, TERM=xterm-256color and LANG=C.UTF-8 (plus the sanitizers'
  // options when set), then these "NAME=value" entries, each replacing one of the same name.
  std::vector<std::string> env;
  int uid = -1, gid = -1;          // run as this user / group (the harness must be root)
  int cols = 80, rows = 25;
  std::vector<unsigned> groups;    // with gid: the supplementary groups (empty: gid alone)
  // With answer_identity, the identity query (CSI > q, CSI > c) is answered with these bytes,
  // as another terminal would (empty: not at all), in place of libvterm's own answers.
  bool answer_identity = false;
  std::string identity;
};

// What real terminals answer to the identity query, recorded on Debian 12.
namespace identity {
constexpr const char* kXterm = "\x1bP>|XTerm(379)\x1b\\\x1b[>41;379;0c";  // xterm 379
constexpr const char* kTmux = "\x1bP>|tmux 3.3a\x1b\\\x1b[>84;0;0c";      // tmux 3.3a
constexpr const char* kScreen = "\x1b[>83;40900;0c";                         // GNU screen 4.9
}  // namespace identity

class Terminal {
 public:
  Terminal();
  ~Terminal();  // kills the child's process group when it still runs
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // Starts the program; false (and a reason in error()) when the pty or fork failed. A program
  // that cannot be executed ends at once with exit code 127.
  bool start(const Spawn& s);
  const std::string& error() const { return error_; }

  // Types bytes as the terminal would send them (see vt::keys).
  void send(const std::string& bytes);

  // Reads what the program wrote for at most ms milliseconds (0: only what is there now).
  void pump(int ms = 0);
  // Polls until pred() holds on a settled screen (see settled()), pumping output meanwhile;
  // false when deadline_ms passed first. A condition that holds at the deadline on a screen
  // that never settled (a program that keeps running) counts.
  bool wait_for(const std::function<bool()>& pred, int deadline_ms = 10000);
  // Everything the program has written has been read: none of its processes (it and every
  // process below it) was running or inside a write, both before and after a read of what was
  // waiting, and none of them ran in between. Sleeping in a read, poll, wait or timer is
  // settled; a stopped or ended process too.
  bool settled();
  // Text (code page 437 bytes) at column col, row row (1-based).
  bool wait_text(int col, int row, const std::string& text, int deadline_ms = 10000);
  // Text anywhere on the screen.
  bool wait_contains(const std::string& text, int deadline_ms = 10000);
  // No output for quiet_ms.
  bool wait_stable(int quiet_ms = 300, int deadline_ms = 10000);
  // The child has ended and its output has been read to the end.
  bool wait_exit(int deadline_ms = 10000);

  bool exited() const { return exited_; }
  // Exit code after a normal end; 128 + signal number after a signal; -1 while running.
  int exit_status() const { return status_; }
  bool killed_by_signal() const { return signaled_; }
  pid_t pid() const { return pid_; }

  // ---- The emulated screen (1-based column and row) ----------------------------------------
  Cell cell(int col, int row) const;
  // The row's code page 437 bytes ('?' for a character outside the table), cols bytes.
  std::string row_text(int row) const;
  std::string text_at(int col, int row, int len) const;
  bool contains(const std::string& text) const;
  // The screen as text, one line per row; with attrs, each row is followed by a line of
  // two hex digits per cell (background, foreground; 'b' before it when blinking), for failures.
  std::string dump(bool attrs = false) const;
  int cursor_col() const;
  int cursor_row() const;
  bool cursor_visible() const { return cursor_visible_; }
  int cursor_shape() const { return cursor_shape_; }  // libvterm's: 1 block, 2 underline, 3 bar

  // ---- Counters --------------------------------------------------------------------------
  int bells() const { return bells_; }
  long long bytes() const { return bytes_; }
  // Everything received since the start (or the last clear_output).
  const std::string& output() const { return out_; }
  void clear_output() {
    out_.clear();
    reads_.clear();
  }
  // Each read from the terminal since the start (or the last clear_output): when it came
  // (now_us) and the length of output() after it.
  struct Read {
    long long us;
    size_t end;
  };
  const std::vector<Read>& reads() const { return reads_; }
  // Reads at most this many bytes a second from now on, as a slow line would (0: no limit).
  void set_drain_rate(int bytes_per_second);
  void reset_counters() {
    bells_ = 0;
    bytes_ = 0;
  }

  // Sets a new size (the kernel sends SIGWINCH to the program).
  void resize(int cols, int rows);

  // Called with every chunk of output as it is read, before the emulator takes it.
  void set_tap(std::function<void(const char*, size_t)> tap) { tap_ = std::move(tap); }

 private:
  friend struct Callbacks;
  void feed(const char* buf, size_t n);
  void reap();

  int master_ = -1;
  pid_t pid_ = -1;
  std::vector<Read> reads_;
  int drain_rate_ = 0;
  long long drain_last_us_ = 0;
  double drain_tokens_ = 0;  // bytes the slow line may carry now; a hundredth of a second's at most
  bool exited_ = false;
  bool eof_ = false;
  bool signaled_ = false;
  int status_ = -1;
  int cols_ = 80, rows_ = 25;
  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  int bells_ = 0;
  long long bytes_ = 0;
  long long last_output_ms_ = 0;
  bool cursor_visible_ = true;
  int cursor_shape_ = 1;
  std::string out_;
  std::string carry_;  // the start of a UTF-8 character whose other bytes have not come yet
  std::string error_;
  std::function<void(const char*, size_t)> tap_;
  bool answer_identity_ = false;
  std::string identity_;
};

// Milliseconds of a monotonic clock (deadlines only).
long long now_ms();
long long now_us();

// Writes all n bytes to a non-blocking descriptor (a FIFO to a second emulator), calling full()
// whenever it takes no more; stops when full() returns false or the write fails.
void WriteAll(int fd, const char* p, size_t n, const std::function<bool()>& full);

// A fresh temporary directory (removed with its contents by the destructor).
struct TempDir {
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::string path;
  std::string file(const std::string& name) const { return path + "/" + name; }
  // Writes a file (mode 0644, or 0755 with executable).
  void write(const std::string& name, const std::string& bytes, bool executable = false) const;
  std::string read(const std::string& name) const;
};

}  // namespace vt

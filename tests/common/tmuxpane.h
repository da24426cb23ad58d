// A second terminal emulator for the scenes: a window of a private tmux server (its own socket
// and TMUX_TMPDIR, no configuration file) that is handed every byte the program under test
// wrote, unchanged, and read back with `capture-pane -e -p`, colours and the cells written in
// the line-drawing set included (drawn as tmux draws them). libvterm and tmux
// differ where real terminals differ (tmux repeats only an ASCII character, for one), so a
// screen is right only when both show it alike.
//
// tmux leaves out of its read-back the cells of a row past the last one written (cleared by
// ED, EL or ECH): their colour cannot be read, only that they are blank.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "tests/common/vtscreen.h"

namespace vt {

class TmuxPane {
 public:
  TmuxPane() = default;
  ~TmuxPane();  // the server is killed and its directory removed
  TmuxPane(const TmuxPane&) = delete;
  TmuxPane& operator=(const TmuxPane&) = delete;

  // A server with one window of cols x rows whose pane passes on what write() gives it; false
  // (and the reason in error()) when tmux cannot be run.
  bool start(int cols, int rows);
  const std::string& error() const { return error_; }

  // Bytes as a terminal receives them.
  void write(const char* bytes, size_t n);
  void write(const std::string& bytes) { write(bytes.data(), bytes.size()); }
  void resize(int cols, int rows);

  struct Screen {
    int cols = 0, rows = 0;
    std::vector<Cell> cells;    // row by row
    std::vector<bool> written;  // false past the last cell tmux reports on the row
    int cur_col = 0, cur_row = 0;  // 1-based
    bool cur_visible = false;
    const Cell& at(int col, int row) const { return cells[(row - 1) * cols + (col - 1)]; }
    bool known(int col, int row) const { return written[(row - 1) * cols + (col - 1)]; }
  };
  // tmux's screen once it has taken every byte written so far; false when it could not be read.
  bool read(Screen& s);

  // Every byte the terminal's program writes from now on is passed on to this pane too.
  void mirror(Terminal& t);

 private:
  std::string tmux(const std::vector<std::string>& args, bool* ok = nullptr);
  std::string dir_, socket_, target_;
  int fifo_ = -1;
  int cols_ = 0, rows_ = 0;
  int marks_ = 0;
  bool started_ = false;
  std::string error_;
};

// libvterm's screen against tmux's, cell by cell: character, background, foreground of a
// non-blank, blink, bold; and the cursor where it shows. Empty when they agree, else the
// differing cells (at most a few) and both screens.
std::string Differences(const Terminal& t, const TmuxPane::Screen& s);

// Reads the pane and compares it with the terminal it mirrors: an assertion for the scenes.
std::string CompareWithTmux(const Terminal& t, TmuxPane& pane);

}  // namespace vt

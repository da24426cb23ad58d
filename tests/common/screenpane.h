// A third terminal emulator for the scenes: a window of GNU screen, handed every byte the
// program under test wrote, unchanged. screen runs in a harness terminal of its own (libvterm,
// TERM=xterm-256color) and draws its window there, so what screen made of the bytes is read back
// cell by cell, colours included, from that outer terminal. The server has its own socket
// directory and configuration; it is ended and its directory removed at the end.
#pragma once

#include <string>

#include "tests/common/vtscreen.h"

namespace vt {

class ScreenPane {
 public:
  ScreenPane() = default;
  ~ScreenPane();
  ScreenPane(const ScreenPane&) = delete;
  ScreenPane& operator=(const ScreenPane&) = delete;

  // A session of cols x rows whose window passes on what write() gives it; false (and the
  // reason in error()) when screen cannot be run.
  bool start(int cols, int rows);
  const std::string& error() const { return error_; }

  void write(const char* bytes, size_t n);
  void write(const std::string& bytes) { write(bytes.data(), bytes.size()); }
  // Every byte the terminal's program writes from now on is passed on to this window too.
  void mirror(Terminal& t);

  // Waits until screen's drawing on the outer terminal has paused; false when it never does.
  bool settle();
  const Terminal& outer() const { return outer_; }

 private:
  std::string screen(const std::string& args);
  std::string dir_, session_;
  int fifo_ = -1;
  Terminal outer_;
  std::string error_;
};

// The program's screen (libvterm) against screen's window, cell by cell: character,
// background, foreground of a non-blank, blink; empty when they agree, else the differing cells
// (at most a few) and both screens.
std::string CompareWithScreen(const Terminal& t, ScreenPane& pane);

}  // namespace vt

// What the console gives the OS layer below it, which knows no screen: the run-time error's line
// and the terminal's close at the program's end, and the terminal's hand-over around a program
// start. Registered whenever a back end opens.
#include "console/con_state.h"
#include "console/console.h"
#include "os/os.h"

namespace con {

namespace {

void show_end_line(const std::string& text) {
  if (cursor_column() != 1) write_line();
  write_line(text);
  flush();
}

void release_for_program() {
  flush();
  release_terminal();
}

}  // namespace

void register_with_os() {
  os::EndDisplay d;
  d.line = show_end_line;
  d.close = close_console;
  os::set_end_display(d);
  os::Handover h;
  h.release = release_for_program;
  h.reclaim = reclaim_terminal;
  os::set_handover(h);
}

}  // namespace con

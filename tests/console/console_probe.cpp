// A small program for the console scene test: opens the terminal, paints every code page 437
// byte in the attribute of the same number, a cell in the screen's bottom-right corner, then
// writes the code of each key read on row 10 until the break key ends it.
#include "console/console.h"
#include "os/os.h"

int main(int argc, char** argv) {
  os::set_args(argc, argv);
  con::open_terminal(0, 1);
  con::write_text("TOP");
  for (int b = 0; b < 256; ++b)
    con::put_cell(1 + b % 80, 2 + b / 80, static_cast<uint8_t>(b), static_cast<uint8_t>(b));
  con::put_cell(80, 25, 'Z', 0x1F);
  con::move_cursor(1, 10);
  for (;;) {
    con::write_number(con::read_key());
    con::write_text(" ");
  }
}

// The clock pop-up: the time of day in a small window titled "TIME", rewritten whenever the
// second changes, until a key is pressed. The key is consumed; nothing survives a call.
#include <string>

#include "console/console.h"
#include "os/os.h"
#include "toolkit/popups.h"
#include "toolkit/windows.h"

std::string TWO_DIGITS(int n) { return std::to_string(n + 100).substr(1, 2); }

// Hours 0 to 12 keep their number and take A; 13 to 23 lose 12 and take P (so noon is 12 A).
std::string CLOCK_TEXT(int Hour, int Minute, int Second) {
  char letter = 'A';
  if (Hour > 12) {
    Hour -= 12;
    letter = 'P';
  }
  return TWO_DIGITS(Hour) + ":" + TWO_DIGITS(Minute) + ":" + TWO_DIGITS(Second) + " " + letter;
}

void CLOCK(int Left, int Top, int Fore, int Back) {
  MAKE_WINDOW(Left, Top, Left + 13, Top + 2, Fore, Back, false, "TIME");
  std::string shown;
  for (;;) {
    const os::DateTime t = os::now();
    const std::string text = CLOCK_TEXT(t.hour, t.minute, t.second);
    if (text != shown) {
      con::move_cursor(2, 1);
      con::clear_eol();
      con::write_text(text);
      shown = text;
    }
    // Sleep until the next second unless a key comes first.
    if (con::wait_key(1000 - t.millis)) break;
  }
  while (con::key_waiting()) con::read_key();
  RESTORE_WINDOW();
}

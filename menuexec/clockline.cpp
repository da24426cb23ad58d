// The clock line of the menu screen, and the key wait that keeps it current. The wait sleeps
// until a key comes or the next second begins, and writes the fields only when the time shown
// would change.

#include "console/console.h"
#include "menuexec/menuexec.h"
#include "toolkit/popups.h"
#include "toolkit/screen.h"

namespace {

constexpr int kFieldWidth = 8;  // "12/31/88" and "23:59:59"

void clock_colours() {
  if (COLOR_SCREEN()) {
    con::set_text_color(3);
    con::set_background(0);
  } else {
    con::set_text_attr(menuexec::Exec.StartAttr);
  }
}

bool same_second(const os::DateTime& a, const os::DateTime& b) {
  return a.second == b.second && a.minute == b.minute && a.hour == b.hour && a.day == b.day &&
         a.month == b.month && a.year == b.year;
}

void draw(const os::DateTime& t) {
  clock_colours();
  std::string date =
      std::to_string(t.month) + "/" + std::to_string(t.day) + "/" + TWO_DIGITS(t.year % 100);
  std::string time = std::to_string(t.hour) + ":" + TWO_DIGITS(t.minute) + ":" + TWO_DIGITS(t.second);
  // Padded to the field's width, so that a shorter text (12/31 to 1/1, 23:00 to 0:00) leaves
  // no digits of the longer one behind.
  date.resize(kFieldWidth, ' ');
  time.resize(kFieldWidth, ' ');
  con::move_cursor(3, 2);
  con::write_text(date);
  con::move_cursor(71, 2);
  con::write_text(time);
  menuexec::Exec.ShownTime = t;
  menuexec::Exec.ClockShown = true;
}

}  // namespace

void CLOCK_LINE() { draw(os::now()); }

void WAIT_MENU_KEY() {
  for (;;) {
    // The fields are written before the key test flushes, so that a new screen goes out with
    // its clock in one write.
    os::DateTime t = os::now();
    if (!menuexec::Exec.ClockShown || !same_second(t, menuexec::Exec.ShownTime)) draw(t);
    if (con::key_waiting()) break;
    int ms = 1000 - t.millis;
    if (ms < 1) ms = 1;
    if (con::wait_key(ms)) break;
    // Headless, with the key script used up, no key can ever come: read_key ends the script.
    if (!con::on_terminal() && con::headless_keys_left() == 0) break;
  }
  clock_colours();
}

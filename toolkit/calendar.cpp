// The calendar pop-up: one month as a sheet, paged by month with Up / Down and by year with
// PgUp / PgDn (1900 to 2099), closed by any other key. Today's day and, on today's month, the
// title are highlighted. Nothing survives a call.
#include <string>

#include "console/console.h"
#include "console/keys.h"
#include "os/os.h"
#include "toolkit/message.h"
#include "toolkit/popups.h"
#include "toolkit/screen.h"
#include "toolkit/windows.h"

namespace {

const char* const kMonthName[13] = {"",     "January", "February",  "March",   "April",
                                    "May",  "June",    "July",      "August",  "September",
                                    "October", "November", "December"};

// The attribute under the cursor when a program starts (the console's start state); monochrome
// screens show the highlighted parts in it.
constexpr uint8_t kStartAttr = 0x07;

bool leap_year(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int month_length(int m, int y) {
  static const int kDays[13] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && leap_year(y) ? 29 : kDays[m];
}

// 0 Saturday, 1 Sunday ... 6 Friday; January and February count as months 13 and 14 of the
// year before.
int weekday(int d, int m, int y) {
  if (m < 3) {
    m += 12;
    y -= 1;
  }
  return (d + 2 * m + (3 * (m + 1)) / 5 + y + y / 4 - y / 100 + y / 400 + 2) % 7;
}

void plain_colours(int Fore, int Back) {
  if (COLOR_SCREEN()) {
    con::set_text_color(Fore);
    con::set_background(Back);
  } else {
    REVERSE_VIDEO();
  }
}

void today_colours(int Fore, int Back) {
  if (COLOR_SCREEN()) {
    con::set_text_color(Fore == 14 ? 15 : 14);
    con::set_background(Back);
  } else {
    con::set_text_attr(kStartAttr);
  }
}

void draw_sheet(int Fore, int Back, int Month, int Year) {
  if (Month < 1 || Month > 12) WINDOW_ERROR(11);
  if (Year < 1900 || Year > 2099) WINDOW_ERROR(12);
  plain_colours(Fore, Back);
  con::clear_window();
  const os::DateTime today = os::now();
  const bool this_month = today.month == Month && today.year == Year;

  const std::string title = std::string(kMonthName[Month]) + " " + std::to_string(Year);
  if (this_month) today_colours(Fore, Back);
  con::move_cursor((34 - static_cast<int>(title.size())) / 2, 1);
  con::write_text(title);
  plain_colours(Fore, Back);
  con::move_cursor(4, 2);
  con::write_text("SUN MON TUE WED THU FRI SAT");

  int row = 3;
  for (int d = 1; d <= month_length(Month, Year); ++d) {
    const int w = weekday(d, Month, Year);
    if (this_month && d == today.day)
      today_colours(Fore, Back);
    else
      plain_colours(Fore, Back);
    con::move_cursor(4 * (w == 0 ? 7 : w), row);
    con::write_number(d);
    if (w == 0) ++row;
  }
  SET_CURSOR(0);
}

// A key as one code: the scan code of an extended key, else the character.
int read_code() {
  int k = con::read_key();
  if (k == 0 && con::key_waiting()) k = con::read_key();
  return k;
}

void show_help(int Left, int Top) {
  const int l = Left < 40 ? 40 : 3;
  const int t = Top < 12 ? 12 : 2;
  POP_MESSAGE(l, t, l + 38, t + 6, 0, COLOR_SCREEN() ? 3 : 15, "CALENDAR HELP",
              "Use the UP and DOWN ARROW KEYS to change the month.  Use the PGUP and PGDN KEYS "
              "to change the year.");
  WAIT_AND_CLOSE();
}

}  // namespace

void CALENDAR(int Left, int Top, int Fore, int Back, int Month, int Year) {
  MAKE_WINDOW(Left, Top, Left + 34, Top + 9, Fore, Back, false, "CALENDAR");
  for (;;) {
    draw_sheet(Fore, Back, Month, Year);
    switch (read_code()) {
      case key::kPgUp:
        if (Year > 1900) --Year;
        break;
      case key::kPgDn:
        if (Year < 2099) ++Year;
        break;
      case key::kUp:
        if (--Month < 1) {
          Month = 12;
          if (Year > 1900) --Year;
        }
        break;
      case key::kDown:
        if (++Month > 12) {
          Month = 1;
          if (Year < 2099) ++Year;
        }
        break;
      case key::kF1:
        show_help(Left, Top);
        break;
      default:
        RESTORE_WINDOW();
        return;
    }
  }
}

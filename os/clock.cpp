// The date and time: local time from the system clock, or for tests a virtual clock that moves
// only when told to.
#include <ctime>

#include "os/os.h"

namespace os {

namespace {

struct ClockState {
  bool is_virtual = false;
  long long start_days = 0;   // the virtual clock's start: days since 1970-01-01 (civil)
  long long start_ms = 0;     // and milliseconds into that day
  long long advanced_ms = 0;  // moved on since the start (never negative)
};
ClockState clock_state;

// Days since 1970-01-01 of a proleptic Gregorian date, and back (era arithmetic: 400-year
// eras of 146097 days, years starting on 1 March so that the leap day comes last).
long long days_from_civil(long long y, int m, int d) {
  y -= m <= 2;
  long long era = (y >= 0 ? y : y - 399) / 400;
  long long yoe = y - era * 400;
  long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

void civil_from_days(long long z, int& y, int& m, int& d) {
  z += 719468;
  long long era = (z >= 0 ? z : z - 146096) / 146097;
  long long doe = z - era * 146097;
  long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  long long mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

}  // namespace

// By clock_gettime rather than time(3): time is resolved through its own indirect function at
// start-up, which would bring one more piece of the C library into every session.
long long unix_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<long long>(ts.tv_sec);
}

DateTime now() {
  DateTime t{};
  if (clock_state.is_virtual) {
    long long ms = clock_state.start_ms + clock_state.advanced_ms;
    long long day_ms = 86400000LL;
    civil_from_days(clock_state.start_days + ms / day_ms, t.year, t.month, t.day);
    ms %= day_ms;
    t.hour = static_cast<int>(ms / 3600000);
    t.minute = static_cast<int>(ms / 60000 % 60);
    t.second = static_cast<int>(ms / 1000 % 60);
    t.millis = static_cast<int>(ms % 1000);
    return t;
  }
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  std::tm lt{};
  localtime_r(&ts.tv_sec, &lt);
  t.year = lt.tm_year + 1900;
  t.month = lt.tm_mon + 1;
  t.day = lt.tm_mday;
  t.hour = lt.tm_hour;
  t.minute = lt.tm_min;
  // A leap second shows as the last second of its minute.
  t.second = lt.tm_sec > 59 ? 59 : lt.tm_sec;
  t.millis = static_cast<int>(ts.tv_nsec / 1000000);
  return t;
}

void use_virtual_clock(const DateTime& start) {
  clock_state.is_virtual = true;
  clock_state.start_days = days_from_civil(start.year, start.month, start.day);
  clock_state.start_ms = ((start.hour * 60LL + start.minute) * 60 + start.second) * 1000 +
                         start.millis;
  clock_state.advanced_ms = 0;
}

void advance_clock(long long ms) {
  if (ms > 0) clock_state.advanced_ms += ms;
}

void use_real_clock() { clock_state = ClockState(); }

bool virtual_clock() { return clock_state.is_virtual; }

}  // namespace os

namespace os {

bool seconds_of_local(const DateTime& t, long long& s) {
  std::tm tm{};
  tm.tm_year = t.year - 1900;
  tm.tm_mon = t.month - 1;
  tm.tm_mday = t.day;
  tm.tm_hour = t.hour;
  tm.tm_min = t.minute;
  tm.tm_sec = t.second;
  tm.tm_isdst = -1;
  const std::time_t made = std::mktime(&tm);
  // mktime moves a day that does not exist (February 30) to another: that is a typing mistake.
  if (made == static_cast<std::time_t>(-1) || tm.tm_mday != t.day || tm.tm_mon != t.month - 1) return false;
  s = static_cast<long long>(made);
  return true;
}

DateTime local_of_seconds(long long s) {
  const std::time_t when = static_cast<std::time_t>(s);
  std::tm tm{};
  localtime_r(&when, &tm);
  return DateTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, 0};
}

}  // namespace os

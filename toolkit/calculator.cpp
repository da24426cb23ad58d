// The calculator pop-up: a four-function adding machine. A number is typed into the entry and
// an operation key folds it into the accumulator; Enter hands the accumulator back, Esc leaves
// without a result. NumLock is held on while it waits for a key and switched off at the end.
#include <cmath>
#include <cstdint>
#include <string>

#include "console/console.h"
#include "console/keys.h"
#include "os/os.h"
#include "toolkit/message.h"
#include "toolkit/popups.h"
#include "toolkit/screen.h"
#include "toolkit/windows.h"

namespace {

constexpr int kEntryMax = 15;                // characters of the entry
constexpr double kEntryLimit = 99999999.9;   // digits are taken only strictly inside +-this
constexpr double kTotalLimit = 999999999.9;  // the accumulator beyond +-this is an error
constexpr uint8_t kNumLock = 0x20;           // bit 5 of the keyboard status byte

struct Calc {
  double total = 0;      // the accumulator
  std::string entry;     // the number being typed: optional "-", digits, at most one "."
  char mark = ' ';       // the operation key just pressed, or a blank
  int window_fore = 0, window_back = 0;
};

bool has_point(const std::string& s) { return s.find('.') != std::string::npos; }

void put(int col, int row, const std::string& s) {
  con::move_cursor(col, row);
  con::write_text(s);
}

void draw_keypad() {
  const char lid[] = "\xDF\xDF\xDF  \xDF\xDF\xDF  \xDF\xDF\xDF  \xDF\xDF\xDF";
  const char* const faces[4] = {"123+", "456-", "789*", "\x1B" "0C/"};
  for (int r = 0; r < 4; ++r) {
    std::string line;
    for (int i = 0; i < 4; ++i) {
      line += '\xDD';
      line += faces[r][i];
      line += i < 3 ? "   " : " ";
    }
    put(3, 5 + 2 * r, line);
    put(3, 6 + 2 * r, lid);
  }
}

void window_colours(const Calc& c) {
  con::set_text_color(c.window_fore);
  con::set_background(c.window_back);
}

void draw_numbers(const Calc& c) {
  // A total of 16 characters ("-123456789.50000") runs one column past its field; that column
  // goes back to the window colours before each new total, so no old digit is left behind.
  window_colours(c);
  put(5 + kEntryMax, 2, " ");
  con::set_text_color(15);
  con::set_background(0);
  put(5, 2, std::string(kEntryMax, ' '));
  put(5, 3, std::string(kEntryMax, ' '));
  put(5, 2, NUMBER_TEXT(c.total));
  put(5, 3, c.entry);
}

// Waits for a key with NumLock held on, so that the numeric keypad types digits and operators.
int read_code() {
  for (;;) {
    con::set_keyboard_status(con::keyboard_status() | kNumLock);
    if (con::wait_key(1000 - os::now().millis)) break;
  }
  int k = con::read_key();
  if (k == 0) k = con::read_key();
  return k;
}

void type_char(Calc& c, char ch) {
  const double v = TEXT_VALUE(c.entry);
  const bool room = v > -kEntryLimit && v < kEntryLimit &&
                    static_cast<int>(c.entry.size()) < kEntryMax;
  if (room && (ch != '.' || !has_point(c.entry)))
    c.entry += ch;
  else
    BEEP(1);
}

const std::string& help_text() {
  static const std::string text = std::string("  <<< HOW TO USE THE CALCULATOR >>> ") + " #CR# " +
                                  " #CR#      (+) ADD       (-) SUBTRACT" +
                                  " #CR#      (*) MULTIPLY  (/) DIVIDE" + " #CR# " +
                                  " #CR#     Press ENTER to USE the value." +
                                  " #CR#     Press ESC to LEAVE the value.";
  return text;
}

// Returns the key that stands for this round: the help box hands back the key that closed it.
int act(Calc& c, int k) {
  const double v = TEXT_VALUE(c.entry);
  switch (k) {
    case '+': c.total += v; break;
    case '-': c.total -= v; break;
    case '*': c.total *= v; break;
    case '/':
      if (v != 0) c.total /= v;
      break;
    case '.':
      type_char(c, '.');
      return k;
    case key::kBackspace:
    case key::kLeft:
      if (c.entry.empty())
        BEEP(1);
      else
        c.entry.pop_back();
      return k;
    case 'C':
    case 'c':
      c.entry = "0";
      c.total = 0;
      return k;
    case key::kF1: {
      POP_MESSAGE(20, 7, 60, 17, 0, COLOR_SCREEN() ? 11 : 15, "CALCULATOR HELP", help_text());
      int closing = con::read_key();
      if (closing == 0) closing = con::read_key();
      RESTORE_WINDOW();
      SET_CURSOR(0);
      return closing;
    }
    case key::kEnter:
    case key::kEsc:
      return k;
    default:
      if (k >= '0' && k <= '9')
        type_char(c, static_cast<char>(k));
      else
        BEEP(1);
      return k;
  }
  c.mark = static_cast<char>(k);
  c.entry = " ";
  return k;
}

void show(Calc& c) {
  if (!has_point(c.entry)) {
    const double v = TEXT_VALUE(c.entry);
    c.entry = v == 0 ? "0" : NUMBER_TEXT(v);
  }
  if (c.total > kTotalLimit || c.total < -kTotalLimit) {
    // Keeps the text colour last set: 15 at the first key, the window's later.
    con::set_background(4);
    put(5, 2, " *** ERROR *** ");
    BEEP(1);
    con::pause_ms(1000);
    c.total = 0;
  }
  draw_numbers(c);
  window_colours(c);
  put(21, 2, "=");
  put(21, 3, std::string(1, c.mark));
}

// Half away from zero, as std::round, and powers of ten: done here so that the programs need no
// maths library at run time.
double round_half_away(double x) {
  if (!(std::fabs(x) < 4503599627370496.0)) return x;  // from 2^52 on, whole (or not finite)
  const double t = static_cast<double>(static_cast<int64_t>(x));
  const double d = x - t;
  return d >= 0.5 ? t + 1 : d <= -0.5 ? t - 1 : t;
}

// Exact for every entry: 10^n is a double without rounding up to 10^22.
constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                   1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                   1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

}  // namespace

std::string NUMBER_TEXT(double Value) {
  const double scaled = round_half_away(Value * 100000.0);
  const double whole = std::trunc(scaled / 100000.0);
  if (!std::isfinite(scaled) || whole < -2147483648.0 || whole > 2147483647.0) return "0";
  const auto units = static_cast<int64_t>(scaled);
  const int64_t magnitude = units < 0 ? -units : units;
  std::string text = units < 0 ? "-" : "";
  text += std::to_string(magnitude / 100000);
  if (magnitude % 100000 != 0) {
    const std::string frac = std::to_string(100000 + magnitude % 100000);
    text += "." + frac.substr(1);
  }
  return text;
}

double TEXT_VALUE(const std::string& Text) {
  const std::string s = TRIM(Text);
  size_t i = 0;
  const bool negative = i < s.size() && s[i] == '-';
  if (negative) ++i;
  // Digits collected as a whole number and one power of ten, so that the result is the nearest
  // double to the decimal text (the entry holds at most 15 characters).
  int64_t digits = 0;
  int decimals = 0;
  bool point = false;
  for (; i < s.size(); ++i) {
    const char ch = s[i];
    if (ch == '.' && !point) {
      point = true;
    } else if (ch >= '0' && ch <= '9' && digits < 100000000000000000LL) {
      digits = digits * 10 + (ch - '0');
      if (point) ++decimals;
    } else {
      return 0;
    }
  }
  const double v = static_cast<double>(digits) / kPowersOfTen[decimals];
  return negative ? -v : v;
}

void CALCULATOR(double& Value, bool& Cancelled) {
  Calc c;
  MAKE_WINDOW(50, 10, 74, 23, 0, COLOR_SCREEN() ? 6 : 15, false, " CALCULATOR ");
  const WindowEntry& w = toolkit::Windows.WindowTable[toolkit::Windows.OpenWindows];
  c.window_fore = w.Fore;
  c.window_back = w.Back;
  draw_keypad();
  // A starting value the entry cannot hold opens as 0.
  c.entry = NUMBER_TEXT(Value);
  if (static_cast<int>(c.entry.size()) > kEntryMax) c.entry = "0";
  draw_numbers(c);

  int k = 0;
  do {
    k = read_code();
    c.mark = ' ';
    k = act(c, k);
    show(c);
  } while (k != key::kEnter && k != key::kEsc);

  if (k == key::kEnter) Value = c.total;
  Cancelled = k == key::kEsc;
  RESTORE_WINDOW();
  con::set_keyboard_status(con::keyboard_status() & ~kNumLock);
}

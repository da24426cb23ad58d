// Field input: INFORM edits one typed field in the caller's variable, at a position of the
// current text window, and returns when a leaving key is pressed, saying which way (Code) and
// moving the caller's field number (Index). Function keys named in the option letters open the
// accessories: help box, clock, calendar, calculator, directory picker, end-program question.
// The pop-ups themselves live in calendar.cpp, clock.cpp, dirpick.cpp and calculator.cpp.
#include "toolkit/inform.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "console/console.h"
#include "console/keys.h"
#include "os/os.h"
#include "toolkit/cells.h"
#include "toolkit/message.h"
#include "toolkit/popups.h"
#include "toolkit/screen.h"
#include "toolkit/windows.h"

namespace {

constexpr int kMaxLen = 255;

const char kEndHelp[] = "Enter \"Y\" to exit the program.  Enter \"N\" to continue with the program.";

// How a field was left.
enum class Leave { Stay, Next, Previous, Escape, FunctionKey };

bool is_numeric(char type) { return type != '\0' && std::strchr("BSIWLNR", type) != nullptr; }

bool has_option(const std::string& options, char letter) {
  return options.find(letter) != std::string::npos;
}

// Exactly len characters: cut, or padded with blanks.
std::string fit(const std::string& s, int len) {
  std::string out = s.substr(0, static_cast<size_t>(len));
  out.resize(static_cast<size_t>(len), ' ');
  return out;
}

// The fixed-point writer: value with dec decimals, right-aligned in len columns (longer when the
// number needs it).
std::string format_real(double value, int len, int dec) {
  if (dec < 0) dec = 0;
  if (dec > 20) dec = 20;
  if (value == 0.0) value = 0.0;  // no "-0.00"
  const int need = std::snprintf(nullptr, 0, "%*.*f", len, dec, value);
  if (need <= 0) return std::string();
  std::string out(static_cast<size_t>(need) + 1, '\0');
  std::snprintf(&out[0], out.size(), "%*.*f", len, dec, value);
  out.resize(static_cast<size_t>(need));
  return out;
}

// The 32-bit decimal reader: an optional "-" and one or more digits, nothing else, within the
// signed 32-bit range. Anything else is not a number.
bool read_whole(const std::string& t, int32_t& out) {
  size_t i = 0;
  bool negative = false;
  if (i < t.size() && t[i] == '-') {
    negative = true;
    ++i;
  }
  if (i == t.size()) return false;
  int64_t v = 0;
  for (; i < t.size(); ++i) {
    if (t[i] < '0' || t[i] > '9') return false;
    v = v * 10 + (t[i] - '0');
    if (v > 2147483648LL) return false;
  }
  if (negative) v = -v;
  if (v > INT32_MAX || v < INT32_MIN) return false;
  out = static_cast<int32_t>(v);
  return true;
}

// The real reader: an optional "-", digits with at most one ".", at least one digit.
bool read_real(const std::string& t, double& out) {
  size_t i = 0, digits = 0, points = 0;
  if (i < t.size() && t[i] == '-') ++i;
  for (; i < t.size(); ++i) {
    if (t[i] >= '0' && t[i] <= '9') {
      ++digits;
    } else if (t[i] == '.' && points == 0) {
      ++points;
    } else {
      return false;
    }
  }
  if (digits == 0) return false;
  out = std::strtod(t.c_str(), nullptr);
  return std::isfinite(out);
}

double real_or_zero(const std::string& t) {
  double v = 0;
  return read_real(t, v) ? v : 0.0;
}

// The field text of the caller's variable, before it is fitted to the field.
std::string load_text(const void* data, char type, int len, int dec) {
  switch (type) {
    case 'C':
    case 'U':
      return *static_cast<const std::string*>(data);
    case 'A':
      return std::string(1, *static_cast<const char*>(data));
    case 'B':
    case 'S':
      return std::to_string(*static_cast<const uint8_t*>(data));
    case 'I':
    case 'W':
      return std::to_string(*static_cast<const int16_t*>(data));
    case 'L':
    case 'N':
      return std::to_string(*static_cast<const int32_t*>(data));
    case 'R':
      return TRIM(format_real(*static_cast<const double*>(data), len, dec));
    default:
      return std::string();
  }
}

// Stores the field text into the caller's variable: no range test, low bits only, 0 for text
// that is not a number.
void store_text(void* data, char type, const std::string& text) {
  const std::string t = TRIM(text);
  int32_t whole = 0;
  switch (type) {
    case 'C':
    case 'U':
      *static_cast<std::string*>(data) = text;
      return;
    case 'A':
      *static_cast<char*>(data) = text.empty() ? ' ' : text[0];
      return;
    case 'R':
      *static_cast<double*>(data) = real_or_zero(t);
      return;
    case 'N': {
      // A whole number, or a decimal one taken to its whole part when that fits in 32 bits.
      if (!read_whole(t, whole)) {
        const double v = std::trunc(real_or_zero(t));
        whole = (v >= INT32_MIN && v <= INT32_MAX) ? static_cast<int32_t>(v) : 0;
      }
      *static_cast<int32_t*>(data) = whole;
      return;
    }
    default:
      break;
  }
  if (!read_whole(t, whole)) whole = 0;
  const uint32_t bits = static_cast<uint32_t>(whole);
  switch (type) {
    case 'B':
    case 'S':
      *static_cast<uint8_t*>(data) = static_cast<uint8_t>(bits & 0xFF);
      break;
    case 'I':
    case 'W':
      *static_cast<int16_t*>(data) = static_cast<int16_t>(static_cast<uint16_t>(bits & 0xFFFF));
      break;
    case 'L':
      *static_cast<int32_t*>(data) = whole;
      break;
    default:
      break;
  }
}

// Typing rules of a numeric field; true when the character is refused.
bool refuse_numeric(char type, const std::string& text, int pos, int ch) {
  const bool digit = ch >= '0' && ch <= '9';
  if (!digit && ch != '-' && ch != '.') return true;
  if (ch == '.' && text.find('.') != std::string::npos) return true;
  if (ch == '-' && pos != 0) return true;
  if (ch == '.' && type != 'R' && type != 'N') return true;
  if (ch == '-' && type == 'B') return true;
  return false;
}

// F1: the field's help text in a box on the side of the screen away from the field.
void show_help(int x, int y, const std::string& help) {
  const int left = x >= 40 ? 3 : 40;
  const int top = y >= 13 ? 2 : 13;
  POP_MESSAGE(left, top, left + 38, top + 10, 0, COLOR_SCREEN() ? 11 : 15, "HELP", help);
  WAIT_AND_CLOSE();
}

// F10: "Are You Sure ...?" answered Y or N in a one-character field; Y ends the program.
void end_program_question() {
  const bool color = COLOR_SCREEN();
  MAKE_WINDOW(10, 9, 70, 11, color ? 11 : 0, color ? 4 : 15, true, "END PROGRAM");
  con::move_cursor(3, 1);
  con::write_text("Are You Sure You Want To End This Program?");
  std::string answer = "N";
  const int row = con::cursor_row();
  int index = 0, code = 0;
  do {
    INFORM(50, row, &answer, 'U', 1, 0, index, code, "H", kEndHelp);
  } while (answer != "Y" && answer != "N");
  RESTORE_WINDOW();
  if (answer == "Y") os::halt(0);
}

// The field as an accessory sees it.
struct FieldCall {
  int X, Y;                 // the field's position
  const std::string& Help;  // its help text
  std::string& Text;        // its text, Len characters
  int& Pos;                 // the cursor's place in it
  int Len, Dec;
  bool HereOnly;            // option "L": the directory picker lists the current directory only
};

void help_accessory(FieldCall& f) { show_help(f.X, f.Y, f.Help); }
void clock_accessory(FieldCall&) { CLOCK(66, 2, COLOR_SCREEN() ? 5 : 0, 15); }
void calendar_accessory(FieldCall&) {
  const os::DateTime today = os::now();
  CALENDAR(3, 3, 0, COLOR_SCREEN() ? 6 : 15, today.month, today.year);
}
// The field's number goes in; the result, unless cancelled, replaces the text.
void calculator_accessory(FieldCall& f) {
  double value = real_or_zero(TRIM(f.Text));
  bool cancelled = false;
  CALCULATOR(value, cancelled);
  if (!cancelled) {
    f.Text = TRIM(format_real(value, f.Len, f.Dec).substr(0, static_cast<size_t>(f.Len)));
    f.Pos = 0;
  }
}
// The mask with its directory part dropped, so that it names files of the current directory
// only. A field that takes only such names (menuexec's menu file prompt, typed by any user) must
// not show the names of another directory the user can read, such as /etc.
std::string here_only_mask(const std::string& text) {
  std::string mask = TRIM(text);
  const size_t last = mask.find_last_of("\\/:");
  if (last != std::string::npos) mask.erase(0, last + 1);
  return mask;
}

// The field's text is the mask; a picked name replaces it.
void directory_accessory(FieldCall& f) {
  std::string name = f.HereOnly ? here_only_mask(f.Text) : f.Text;
  DIRECTORY(0, name);
  if (!name.empty()) f.Text = TRIM(name).substr(0, static_cast<size_t>(f.Len));
}
void end_accessory(FieldCall&) { end_program_question(); }

// The accessories: the key that calls one, the option letter that allows it, and the function
// code with which the key leaves the field (0: it stays), whether the accessory was allowed or
// not. The caller's text window is put back after each.
struct Accessory {
  int Scan;
  char Option;
  void (*Run)(FieldCall&);
  int FunctionCode;
};
constexpr Accessory kAccessories[] = {
    {key::kF1, 'H', help_accessory, 0},         {key::kF4, 'T', clock_accessory, 14},
    {key::kF6, 'M', calendar_accessory, 0},     {key::kF7, 'C', calculator_accessory, 0},
    {key::kF8, 'D', directory_accessory, 0},    {key::kF10, 'X', end_accessory, 0},
};

const Accessory* accessory_of(int scan) {
  for (const Accessory& a : kAccessories)
    if (a.Scan == scan) return &a;
  return nullptr;
}

}  // namespace

void INFORM(int X, int Y, void* Data, char TypeCh, int Len, int Dec, int& Index, int& Code,
            const std::string& Options, const std::string& Help) {
  // Entry.
  const std::string options = Options.substr(0, kMaxLen);
  const std::string help = Help.substr(0, kMaxLen);
  const uint8_t entry_attr = con::text_attr();
  // The current colours swapped: background := foreground without intensity, foreground :=
  // background, no blink (1Fh gives 71h).
  const uint8_t field_attr =
      static_cast<uint8_t>(((entry_attr & 0x07) << 4) | ((entry_attr >> 4) & 0x07));
  con::set_text_attr(field_attr);

  const char type = (TypeCh >= 'a' && TypeCh <= 'z') ? static_cast<char>(TypeCh - 32) : TypeCh;
  const int len = Len < 0 ? 0 : (Len > kMaxLen ? kMaxLen : Len);
  if (!is_numeric(type) && std::strchr("CUA", type) == nullptr) {
    con::write_line("INVALID TYPE");
    os::halt(os::kExitRuntime);
  }
  std::string text = fit(load_text(Data, type, len, Dec), len);
  bool insert = false;
  put_text(X, Y, text);
  int pos = 0;

  // Key loop.
  Leave leave = Leave::Stay;
  int function_code = 0;
  while (leave == Leave::Stay) {
    con::move_cursor(X + pos, Y);
    SET_CURSOR(insert ? 2 : 1);
    int ch = con::read_key();
    const bool extended = ch == 0;
    int scan = 0;
    if (extended) {
      scan = con::read_key();
    } else if (type == 'U' && ch >= 'a' && ch <= 'z') {
      ch -= 32;
    }

    if (!extended) {
      if (ch == key::kBackspace) {
        if (pos > 0) {
          text.erase(static_cast<size_t>(pos - 1), 1);
          text += ' ';
          --pos;
        }
      } else if (ch == key::kTab || ch == key::kEnter) {
        leave = Leave::Next;
      } else if (ch == key::kEsc) {
        leave = Leave::Escape;
      } else if (ch >= 32 && ch <= 126) {
        if (pos == len) {
          BEEP(1);
        } else if (insert && text[static_cast<size_t>(len - 1)] != ' ') {
          BEEP(1);
        } else if (is_numeric(type) && refuse_numeric(type, text, pos, ch)) {
          BEEP(1);
        } else {
          text.erase(insert ? static_cast<size_t>(len - 1) : static_cast<size_t>(pos), 1);
          text.insert(static_cast<size_t>(pos), 1, static_cast<char>(ch));
          ++pos;
        }
      }
      // any other ordinary key: ignored, no sound
    } else if (const Accessory* a = accessory_of(scan)) {
      if (has_option(options, a->Option)) {
        int left, top, right, bottom;  // the caller's text window, put back after the accessory
        con::get_window(left, top, right, bottom);
        FieldCall call{X, Y, help, text, pos, len, Dec, has_option(options, 'L')};
        a->Run(call);
        con::set_window(left, top, right, bottom);
      }
      if (a->FunctionCode != 0) {
        leave = Leave::FunctionKey;
        function_code = a->FunctionCode;
      }
    } else {
      switch (scan) {
        case key::kShiftTab:
        case key::kUp:
          leave = Leave::Previous;
          break;
        case key::kDown:
          leave = Leave::Next;
          break;
        case key::kF2:
        case key::kF3:
        case key::kF5:
        case key::kF9:
          leave = Leave::FunctionKey;
          function_code = 10 + (scan - key::kF1 + 1);
          break;
        case key::kF11:
          leave = Leave::FunctionKey;
          function_code = 21;
          break;
        case key::kF12:
          leave = Leave::FunctionKey;
          function_code = 22;
          break;
        case key::kLeft:
          if (pos > 0) {
            --pos;
          } else {
            BEEP(1);
          }
          break;
        case key::kRight:
          if (pos < len) {
            ++pos;
          } else {
            BEEP(1);
          }
          break;
        case key::kHome:
          pos = 0;
          break;
        case key::kEnd:
          pos = len;
          break;
        case key::kDel:
          if (pos < len) {
            text.erase(static_cast<size_t>(pos), 1);
            text += ' ';
          } else {
            BEEP(1);
          }
          break;
        case key::kIns:
          insert = !insert;
          SET_CURSOR(insert ? 2 : 1);
          break;
        case key::kCtrlHome:
          text = text.substr(0, static_cast<size_t>(pos));
          break;
        default:
          BEEP(1);
          break;
      }
    }

    // An accessory may have changed the colours; the text is always Len characters again.
    con::set_text_attr(field_attr);
    text = fit(RTRIM(text), len);
    put_text(X, Y, text);
  }

  // Leaving.
  switch (leave) {
    case Leave::Next:
      Code = 1;
      ++Index;
      break;
    case Leave::Previous:
      Code = -1;
      Index = Index - 1 < 1 ? 1 : Index - 1;
      break;
    case Leave::Escape:
      Code = 0;
      Index = 0;
      break;
    case Leave::FunctionKey:
      Code = function_code;
      break;
    case Leave::Stay:
      break;
  }
  con::move_cursor(X + len, Y);
  store_text(Data, type, text);
  con::set_text_attr(entry_attr);
}

bool NUMBER_TEXT_OK(int X, int Y, int Len) {
  bool dash = false;
  for (int i = 0; i < Len; ++i) {
    const uint8_t ch = con::cell_char(X + i, Y);
    if (ch >= '0' && ch <= '9') return true;
    dash = dash || ch == '-';
  }
  return !dash;
}

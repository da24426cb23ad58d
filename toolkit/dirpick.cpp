// The directory picker: the ordinary files matching a mask, sorted by name, 36 to a page in
// three columns of twelve rows, picked with the arrow and page keys. Enter gives the current
// name, Esc an empty one; when nothing matches, a message and the mask as it was built.
#include <string>
#include <vector>

#include "console/console.h"
#include "console/keys.h"
#include "os/os.h"
#include "toolkit/message.h"
#include "toolkit/popups.h"
#include "toolkit/screen.h"
#include "toolkit/windows.h"

namespace {

constexpr int kMaxNames = 512;   // the search stops here
constexpr int kPerPage = 36;     // 12 rows of 3
constexpr int kShownWidth = 12;  // longer names show their first 11 characters and "~"
constexpr int kDirTextMax = 38;
// The attribute under the cursor when a program starts; monochrome header rows use it.
constexpr uint8_t kStartAttr = 0x07;

struct Picker {
  std::vector<std::string> names;  // 1-based: names[0] is unused
  int count = 0;
  int page = 1;                    // 1..pages
  int current = 1;                 // name number, on the current page
  std::string dir_text;
};

int pages(const Picker& p) { return (p.count - 1) / kPerPage + 1; }
int page_first(const Picker& p) { return (p.page - 1) * kPerPage + 1; }

// Character codes compared as unsigned bytes; a name that begins another sorts first.
bool sorts_after(const std::string& a, const std::string& b) {
  const size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    const auto ca = static_cast<unsigned char>(a[i]), cb = static_cast<unsigned char>(b[i]);
    if (ca != cb) return ca > cb;
  }
  return a.size() > b.size();
}

void shell_sort(std::vector<std::string>& v, int count) {
  int g = count;
  while (g > 1) {
    g /= 2;
    for (int j = 1; j <= count - g; ++j) {
      for (int i = j; i >= 1 && sorts_after(v[i], v[i + g]); i -= g) v[i].swap(v[i + g]);
    }
  }
}

// Names and paths come from the file system: a control byte in them would move the cursor or
// ring the bell when written, so it shows as "?".
std::string printable(std::string s) {
  for (char& ch : s)
    if (static_cast<unsigned char>(ch) < 32) ch = '?';
  return s;
}

std::string shown_name(const std::string& name) {
  if (static_cast<int>(name.size()) <= kShownWidth) return printable(name);
  return printable(name.substr(0, kShownWidth - 1)) + "~";
}

void name_colours() {
  if (COLOR_SCREEN()) {
    con::set_text_color(0);
    con::set_background(10);
  } else {
    REVERSE_VIDEO();
  }
}

void header_colours() {
  if (COLOR_SCREEN()) {
    con::set_text_color(11);
    con::set_background(10);
  } else {
    con::set_text_attr(kStartAttr);
  }
}

void current_colours() {
  if (COLOR_SCREEN()) {
    con::set_text_color(10);
    con::set_background(0);
  } else {
    NORMAL_VIDEO();
  }
}

void draw_name(const Picker& p, int k) {
  const int s = k - page_first(p) + 1;
  con::move_cursor(2 + 14 * ((s - 1) % 3), 3 + (s - 1) / 3);
  con::write_text(shown_name(p.names[static_cast<size_t>(k)]));
}

void draw_page(Picker& p) {
  name_colours();
  con::clear_window();
  const int f = page_first(p);
  for (int k = f; k <= p.count && k < f + kPerPage; ++k) draw_name(p, k);
  header_colours();
  con::move_cursor(1, 2);
  con::write_text(printable(p.dir_text));
  con::move_cursor(32, 2);
  con::write_text(std::to_string(p.count) + " Files");
  con::move_cursor(16, 15);
  con::write_text("Page " + std::to_string(p.page) + " of " + std::to_string(pages(p)));
  p.current = f;
}

void move_current(Picker& p, int scan) {
  const int f = page_first(p);
  const int c = (p.current - f) % 3;
  int& cur = p.current;
  switch (scan) {
    case key::kUp:
      cur -= 3;
      if (cur < f) {
        cur = f + 33 + c;
        while (cur > p.count) cur -= 3;
      }
      break;
    case key::kDown:
      cur += 3;
      if (cur > f + 35 || cur > p.count) cur = f + c;
      break;
    case key::kLeft:
      cur -= 1;
      if (cur < f) {
        cur = f + 35;
        if (cur > p.count) cur = p.count;
      }
      break;
    case key::kRight:
      cur += 1;
      if (cur > f + 35 || cur > p.count) cur = f;
      break;
    default:
      break;
  }
}

void show_help(const Picker& p) {
  current_colours();
  draw_name(p, p.current);
  POP_MESSAGE(20, 7, 60, 17, 0, COLOR_SCREEN() ? 3 : 15, "FILE VIEW HELP",
              "Use The ARROW KEYS and the PGUP/PGDN KEYS to highlight the desired file.  Press "
              "ENTER to select the file.");
  WAIT_AND_CLOSE();
  SET_CURSOR(0);
}

bool has_wildcard(const std::string& s) { return s.find_first_of("*?") != std::string::npos; }

bool is_separator(char ch) { return ch == '\\' || ch == '/' || ch == ':'; }

}  // namespace

void DIRECTORY(int Drive, std::string& Name) {
  for (char& ch : Name)
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');

  Picker p;
  if (!has_wildcard(Name)) {
    const std::string dir = os::current_dir(Drive);
    p.dir_text = dir;
    Name = dir + (!dir.empty() && is_separator(dir.back()) ? "" : "/") + "*.*";
  } else {
    const size_t last = Name.find_last_of("\\/:");
    p.dir_text = last == std::string::npos ? Name.substr(0, 1) : Name.substr(0, last + 1);
  }
  if (static_cast<int>(p.dir_text.size()) > kDirTextMax) p.dir_text.resize(kDirTextMax);

  MAKE_WINDOW(3, 2, 45, 18, 0, COLOR_SCREEN() ? 10 : 15, true, "DISK DIRECTORY");
  name_colours();

  // The field input hands over its full width: trailing blanks are not part of the mask.
  const std::string mask = RTRIM(Name);
  p.names.emplace_back();
  os::DirSearch search;
  std::string found;
  for (int rc = os::find_first(search, mask, found); rc == 0 && p.count < kMaxNames;
       rc = os::find_next(search, found)) {
    p.names.push_back(found);
    ++p.count;
  }

  if (p.count == 0) {
    if (COLOR_SCREEN())
      con::set_text_color(11);
    else
      con::set_text_color(15);
    con::move_cursor(10, 6);
    con::write_text("NO DIRECTORY ENTRIES");
    con::move_cursor(10, 7);
    con::write_text("OR NO SUCH DIRECTORY");
    if (con::read_key() == 0) con::read_key();
    RESTORE_WINDOW();
    return;
  }

  shell_sort(p.names, p.count);
  draw_page(p);
  int k = 0;
  for (;;) {
    current_colours();
    draw_name(p, p.current);
    k = con::read_key();
    if (k == key::kEnter || k == key::kEsc) break;
    if (k != 0) continue;
    const int scan = con::read_key();
    name_colours();
    draw_name(p, p.current);
    if (scan == key::kPgDn && p.page < pages(p)) {
      ++p.page;
      draw_page(p);
    } else if (scan == key::kPgUp && p.page > 1) {
      --p.page;
      draw_page(p);
    } else if (scan == key::kF1) {
      show_help(p);
    } else {
      move_current(p, scan);
    }
  }
  RESTORE_WINDOW();
  Name = k == key::kEnter ? p.names[static_cast<size_t>(p.current)] : std::string();
}

// The tmux pane (see tmuxpane.h). The pane runs `cat` on a FIFO with its terminal in raw mode,
// so the bytes written reach tmux's parser as they would from a program. That tmux has taken
// all of them is known by a window title sent last (OSC 2): tmux handles its input in order.
#include "tests/common/tmuxpane.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace vt {

namespace {

int g_servers = 0;  // servers started by this process: part of each socket's name

// One UTF-8 character from s at i (advancing i); U+FFFD for a broken one.
uint32_t next_utf8(const std::string& s, size_t& i) {
  const unsigned char b = static_cast<unsigned char>(s[i++]);
  if (b < 0x80) return b;
  const int len = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
  uint32_t cp = b & (0x3F >> len);
  for (int k = 0; k < len; ++k) {
    if (i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) return 0xFFFD;
    cp = (cp << 6) | (static_cast<unsigned char>(s[i++]) & 0x3F);
  }
  return len == 0 ? 0xFFFD : cp;
}

// The PC colour of an indexed one (0-15); -2 for any other.
int pc_of_index(int idx) {
  static const int kPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return idx >= 0 && idx < 16 ? (kPc[idx & 7] | (idx & 8)) : -2;
}

// The attributes an SGR sequence's parameters set on top of c.
void apply_sgr(const std::string& params, Cell& c) {
  std::vector<int> p;
  int n = 0;
  bool any = false;
  for (char ch : params + ';') {
    if (ch >= '0' && ch <= '9') {
      n = n * 10 + (ch - '0');
      any = true;
    } else {
      p.push_back(any ? n : 0);
      n = 0;
      any = false;
    }
  }
  for (size_t k = 0; k < p.size(); ++k) {
    const int v = p[k];
    if (v == 0) {
      c.fg = c.bg = -1;
      c.bold = c.blink = c.reverse = c.underline = false;
    } else if (v == 1) {
      c.bold = true;
    } else if (v == 22) {
      c.bold = false;
    } else if (v == 5) {
      c.blink = true;
    } else if (v == 25) {
      c.blink = false;
    } else if (v == 4) {
      c.underline = true;
    } else if (v == 24) {
      c.underline = false;
    } else if (v == 7) {
      c.reverse = true;
    } else if (v == 27) {
      c.reverse = false;
    } else if (v >= 30 && v <= 37) {
      c.fg = pc_of_index(v - 30);
    } else if (v >= 90 && v <= 97) {
      c.fg = pc_of_index(v - 90 + 8);
    } else if (v == 39) {
      c.fg = -1;
    } else if (v >= 40 && v <= 47) {
      c.bg = pc_of_index(v - 40);
    } else if (v >= 100 && v <= 107) {
      c.bg = pc_of_index(v - 100 + 8);
    } else if (v == 49) {
      c.bg = -1;
    } else if ((v == 38 || v == 48) && k + 1 < p.size()) {
      int colour = -2;
      if (p[k + 1] == 5 && k + 2 < p.size()) {
        colour = pc_of_index(p[k + 2]);
        k += 2;
      } else if (p[k + 1] == 2) {
        k += 4;
      }
      (v == 38 ? c.fg : c.bg) = colour;
    }
  }
}

std::string cell_text(const Cell& c) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "U+%04X fg %d bg %d%s%s", c.cp, c.fg, c.bg, c.blink ? " blink" : "",
                c.bold ? " bold" : "");
  return buf;
}

}  // namespace

TmuxPane::~TmuxPane() {
  if (fifo_ >= 0) ::close(fifo_);
  if (started_) tmux({"kill-server"});
  if (!dir_.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
}

std::string TmuxPane::tmux(const std::vector<std::string>& args, bool* ok) {
  int out[2];
  if (::pipe(out) != 0) {
    if (ok) *ok = false;
    return {};
  }
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(out[1], 1);
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(null, 2);
    ::close(out[0]);
    ::close(out[1]);
    std::vector<std::string> words = {"tmux", "-u", "-L", socket_, "-f", "/dev/null"};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(&w[0]);
    argv.push_back(nullptr);
    const std::string tmpdir = "TMUX_TMPDIR=" + dir_;
    const char* path = std::getenv("PATH");
    const std::string path_var = std::string("PATH=") + (path ? path : "/usr/bin:/bin");
    const char* env[] = {path_var.c_str(), tmpdir.c_str(), "TERM=xterm-256color", "LC_ALL=C.UTF-8",
                         nullptr};
    ::execvpe("tmux", argv.data(), const_cast<char* const*>(env));
    ::_exit(127);
  }
  ::close(out[1]);
  std::string text;
  char buf[4096];
  for (;;) {
    const ssize_t r = ::read(out[0], buf, sizeof buf);
    if (r > 0) text.append(buf, static_cast<size_t>(r));
    else if (r < 0 && errno == EINTR) continue;
    else break;
  }
  ::close(out[0]);
  int st = 0;
  while (pid > 0 && ::waitpid(pid, &st, 0) < 0 && errno == EINTR) {
  }
  if (ok) *ok = pid > 0 && WIFEXITED(st) && WEXITSTATUS(st) == 0;
  return text;
}

namespace {

// What tmux draws a character written in the line-drawing set as: the single lines by their
// letters; a blank as a blank; any other as U+FFFD, as no program here means to show it so
// (tmux draws + , - . 0 as arrows and a block, the other letters as other pictures).
uint32_t line_drawn(uint32_t cp) {
  static const struct {
    char letter;
    uint32_t cp;
  } kLines[] = {{'q', 0x2500}, {'x', 0x2502}, {'l', 0x250C}, {'k', 0x2510}, {'m', 0x2514}, {'j', 0x2518},
                {'t', 0x251C}, {'u', 0x2524}, {'w', 0x252C}, {'v', 0x2534}, {'n', 0x253C}};
  if (cp == ' ') return cp;
  for (const auto& l : kLines)
    if (static_cast<uint32_t>(l.letter) == cp) return l.cp;
  return 0xFFFD;
}

}  // namespace

bool TmuxPane::start(int cols, int rows) {
  char tmpl[] = "/tmp/menu-tmux-XXXXXX";
  const char* d = ::mkdtemp(tmpl);
  if (!d) {
    error_ = "no temporary directory";
    return false;
  }
  dir_ = d;
  socket_ = "menu-" + std::to_string(::getpid()) + "-" + std::to_string(++g_servers);
  const std::string fifo = dir_ + "/screen";
  if (::mkfifo(fifo.c_str(), 0600) != 0) {
    error_ = "mkfifo: " + std::string(std::strerror(errno));
    return false;
  }
  // A writer that is gone (tmux killed) must fail a test, not end it with SIGPIPE.
  ::signal(SIGPIPE, SIG_IGN);
  cols_ = cols;
  rows_ = rows;
  bool ok = false;
  tmux({"new-session", "-d", "-s", "scene", "-x", std::to_string(cols), "-y", std::to_string(rows),
        "stty raw -echo; exec cat " + fifo, ";", "set", "-g", "status", "off"},
       &ok);
  if (!ok) {
    error_ = "tmux new-session failed (is tmux installed?)";
    return false;
  }
  started_ = true;
  target_ = "scene";
  // cat opens the FIFO once stty has run; opening for writing succeeds from then on.
  for (int i = 0; i < 500 && fifo_ < 0; ++i) {
    fifo_ = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fifo_ < 0) ::usleep(10000);
  }
  if (fifo_ < 0) {
    error_ = "the pane never read its input";
    return false;
  }
  return true;
}

void TmuxPane::write(const char* p, size_t n) {
  WriteAll(fifo_, p, n, [this] {
    struct pollfd pfd = {fifo_, POLLOUT, 0};
    return ::poll(&pfd, 1, 5000) > 0;
  });
}

void TmuxPane::resize(int cols, int rows) {
  cols_ = cols;
  rows_ = rows;
  tmux({"resize-window", "-t", target_, "-x", std::to_string(cols), "-y", std::to_string(rows)});
}

bool TmuxPane::read(Screen& s) {
  if (fifo_ < 0) return false;
  const std::string mark = "mark" + std::to_string(++marks_);
  write("\x1b]2;" + mark + "\x07");
  std::string state;
  for (int i = 0; i < 500; ++i) {
    state = tmux({"display-message", "-p", "-t", target_,
                  "#{pane_title} #{cursor_x} #{cursor_y} #{cursor_flag} #{pane_width} "
                  "#{pane_height}"});
    if (state.rfind(mark + " ", 0) == 0) break;
    state.clear();
    ::usleep(2000);
  }
  if (state.empty()) return false;
  int cx = 0, cy = 0, flag = 0;
  if (std::sscanf(state.c_str() + mark.size(), "%d %d %d %d %d", &cx, &cy, &flag, &s.cols,
                  &s.rows) != 5)
    return false;
  s.cur_col = cx + 1;
  s.cur_row = cy + 1;
  s.cur_visible = flag != 0;
  bool ok = false;
  const std::string text = tmux({"capture-pane", "-e", "-p", "-N", "-t", target_}, &ok);
  if (!ok) return false;
  s.cells.assign(static_cast<size_t>(s.cols * s.rows), Cell{});
  s.written.assign(static_cast<size_t>(s.cols * s.rows), false);
  // Attributes carry over from one line to the next.
  Cell pen;
  bool acs = false;
  int row = 1, col = 1;
  for (size_t i = 0; i < text.size() && row <= s.rows;) {
    if (text[i] == '\n') {
      ++row;
      col = 1;
      ++i;
      continue;
    }
    if (text[i] == '\x1b' && i + 1 < text.size() && text[i + 1] == '[') {
      size_t j = i + 2;
      while (j < text.size() && !(text[j] >= 0x40 && text[j] <= 0x7E)) ++j;
      if (j < text.size() && text[j] == 'm') apply_sgr(text.substr(i + 2, j - i - 2), pen);
      i = j + 1;
      continue;
    }
    // tmux marks the cells written in the line-drawing set with SO ... SI: what it draws them as.
    if (text[i] == '\x0e' || text[i] == '\x0f') {
      acs = text[i++] == '\x0e';
      continue;
    }
    uint32_t cp = next_utf8(text, i);
    if (acs) cp = line_drawn(cp);
    if (col > s.cols) continue;
    Cell c = pen;
    c.cp = cp;
    c.ch = to_cp437(cp);
    const size_t k = static_cast<size_t>((row - 1) * s.cols + (col - 1));
    s.cells[k] = c;
    s.written[k] = true;
    ++col;
  }
  return true;
}

void TmuxPane::mirror(Terminal& t) {
  t.set_tap([this](const char* p, size_t n) { write(p, n); });
}

std::string Differences(const Terminal& t, const TmuxPane::Screen& s) {
  std::string d;
  int count = 0;
  for (int row = 1; row <= s.rows; ++row)
    for (int col = 1; col <= s.cols; ++col) {
      const Cell a = t.cell(col, row);
      const Cell& b = s.at(col, row);
      bool same;
      if (!s.known(col, row)) {
        same = a.cp == ' ';  // cleared past the row's last written cell: blank is all tmux says
      } else {
        same = a.cp == b.cp && a.bg == b.bg && a.blink == b.blink && a.reverse == b.reverse &&
               a.underline == b.underline &&
               (a.cp == ' ' || (a.fg == b.fg && a.bold == b.bold));
      }
      if (same) continue;
      if (++count <= 8)
        d += "cell " + std::to_string(col) + "," + std::to_string(row) + ": libvterm " +
             cell_text(a) + ", tmux " + (s.known(col, row) ? cell_text(b) : "cleared") + "\n";
    }
  if (count > 8) d += "... " + std::to_string(count) + " cells differ\n";
  if (t.cursor_visible() != s.cur_visible)
    d += "cursor shown: libvterm " + std::to_string(t.cursor_visible()) + ", tmux " +
         std::to_string(s.cur_visible) + "\n";
  else if (s.cur_visible && (t.cursor_col() != s.cur_col || t.cursor_row() != s.cur_row))
    d += "cursor: libvterm " + std::to_string(t.cursor_col()) + "," + std::to_string(t.cursor_row()) +
         ", tmux " + std::to_string(s.cur_col) + "," + std::to_string(s.cur_row) + "\n";
  return d;
}

std::string CompareWithTmux(const Terminal& t, TmuxPane& pane) {
  TmuxPane::Screen s;
  if (!pane.read(s)) return "tmux's screen could not be read: " + pane.error();
  const std::string d = Differences(t, s);
  if (d.empty()) return d;
  std::string tmux_rows;
  for (int row = 1; row <= s.rows; ++row) {
    for (int col = 1; col <= s.cols; ++col) {
      const int ch = s.at(col, row).ch;
      tmux_rows += static_cast<char>(ch < 0 ? '?' : ch);
    }
    tmux_rows += '\n';
  }
  return d + "libvterm:\n" + t.dump() + "tmux:\n" + tmux_rows;
}

}  // namespace vt

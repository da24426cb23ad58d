// The GNU screen window (see screenpane.h). The window runs `cat` on a FIFO with its terminal in
// raw mode, so the bytes written reach screen's parser as they would from a program.
#include "tests/common/screenpane.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace vt {

namespace {

std::string cell_text(const Cell& c) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "U+%04X fg %d bg %d%s", c.cp, c.fg, c.bg, c.blink ? " blink" : "");
  return buf;
}

}  // namespace

ScreenPane::~ScreenPane() {
  if (fifo_ >= 0) ::close(fifo_);
  if (!session_.empty()) screen("-X quit");
  if (!dir_.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
}

std::string ScreenPane::screen(const std::string& args) {
  const std::string cmd =
      "SCREENDIR=" + dir_ + "/sockets screen -S " + session_ + " -p 0 " + args + " 2>/dev/null";
  FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return {};
  std::string out;
  char buf[256];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  ::pclose(p);
  return out;
}

bool ScreenPane::start(int cols, int rows) {
  if (std::system("command -v screen >/dev/null 2>&1") != 0) {
    error_ = "GNU screen is not installed";
    return false;
  }
  char tmpl[] = "/tmp/menu-screen-XXXXXX";
  if (!::mkdtemp(tmpl)) {
    error_ = "no temporary directory";
    return false;
  }
  dir_ = tmpl;
  ::mkdir((dir_ + "/sockets").c_str(), 0700);
  const std::string fifo = dir_ + "/window", rc = dir_ + "/screenrc";
  if (::mkfifo(fifo.c_str(), 0600) != 0) {
    error_ = "mkfifo: " + std::string(std::strerror(errno));
    return false;
  }
  FILE* f = std::fopen(rc.c_str(), "w");
  if (!f) return false;
  std::fputs("startup_message off\nvbell off\nhardstatus off\ndefscrollback 0\n", f);
  std::fclose(f);
  session_ = "menu-" + std::to_string(::getpid()) + "-" + dir_.substr(dir_.size() - 6);
  ::signal(SIGPIPE, SIG_IGN);
  Spawn s;
  s.argv = {"/usr/bin/screen", "-U", "-c", rc, "-S", session_, "/bin/sh", "-c",
            "stty raw -echo; exec cat " + fifo};
  s.env = {"SCREENDIR=" + dir_ + "/sockets", "TERM=xterm-256color"};
  s.cols = cols;
  s.rows = rows;
  if (!outer_.start(s)) {
    error_ = "screen: " + outer_.error();
    return false;
  }
  for (int i = 0; i < 500 && fifo_ < 0; ++i) {
    fifo_ = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fifo_ < 0) outer_.pump(10);
  }
  if (fifo_ < 0) {
    error_ = "the window never read its input";
    return false;
  }
  return settle();
}

void ScreenPane::write(const char* p, size_t n) {
  // screen may be waiting to draw on the outer terminal before it reads more.
  WriteAll(fifo_, p, n, [this] {
    outer_.pump(5);
    return true;
  });
}

void ScreenPane::mirror(Terminal& t) {
  t.set_tap([this](const char* p, size_t n) { write(p, n); });
}

bool ScreenPane::settle() {
  if (!outer_.wait_stable(60, 5000)) {
    error_ = "screen never stopped drawing";
    return false;
  }
  return true;
}

// Differing cells, at most a few of them; empty when the screens agree.
std::string differences(const Terminal& t, const Terminal& o) {
  std::string d;
  int count = 0;
  for (int row = 1; row <= 25; ++row)
    for (int col = 1; col <= 80; ++col) {
      const Cell a = t.cell(col, row), b = o.cell(col, row);
      if (a.cp == b.cp && a.bg == b.bg && a.blink == b.blink && (a.cp == ' ' || a.fg == b.fg)) continue;
      if (++count <= 8)
        d += "cell " + std::to_string(col) + "," + std::to_string(row) + ": libvterm " + cell_text(a) +
             ", screen " + cell_text(b) + "\n";
    }
  if (count > 8) d += "... " + std::to_string(count) + " cells differ\n";
  return d;
}

// screen cannot be asked whether it has drawn every byte written (a title set by the window
// is not reported back after the first): the window is compared until it agrees or no longer
// changes for a while.
std::string CompareWithScreen(const Terminal& t, ScreenPane& pane) {
  const long long deadline = now_ms() + 3000;
  std::string d;
  do {
    if (!pane.settle()) return "screen's window could not be read: " + pane.error();
    d = differences(t, pane.outer());
    if (d.empty()) return d;
  } while (now_ms() < deadline);
  return d + "libvterm:\n" + t.dump() + "screen:\n" + pane.outer().dump();
}

}  // namespace vt

// Measures the menu executor in an 80 x 25 pseudo-terminal: processor time and terminal bytes
// while it waits on its menu, bytes of the first full screen, of a clock tick, of a highlight
// move and of the repaint after a started program, the time to the first screen and from a
// program's end to the repainted menu, and peak resident memory. Prints one line per figure with
// its limit; exits 1 when a figure is beyond it.
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/common/vtscreen.h"
#include "tests/common/userdict.h"
#include "toolkit/menufile.h"

namespace {

int failures = 0;

void report(const char* what, double value, const char* unit, double limit) {
  bool ok = limit <= 0 || value <= limit;
  if (!ok) ++failures;
  if (limit > 0) {
    std::printf("%-44s %10.3f %-6s (limit %.2f)%s\n", what, value, unit, limit, ok ? "" : "  OVER");
  } else {
    std::printf("%-44s %10.3f %-6s\n", what, value, unit);
  }
}

// Processor time of a process in seconds: the scheduler's count in nanoseconds where the
// kernel keeps one, else user plus system time in clock ticks.
double cpu_seconds(pid_t pid) {
  std::ifstream sched("/proc/" + std::to_string(pid) + "/schedstat");
  unsigned long long ns = 0;
  if (sched >> ns) return static_cast<double>(ns) / 1e9;
  std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
  std::string s((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  size_t close = s.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream in(s.substr(close + 2));
  std::string field;
  long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && in >> field; ++i) {
    if (i == 14) utime = std::stol(field);
    if (i == 15) stime = std::stol(field);
  }
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

long peak_rss_kb(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(f, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

void write_menu(const std::string& path) {
  const char* items[][2] = {{"Payroll", "PAY.EXE"},
                            {"Accounts payable", "AP.EXE"},
                            {"General ledger", "GL.EXE"},
                            {"Run a quick program", "QUICK.SH"},
                            {"Leave", "END"}};
  FILE* f = std::fopen(path.c_str(), "wb");
  for (auto& it : items) {
    MenuRecord r;
    r.TextColor = 14;
    r.MenuColor = 1;
    r.HighlightColor = 15;
    r.ShadowColor = 8;
    r.MenuTitle = "Measured Menu";
    r.Description = it[0];
    r.ProgramName = it[1];
    uint8_t buf[kMenuRecordSize];
    PackMenuRecord(r, buf);
    std::fwrite(buf, 1, sizeof buf, f);
  }
  std::fclose(f);
}

int centre(const std::string& s) { return (80 - static_cast<int>(s.size())) / 2 + 2; }

bool highlighted(const vt::Terminal& t, int item, const std::string& text) {
  vt::Cell c = t.cell(centre(text), 8 + item);
  return t.text_at(centre(text), 8 + item, static_cast<int>(text.size())) == text && c.fg == 15;
}

}  // namespace

int main(int argc, char** argv) {
  int idle_seconds = argc > 1 ? std::atoi(argv[1]) : 10;
  vt::TempDir dir;
  write_menu(dir.file("MAIN.MDF"));
  dir.write("QUICK.SH", "#!/bin/sh\nprintf 'QUICK-END'\n", true);
  InitPageBuffer();
  dict::Write(dir.path, {{"menu", 255, ""}});

  vt::Spawn s;
  s.argv = {std::string(MENU_BIN_DIR) + "/menuexec/menuexec", "MAIN"};
  s.cwd = dir.path;
  vt::Terminal t;
  long long t0 = vt::now_ms();
  if (!t.start(s)) {
    std::fprintf(stderr, "cannot start: %s\n", t.error().c_str());
    return 2;
  }
  // 1. Start to the log-in screen, then from the user id to the full menu screen, clock included.
  if (!t.wait_text(20, 6, "PLEASE ENTER YOUR USER IDENTIFICATION CODE")) {
    std::fprintf(stderr, "no log-in screen:\n%s", t.dump().c_str());
    return 2;
  }
  report("start to log-in screen", static_cast<double>(vt::now_ms() - t0), "ms", 0);
  t.wait_stable(100);
  report("log-in screen", static_cast<double>(t.bytes()), "bytes", 6144);
  t.reset_counters();
  t0 = vt::now_ms();
  t.send("menu\r");
  if (!t.wait_for([&] { return highlighted(t, 1, "Payroll") && t.cell(71, 2).ch != ' '; })) {
    std::fprintf(stderr, "no menu screen:\n%s", t.dump().c_str());
    return 2;
  }
  report("user id to full menu screen", static_cast<double>(vt::now_ms() - t0), "ms", 0);
  t.wait_stable(100);
  report("first full menu screen", static_cast<double>(t.bytes()), "bytes", 6144);

  // 2. Waiting on the menu: processor time, bytes, and the bytes of each clock tick.
  std::string shown = t.text_at(71, 2, 8);
  t.reset_counters();
  double cpu0 = cpu_seconds(t.pid());
  long long start = vt::now_ms(), last_bytes = 0, max_tick = 0;
  int ticks = 0;
  while (vt::now_ms() - start < idle_seconds * 1000LL) {
    t.pump(20);
    std::string now = t.text_at(71, 2, 8);
    if (now != shown) {
      t.pump(20);  // the rest of the tick's bytes
      shown = t.text_at(71, 2, 8);
      long long tick = t.bytes() - last_bytes;
      if (ticks > 0 && tick > max_tick) max_tick = tick;  // the first may be a partial one
      last_bytes = t.bytes();
      ++ticks;
    }
  }
  double cpu = cpu_seconds(t.pid()) - cpu0;
  double secs = static_cast<double>(vt::now_ms() - start) / 1000.0;
  report("processor while waiting (% of one core)", 100.0 * cpu / secs, "%", 0.5);
  report("terminal bytes per second while waiting", static_cast<double>(t.bytes()) / secs, "B/s",
         48);
  report("largest clock tick", static_cast<double>(max_tick), "bytes", 40);

  // 3. One highlight move, right after a tick so that no tick falls into it.
  long long move_bytes = -1;
  for (int attempt = 0; attempt < 5 && move_bytes < 0; ++attempt) {
    std::string before = t.text_at(71, 2, 8);
    t.wait_for([&] { return t.text_at(71, 2, 8) != before; }, 3000);
    t.pump(30);
    std::string tick = t.text_at(71, 2, 8);
    bool down = !highlighted(t, 2, "Accounts payable");
    t.reset_counters();
    t.send(down ? "\x1b[B" : "\x1b[A");
    t.wait_for([&] {
      return down ? highlighted(t, 2, "Accounts payable") : highlighted(t, 1, "Payroll");
    });
    t.pump(30);
    if (t.text_at(71, 2, 8) == tick) move_bytes = t.bytes();
  }
  report("one highlight move", static_cast<double>(move_bytes), "bytes", 100);

  // 4. A started program: bytes and time from its end to the repainted menu.
  t.send("\x1b[F\x1b[A");  // item 4
  t.wait_for([&] { return highlighted(t, 4, "Run a quick program"); });
  t.pump(50);
  t.clear_output();
  t.send("\r");
  // The program's line is painted over at once: look for it in the stream, not on the screen.
  if (!t.wait_for([&] { return t.output().find("QUICK-END") != std::string::npos; })) {
    std::fprintf(stderr, "the program did not run:\n%s", t.dump().c_str());
    return 2;
  }
  long long ended = vt::now_ms();
  size_t mark = t.output().rfind("QUICK-END");
  long long before_mark = t.bytes() - static_cast<long long>(t.output().size() - mark - 9);
  t.wait_for([&] { return highlighted(t, 4, "Run a quick program") && t.contains("Payroll"); });
  long long repaint_ms = vt::now_ms() - ended;
  t.wait_stable(100);
  report("program end to repainted menu", static_cast<double>(repaint_ms), "ms", 0);
  report("repaint after a program", static_cast<double>(t.bytes() - before_mark), "bytes", 6144);

  report("peak resident memory", static_cast<double>(peak_rss_kb(t.pid())), "KB", 0);
  t.send("\x1b[F\r");
  t.wait_exit();
  return failures ? 1 : 0;
}

// Measures the menu executor in an 80 x 25 pseudo-terminal, for each of several TERM values,
// the harness answering the executor's identity query as the terminal of that name does
// (xterm 379, tmux 3.3a, GNU screen 4.9 as recorded; the Linux console gives no answer),
// beside the menu programs a user would otherwise pick (dialog --menu, whiptail --menu, when
// installed; pdmenu is not in Debian 12, so its figures are fixed ones, see the goals):
// bytes of the log-in screen, of the full menu, of one highlight move, of one clock tick, of
// the curtain and of the repaint after a started program; the time of that repaint (the
// program's last byte to the menu's last byte); exec to the first screen; peak resident
// memory; processor time and wake-ups while waiting; Enter to a started program's first byte
// without the curtain, beside a plain fork and exec; and, on a simulated 9600 bit/s line, the
// time to the complete menu and of one move. Every figure is the median of the runs. Prints a
// table, the ratios to the best peer and one line per goal; exits 1 when a goal is missed.
//
//   menuexec_measure [runs [idle-seconds]]
// MENUEXEC names another build of the executor to measure (an older one, for a comparison).
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/common/vtscreen.h"
#include "tests/common/userdict.h"
#include "toolkit/menufile.h"

namespace {

std::string menuexec_path() {
  const char* other = std::getenv("MENUEXEC");
  return other && *other ? other : std::string(MENU_BIN_DIR) + "/menuexec/menuexec";
}

const char* const kItems[][2] = {{"Payroll", "PAY.EXE"},
                                 {"Accounts payable", "AP.EXE"},
                                 {"General ledger", "GL.EXE"},
                                 {"Run a quick program", "QUICK.SH"},
                                 {"Leave", "END"}};

// One run's figures by name; a figure missing from a run is not applicable.
using Figures = std::map<std::string, double>;

const char* const kOrder[] = {"log-in screen (B)",       "full menu (B)",
                              "one move (B)",            "one clock tick (B)",
                              "largest clock tick (B)",  "curtain (B)",
                              "repaint after a program (B)", "repaint reads",
                              "repaint time (ms)",       "exec to first screen (ms)",
                              "peak RSS (KiB)",          "idle wake-ups per second",
                              "idle processor (%)",      "idle bytes per second",
                              "9600 bit/s: full menu (s)", "9600 bit/s: one move (s)",
                              "Enter to first byte (ms)", "plain fork and exec (ms)"};

double cpu_seconds(pid_t pid) {
  std::ifstream sched("/proc/" + std::to_string(pid) + "/schedstat");
  unsigned long long ns = 0;
  if (sched >> ns) return static_cast<double>(ns) / 1e9;
  return 0;
}

// With MEASURE_MAPS=DIR set, the executor's smaps at the peak are copied to DIR/TERM.smaps,
// to see which mappings the resident pages belong to.
void keep_maps(pid_t pid, const std::string& term) {
  const char* dir = std::getenv("MEASURE_MAPS");
  if (!dir || !*dir) return;
  std::ifstream in("/proc/" + std::to_string(pid) + "/smaps");
  std::ofstream out(std::string(dir) + "/" + term + ".smaps");
  out << in.rdbuf();
  // And which pages of each mapping are resident: one line a mapping, "1" for a page present.
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  const int pagemap = open(("/proc/" + std::to_string(pid) + "/pagemap").c_str(), O_RDONLY);
  std::ofstream pages(std::string(dir) + "/" + term + ".pages");
  std::string line;
  while (std::getline(maps, line)) {
    unsigned long lo = 0, hi = 0;
    if (std::sscanf(line.c_str(), "%lx-%lx", &lo, &hi) != 2) continue;
    pages << line << "\n";
    for (unsigned long a = lo; a < hi; a += 4096) {
      unsigned long long e = 0;
      if (pread(pagemap, &e, 8, static_cast<off_t>(a / 4096 * 8)) != 8) e = 0;
      pages << ((e >> 63) & 1 ? '1' : '.');
    }
    pages << "\n";
  }
  close(pagemap);
}

long status_field(pid_t pid, const std::string& name) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(f, line))
    if (line.rfind(name + ":", 0) == 0) return std::stol(line.substr(name.size() + 1));
  return -1;
}

long switches(pid_t pid) {
  return status_field(pid, "voluntary_ctxt_switches") +
         status_field(pid, "nonvoluntary_ctxt_switches");
}

void write_menu(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "wb");
  for (auto& it : kItems) {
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
  // White on the Linux console is bold grey.
  return t.text_at(centre(text), 8 + item, static_cast<int>(text.size())) == text &&
         (c.fg == 15 || (c.fg == 7 && c.bold));
}

// The last read of the burst that starts with the read ending past `from`: reads less than
// gap_us apart belong to one burst.
const vt::Terminal::Read* burst_end(const vt::Terminal& t, size_t from, long long gap_us = 50000) {
  const vt::Terminal::Read* last = nullptr;
  for (const auto& r : t.reads()) {
    if (r.end <= from) continue;
    if (last && r.us - last->us > gap_us) break;
    last = &r;
  }
  return last;
}

int reads_in_burst(const vt::Terminal& t, size_t from, long long gap_us = 50000) {
  int n = 0;
  const vt::Terminal::Read* last = nullptr;
  for (const auto& r : t.reads()) {
    if (r.end <= from) continue;
    if (last && r.us - last->us > gap_us) break;
    last = &r;
    ++n;
  }
  return n;
}

// Waits for the first screen: no output for 200 ms after some came; the time of its last byte.
long long first_screen_us(vt::Terminal& t) {
  t.wait_for([&] { return t.bytes() > 0; }, 5000);
  t.wait_stable(200, 5000);
  const auto* end = burst_end(t, 0, 100000);
  return end ? end->us : vt::now_us();
}

// The runtime directories the sessions publish their entries in, removed at the end. They lie
// on a memory file system where there is one (/dev/shm), as /run/menushell does on a
// deployment: on a disk's file system each update of the entry (a new file renamed over the old
// one) waits on the disk, which no deployed session does.
struct RunDirs {
  std::vector<std::string> made;
  ~RunDirs() {
    std::error_code ec;
    for (const std::string& d : made) std::filesystem::remove_all(d, ec);
  }
};
RunDirs g_run_dirs;

// The arguments of a session in dir: it publishes its entry in a runtime directory of its own
// (as a deployment's sessions do in /run/menushell; as root the entry is really made), never in
// the machine's. Another build (MENUEXEC) may predate the option, and is started as it is.
std::vector<std::string> session_argv(const vt::TempDir& dir) {
  const char* other = std::getenv("MENUEXEC");
  if (other && *other) return {menuexec_path(), "MAIN"};
  char shm[] = "/dev/shm/menu-measure-XXXXXX";
  std::string run = ::mkdtemp(shm) ? std::string(shm) : dir.file("run");
  if (run == dir.file("run")) ::mkdir(run.c_str(), 0700);
  else g_run_dirs.made.push_back(run);
  ::chmod(run.c_str(), 03773);
  return {menuexec_path(), "--run-dir", run, "MAIN"};
}

// The executor from its start to its end, under TERM term, on a terminal that answers the
// identity query with `identity` (empty: not at all).
bool run_menuexec(const std::string& term, const std::string& identity, int idle_seconds,
                  Figures& f) {
  vt::TempDir dir;
  write_menu(dir.file("MAIN.MDF"));
  dir.write("QUICK.SH", "#!/bin/sh\nprintf 'QUICK-END'\n", true);
  dict::Write(dir.path, {{"menu", 255, ""}});

  vt::Spawn s;
  s.argv = session_argv(dir);
  s.cwd = dir.path;
  s.env = {"TERM=" + term};
  s.answer_identity = true;
  s.identity = identity;
  vt::Terminal t;
  const long long t0 = vt::now_us();
  if (!t.start(s)) return false;
  if (!t.wait_text(20, 6, "PLEASE ENTER YOUR USER IDENTIFICATION CODE")) {
    std::fprintf(stderr, "%s: no log-in screen:\n%s", term.c_str(), t.dump().c_str());
    return false;
  }
  f["exec to first screen (ms)"] = static_cast<double>(first_screen_us(t) - t0) / 1000.0;
  f["log-in screen (B)"] = static_cast<double>(t.bytes());

  // The full menu after the user id.
  t.reset_counters();
  t.clear_output();
  t.send("menu\r");
  if (!t.wait_for([&] { return highlighted(t, 1, "Payroll") && t.cell(71, 2).ch != ' '; })) {
    std::fprintf(stderr, "%s: no menu screen:\n%s", term.c_str(), t.dump().c_str());
    return false;
  }
  t.wait_stable(100);
  f["full menu (B)"] = static_cast<double>(t.bytes());

  // Waiting on the menu: processor, wake-ups, bytes, and the clock ticks.
  std::string shown = t.text_at(71, 2, 8);
  t.reset_counters();
  const double cpu0 = cpu_seconds(t.pid());
  const long sw0 = switches(t.pid());
  const long long start = vt::now_ms();
  long long last_bytes = 0;
  std::vector<double> ticks;
  int seen = 0;
  while (vt::now_ms() - start < idle_seconds * 1000LL) {
    t.pump(20);
    std::string now = t.text_at(71, 2, 8);
    if (now != shown) {
      t.pump(20);  // the rest of the tick's bytes
      shown = t.text_at(71, 2, 8);
      if (seen++ > 0) ticks.push_back(static_cast<double>(t.bytes() - last_bytes));
      last_bytes = t.bytes();
    }
  }
  const double secs = static_cast<double>(vt::now_ms() - start) / 1000.0;
  f["idle processor (%)"] = 100.0 * (cpu_seconds(t.pid()) - cpu0) / secs;
  f["idle wake-ups per second"] = static_cast<double>(switches(t.pid()) - sw0) / secs;
  f["idle bytes per second"] = static_cast<double>(t.bytes()) / secs;
  if (!ticks.empty()) {
    std::sort(ticks.begin(), ticks.end());
    f["one clock tick (B)"] = ticks[ticks.size() / 2];
    f["largest clock tick (B)"] = ticks.back();
  }

  // One highlight move, right after a tick so that no tick falls into it.
  for (int attempt = 0; attempt < 5; ++attempt) {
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
    if (t.text_at(71, 2, 8) == tick) {
      f["one move (B)"] = static_cast<double>(t.bytes());
      break;
    }
  }

  // A started program: the curtain before it, and the repaint after it.
  t.send("\x1b[F\x1b[A");  // item 4
  t.wait_for([&] { return highlighted(t, 4, "Run a quick program"); });
  t.pump(50);
  t.clear_output();
  t.send("\r");
  if (!t.wait_for([&] { return t.output().find("QUICK-END") != std::string::npos; })) {
    std::fprintf(stderr, "%s: the program did not run:\n%s", term.c_str(), t.dump().c_str());
    return false;
  }
  t.wait_for([&] { return highlighted(t, 4, "Run a quick program") && t.contains("Payroll"); });
  t.wait_stable(100);
  const size_t mark = t.output().find("QUICK-END") + 9;
  f["curtain (B)"] = static_cast<double>(t.output().find("QUICK-END"));
  const vt::Terminal::Read* program_end = nullptr;
  for (const auto& r : t.reads())
    if (r.end >= mark) {
      program_end = &r;
      break;
    }
  const vt::Terminal::Read* menu_end = burst_end(t, mark);
  // What came after the program's output, in how many reads.
  f["repaint after a program (B)"] = static_cast<double>(t.output().size() - mark);
  f["repaint reads"] = reads_in_burst(t, mark);

  if (program_end && menu_end)
    f["repaint time (ms)"] = static_cast<double>(menu_end->us - program_end->us) / 1000.0;

  f["peak RSS (KiB)"] = static_cast<double>(status_field(t.pid(), "VmHWM"));
  keep_maps(t.pid(), term);
  t.send("\x1b[F\r");
  t.wait_exit();
  return true;
}

// The executor on a 9600 bit/s line to an xterm: a reader that takes 960 bytes a second.
bool run_slow_line(Figures& f) {
  vt::TempDir dir;
  write_menu(dir.file("MAIN.MDF"));
  dict::Write(dir.path, {{"menu", 255, ""}});
  vt::Spawn s;
  s.argv = session_argv(dir);
  s.cwd = dir.path;
  s.answer_identity = true;
  s.identity = vt::identity::kXterm;
  vt::Terminal t;
  if (!t.start(s)) return false;
  t.set_drain_rate(960);
  if (!t.wait_text(20, 6, "PLEASE ENTER YOUR USER IDENTIFICATION CODE", 20000)) return false;
  // Each figure runs to the last byte of its burst (bytes less than 200 ms apart), so a
  // screen half way through does not count.
  t.wait_stable(300, 20000);
  t.clear_output();
  long long t0 = vt::now_us();
  t.send("menu\r");
  if (!t.wait_for([&] { return highlighted(t, 1, "Payroll") && t.contains("ENTER - Select") &&
                                t.cell(71, 2).ch != ' '; },
                  20000))
    return false;
  t.wait_stable(300, 20000);
  const vt::Terminal::Read* end = burst_end(t, 0, 200000);
  if (!end) return false;
  f["9600 bit/s: full menu (s)"] = static_cast<double>(end->us - t0) / 1e6;
  // The move, right after a clock tick so that none falls into it.
  std::string before = t.text_at(71, 2, 8);
  t.wait_for([&] { return t.text_at(71, 2, 8) != before; }, 3000);
  t.wait_stable(50, 3000);
  t.clear_output();
  t0 = vt::now_us();
  t.send("\x1b[B");
  if (!t.wait_for([&] { return highlighted(t, 2, "Accounts payable") && !highlighted(t, 1, "Payroll"); },
                  20000))
    return false;
  t.wait_stable(200, 20000);
  end = burst_end(t, 0, 200000);
  if (!end) return false;
  f["9600 bit/s: one move (s)"] = static_cast<double>(end->us - t0) / 1e6;
  t.set_drain_rate(0);
  t.send("\x1b[F\r");
  t.wait_exit();
  return true;
}

// Milliseconds from Enter to the read that brought QUICK.SH's first byte; -1 when it never came.
double enter_to_quick_end(vt::Terminal& t) {
  t.clear_output();
  const long long t0 = vt::now_us();
  t.send("\r");
  if (!t.wait_for([&] { return t.output().find("QUICK-END") != std::string::npos; })) return -1;
  const size_t at = t.output().find("QUICK-END");
  for (const auto& r : t.reads())
    if (r.end > at) return static_cast<double>(r.us - t0) / 1000.0;
  return -1;
}

// From Enter to the first byte of the started program: the executor with --no-curtain on item
// 4, and, for the floor, a shell that reads the line and starts the same script (a plain fork
// and exec). The medians of `runs` starts each.
bool run_start(int runs, Figures& f) {
  vt::TempDir dir;
  write_menu(dir.file("MAIN.MDF"));
  dir.write("QUICK.SH", "#!/bin/sh\nprintf 'QUICK-END'\nsleep 0.2\n", true);
  dict::Write(dir.path, {{"menu", 255, ""}});
  std::vector<double> menu, plain;
  for (int i = 0; i < runs; ++i) {
    vt::Spawn s;
    s.argv = session_argv(dir);
    s.argv.insert(s.argv.begin() + 1, "--no-curtain");
    s.cwd = dir.path;
    vt::Terminal t;
    if (!t.start(s) || !t.wait_text(20, 6, "PLEASE ENTER YOUR USER IDENTIFICATION CODE")) return false;
    t.send("menu\r");
    t.wait_for([&] { return highlighted(t, 1, "Payroll"); });
    t.send("\x1b[F\x1b[A");
    t.wait_for([&] { return highlighted(t, 4, "Run a quick program"); });
    t.wait_stable(100);
    const double ms = enter_to_quick_end(t);
    if (ms < 0) return false;
    menu.push_back(ms);
    t.wait_stable(300);
    t.send("\x1b[F\r");
    t.wait_exit();

    vt::Spawn p;
    p.argv = {"/bin/sh", "-c", "read line; exec ./QUICK.SH"};
    p.cwd = dir.path;
    vt::Terminal u;
    if (!u.start(p)) return false;
    u.wait_stable(200);
    const double plain_ms = enter_to_quick_end(u);
    if (plain_ms < 0) return false;
    plain.push_back(plain_ms);
    u.wait_exit();
  }
  if (menu.empty() || plain.empty()) return false;
  std::sort(menu.begin(), menu.end());
  std::sort(plain.begin(), plain.end());
  f["Enter to first byte (ms)"] = menu[menu.size() / 2];
  f["plain fork and exec (ms)"] = plain[plain.size() / 2];
  return true;
}

// Where the program is on the PATH; empty when it is not.
std::string path_of(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    const std::string p = dir + "/" + program;
    if (::access(p.c_str(), X_OK) == 0) return p;
  }
  return {};
}

// A peer's menu of the same five items: its first screen, one move, its start and memory,
// its idle wake-ups.
bool run_peer(const std::string& program, int idle_seconds, Figures& f) {
  std::vector<std::string> argv = {program, "--title", "Measured Menu", "--menu",
                                   "PELNOR TECHNOLOGIES SYSTEM MANAGER", "20", "70", "13"};
  for (int i = 0; i < 5; ++i) {
    argv.push_back(std::to_string(i + 1));
    argv.push_back(kItems[i][0]);
  }
  vt::Spawn s;
  s.argv = argv;
  s.argv[0] = path_of(program);
  s.env = {"TERM=xterm-256color"};
  vt::Terminal t;
  const long long t0 = vt::now_us();
  if (!t.start(s)) return false;
  if (!t.wait_contains("Payroll", 5000)) {
    std::fprintf(stderr, "%s: no menu:\n%s", program.c_str(), t.dump().c_str());
    return false;
  }
  f["exec to first screen (ms)"] = static_cast<double>(first_screen_us(t) - t0) / 1000.0;
  f["full menu (B)"] = static_cast<double>(t.bytes());
  f["peak RSS (KiB)"] = static_cast<double>(status_field(t.pid(), "VmHWM"));
  t.reset_counters();
  const long sw0 = switches(t.pid());
  const double cpu0 = cpu_seconds(t.pid());
  const long long start = vt::now_ms();
  while (vt::now_ms() - start < idle_seconds * 1000LL) t.pump(50);
  const double secs = static_cast<double>(vt::now_ms() - start) / 1000.0;
  f["idle wake-ups per second"] = static_cast<double>(switches(t.pid()) - sw0) / secs;
  f["idle processor (%)"] = 100.0 * (cpu_seconds(t.pid()) - cpu0) / secs;
  f["idle bytes per second"] = static_cast<double>(t.bytes()) / secs;
  t.reset_counters();
  t.send("\x1b[B");
  t.pump(100);
  t.wait_stable(100, 2000);
  f["one move (B)"] = static_cast<double>(t.bytes());
  f["peak RSS (KiB)"] =
      std::max(f["peak RSS (KiB)"], static_cast<double>(status_field(t.pid(), "VmHWM")));
  t.send("\x1b");
  t.wait_exit(3000);

  // The same menu on a 9600 bit/s line: to its last byte (bytes less than 200 ms apart).
  vt::Terminal slow;
  s.argv[0] = path_of(program);
  if (!slow.start(s)) return false;
  slow.set_drain_rate(960);
  const long long s0 = vt::now_us();
  if (!slow.wait_contains("Leave", 20000)) return false;
  slow.wait_stable(300, 20000);
  const vt::Terminal::Read* end = burst_end(slow, 0, 200000);
  if (end) f["9600 bit/s: full menu (s)"] = static_cast<double>(end->us - s0) / 1e6;
  slow.set_drain_rate(0);
  slow.send("\x1b");
  slow.wait_exit(3000);
  return true;
}

Figures median(const std::vector<Figures>& runs) {
  Figures m;
  for (const char* name : kOrder) {
    std::vector<double> v;
    for (const Figures& r : runs) {
      auto it = r.find(name);
      if (it != r.end()) v.push_back(it->second);
    }
    if (v.empty()) continue;
    std::sort(v.begin(), v.end());
    m[name] = v[v.size() / 2];
  }
  return m;
}

bool installed(const std::string& program) { return !path_of(program).empty(); }

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const int idle_seconds = argc > 2 ? std::max(2, std::atoi(argv[2])) : 4;
  InitPageBuffer();

  std::vector<std::pair<std::string, Figures>> columns;
  const struct {
    const char* term;
    const char* identity;
  } kColumns[] = {{"xterm-256color", vt::identity::kXterm},
                  {"tmux-256color", vt::identity::kTmux},
                  {"screen", vt::identity::kScreen},
                  {"linux", ""}};
  for (const auto& col : kColumns) {
    std::vector<Figures> all;
    for (int i = 0; i < runs; ++i) {
      Figures f;
      if (!run_menuexec(col.term, col.identity, idle_seconds, f)) return 2;
      all.push_back(f);
    }
    columns.push_back({std::string("menuexec ") + col.term, median(all)});
  }
  {
    std::vector<Figures> all;
    for (int i = 0; i < std::min(runs, 3); ++i) {
      Figures f;
      if (!run_slow_line(f)) {
        std::fprintf(stderr, "the slow line run failed\n");
        return 2;
      }
      all.push_back(f);
    }
    for (auto& [k, v] : median(all)) columns[0].second[k] = v;
  }
  // Another build (MENUEXEC) may predate --no-curtain.
  const char* other = std::getenv("MENUEXEC");
  if (!other || !*other) {
    Figures f;
    if (!run_start(std::max(runs, 5), f)) {
      std::fprintf(stderr, "the start run failed\n");
      return 2;
    }
    for (auto& [k, v] : f) columns[0].second[k] = v;
  }
  std::vector<std::pair<std::string, Figures>> peers;
  for (const char* peer : {"dialog", "whiptail"}) {
    if (!installed(peer)) {
      std::printf("(%s is not installed: apt-get install %s)\n", peer, peer);
      continue;
    }
    std::vector<Figures> all;
    for (int i = 0; i < runs; ++i) {
      Figures f;
      if (run_peer(peer, idle_seconds, f)) all.push_back(f);
    }
    if (!all.empty()) peers.push_back({peer, median(all)});
  }

  // The table: one row per figure, one column per program (medians of the runs).
  std::printf("%-30s", "medians of runs");
  for (auto& c : columns) std::printf(" %24s", c.first.c_str());
  for (auto& p : peers) std::printf(" %10s %8s", p.first.c_str(), "ratio");
  std::printf("\n");
  for (const char* name : kOrder) {
    std::printf("%-30s", name);
    for (auto& c : columns) {
      auto it = c.second.find(name);
      if (it == c.second.end())
        std::printf(" %24s", "-");
      else
        std::printf(" %24.2f", it->second);
    }
    const auto mine = columns[0].second.find(name);
    for (auto& p : peers) {
      auto it = p.second.find(name);
      if (it == p.second.end()) {
        std::printf(" %10s %8s", "-", "-");
      } else if (mine == columns[0].second.end() || it->second == 0) {
        std::printf(" %10.2f %8s", it->second, "-");
      } else {
        std::printf(" %10.2f %8.2f", it->second, mine->second / it->second);
      }
    }
    std::printf("\n");
  }
  std::printf("(ratio: menuexec under xterm-256color / the peer; below 1 is better)\n\n");

  // The goals, for xterm-256color. pdmenu's figures (not in Debian 12, not run here) are the
  // ones measured beside it earlier with this harness: repaint 0.47 ms, exec to its complete
  // first screen 3.05 ms. The bytes of the other columns stay at most what they were before
  // the identity query (tmux-256color as xterm-256color then).
  auto peer = [&](const char* program, const char* name) {
    for (auto& p : peers)
      if (p.first == program && p.second.count(name)) return p.second.at(name);
    return -1.0;
  };
  auto figure = [&](size_t column, const char* name) {
    const auto it = columns[column].second.find(name);
    return it == columns[column].second.end() ? -1.0 : it->second;
  };
  struct Goal {
    std::string name;
    double value, limit;
  };
  std::vector<Goal> goals = {{"repaint after a program (B)", 0, 2600},
                             {"repaint time (ms)", 0, 0.47},
                             {"repaint reads", 0, 1},
                             {"curtain (B)", 0, 400},
                             {"full menu (B)", 0, 2400},
                             {"log-in screen (B)", 0, 1200},
                             {"one clock tick (B)", 0, 3},
                             {"largest clock tick (B)", 0, 40},
                             {"one move (B)", 0, 100},
                             {"exec to first screen (ms)", 0, 0.7 * 3.05},
                             {"peak RSS (KiB)", 0, 2047},
                             {"idle processor (%)", 0, 0.5},
                             {"idle bytes per second", 0, 48},
                             {"9600 bit/s: full menu (s)", 0, 3},
                             {"9600 bit/s: one move (s)", 0, 0.1}};
  for (Goal& g : goals) g.value = figure(0, g.name.c_str());
  if (peer("whiptail", "full menu (B)") > 0)
    goals.push_back({"full menu, 0.7 x whiptail (B)", figure(0, "full menu (B)"),
                     0.7 * peer("whiptail", "full menu (B)")});
  if (peer("whiptail", "9600 bit/s: full menu (s)") > 0)
    goals.push_back({"9600 bit/s, 0.7 x whiptail (s)", figure(0, "9600 bit/s: full menu (s)"),
                     0.7 * peer("whiptail", "9600 bit/s: full menu (s)")});
  goals.push_back({"Enter to first byte, plain + 1 ms", figure(0, "Enter to first byte (ms)"),
                   figure(0, "plain fork and exec (ms)") + 1});
  goals.push_back({"full menu, tmux-256color (B)", figure(1, "full menu (B)"), 2278});
  goals.push_back({"full menu, screen (B)", figure(2, "full menu (B)"), 3284});
  goals.push_back({"full menu, linux (B)", figure(3, "full menu (B)"), 2276});
  int failures = 0;
  for (const Goal& g : goals) {
    const bool ok = g.value >= 0 && g.value <= g.limit;
    if (!ok) ++failures;
    std::printf("goal %-34s %10.2f <= %-8.2f %s\n", g.name.c_str(), g.value, g.limit,
                ok ? "ok" : "MISSED");
  }
  return failures ? 1 : 0;
}

// The relay of started programs, through the real executor in a pseudo-terminal whose master
// this program reads as fast as it comes: the time a program takes to write 100 MB to its
// terminal (directly, relayed, relayed and recorded), how much later a key reaches it (one way,
// on the system's monotonic clock: sent here, read there), the size of the recordings beside
// what was written and typed, and the executor's peak resident memory while it relays.
// Medians of the runs, the modes in turn; prints a table and one line per goal, exits 1 when a goal is missed.
//   relay_measure [runs [megabytes]]
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "tests/common/userdict.h"
#include "tests/common/vtscreen.h"
#include "tests/e2e/menuexec_scene.h"

namespace {

long long now_ns() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

struct Session {
  pid_t pid = -1;
  int master = -1;
  std::string seen;  // the last bytes read, to look for a text in

  bool start(const std::vector<std::string>& argv, const std::string& cwd) {
    winsize ws{25, 80, 0, 0};
    pid = forkpty(&master, nullptr, nullptr, &ws);
    if (pid < 0) return false;
    if (pid == 0) {
      if (chdir(cwd.c_str()) != 0) _exit(127);
      std::vector<char*> a;
      for (const std::string& s : argv) a.push_back(const_cast<char*>(s.c_str()));
      a.push_back(nullptr);
      setenv("TERM", "xterm-256color", 1);
      setenv("LANG", "C.UTF-8", 1);
      execv(a[0], a.data());
      _exit(127);
    }
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    return true;
  }
  // Reads what comes for up to ms, or until text has been seen (empty: for all of ms).
  bool read_until(const std::string& text, int ms) {
    static char buf[1 << 16];
    const long long end = now_ns() + ms * 1000000LL;
    for (;;) {
      if (!text.empty() && seen.find(text) != std::string::npos) {
        seen.clear();
        return true;
      }
      const long long left = (end - now_ns()) / 1000000;
      if (left <= 0) return text.empty();
      pollfd p{master, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
      const ssize_t n = read(master, buf, sizeof buf);
      if (n <= 0) return false;
      seen.append(buf, static_cast<size_t>(n));
      if (seen.size() > 4096) seen.erase(0, seen.size() - 4096);
    }
  }
  void send(const std::string& s) { write(master, s.data(), s.size()); }
  long peak_kib() const {
    std::ifstream st("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(st, line))
      if (line.compare(0, 6, "VmHWM:") == 0) return std::atol(line.c_str() + 6);
    return 0;
  }
  void end() {
    kill(pid, SIGHUP);
    int status;
    const long long until = now_ns() + 5000000000LL;
    while (waitpid(pid, &status, WNOHANG) == 0 && now_ns() < until) read_until("", 20);
    close(master);
  }
};

std::vector<long long> read_numbers(const std::string& path) {
  std::vector<long long> v;
  std::ifstream in(path);
  long long x;
  while (in >> x) v.push_back(x);
  return v;
}

long long file_bytes(const std::string& dir) {
  long long total = 0;
  std::vector<std::string> names;
  const std::string list = dir + "/list";
  system(("ls " + dir + "/*.cast > " + list + " 2>/dev/null").c_str());
  std::ifstream in(list);
  std::string name;
  while (std::getline(in, name)) {
    struct stat st;
    if (stat(name.c_str(), &st) == 0) total += st.st_size;
  }
  return total;
}

struct Run {
  double write_s = 0;            // the program's 100 MB
  double key_median_us = 0, key_p99_us = 0;
  long peak_kib = 0;
  double write_ratio = 0, keys_ratio = 0;  // recording bytes / bytes written and typed
};

constexpr int kKeys = 1000;

bool run(const std::string& mode, long long bytes, Run& r) {
  vt::TempDir dir;
  std::string records = dir.file("rec");
  mkdir(records.c_str(), 0700);
  const std::string helper = std::string(MENU_BIN_DIR) + "/bench/relay/relay_helper";
  dir.write("WRITE.BAT", "exec " + helper + " write " + std::to_string(bytes) + " " + dir.file("write.time") + "\n");
  dir.write("ECHO.BAT", "exec " + helper + " echo " + std::to_string(kKeys) + " " + dir.file("echo.time") + "\n");
  scene::WriteMenu(dir, "MAIN.MDF",
                   {scene::Item("Write", "WRITE.BAT"), scene::Item("Echo", "ECHO.BAT"), scene::Item("Leave", "END")});
  dict::Write(dir.path, {{"menu", 255, ""}});
  std::vector<std::string> argv = {std::string(MENU_BIN_DIR) + "/menuexec/menuexec", "--run-dir", "",
                                   "--no-containment"};
  if (mode == "relayed") argv.insert(argv.end(), {"--idle-timeout", "60"});
  if (mode == "recorded") argv.insert(argv.end(), {"--record-dir", records});
  argv.push_back("MAIN");
  Session s;
  if (!s.start(argv, dir.path) || !s.read_until("IDENTIFICATION", 5000)) return false;
  s.send("menu\r");
  if (!s.read_until("Leave", 5000)) return false;
  s.read_until("", 300);
  s.send("\r");
  const long long until = now_ns() + 600000000000LL;
  while (access(dir.file("write.time").c_str(), F_OK) != 0 && now_ns() < until) s.read_until("", 50);
  s.read_until("", 800);  // the rest of the output, the repaint
  const std::vector<long long> w = read_numbers(dir.file("write.time"));
  if (w.empty()) return false;
  r.write_s = static_cast<double>(w[0]) / 1e9;
  const long long written = file_bytes(records);

  s.send("\x1b[B");
  s.read_until("", 300);
  s.send("\r");
  if (!s.read_until("ECHO READY", 5000)) return false;
  std::vector<long long> sent;
  for (int i = 0; i < kKeys; ++i) {
    sent.push_back(now_ns());
    s.send("k");
    if (!s.read_until("k", 2000)) return false;
  }
  while (access(dir.file("echo.time").c_str(), F_OK) != 0 && now_ns() < until) s.read_until("", 50);
  s.read_until("", 800);
  r.peak_kib = s.peak_kib();
  s.end();
  const std::vector<long long> got = read_numbers(dir.file("echo.time"));
  if (got.size() != sent.size()) return false;
  std::vector<double> lat;
  for (size_t i = 0; i < got.size(); ++i) lat.push_back(static_cast<double>(got[i] - sent[i]) / 1000.0);
  std::sort(lat.begin(), lat.end());
  r.key_median_us = lat[lat.size() / 2];
  r.key_p99_us = lat[lat.size() * 99 / 100];
  if (mode == "recorded") {
    r.write_ratio = static_cast<double>(written) / static_cast<double>(bytes);
    r.keys_ratio = static_cast<double>(file_bytes(records) - written) / (2.0 * kKeys);
  }
  return true;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::atoi(argv[1]) : 3;
  const long long bytes = (argc > 2 ? std::atoll(argv[2]) : 100) * 1000 * 1000;
  const char* modes[] = {"direct", "relayed", "recorded"};
  Run med[3];
  // The modes take turns, run after run, so that a change in the machine's load between the
  // first runs and the last falls on all three alike.
  std::vector<double> ws[3], km[3], kp[3], pk[3], wr[3], kr[3];
  for (int i = 0; i < runs; ++i)
    for (int m = 0; m < 3; ++m) {
      Run r;
      if (!run(modes[m], bytes, r)) {
        std::fprintf(stderr, "relay_measure: the %s run failed\n", modes[m]);
        return 1;
      }
      if (std::getenv("RELAY_MEASURE_EACH"))
        std::fprintf(stderr, "%-9s run %d: %.3f s\n", modes[m], i + 1, r.write_s);
      ws[m].push_back(r.write_s);
      km[m].push_back(r.key_median_us);
      kp[m].push_back(r.key_p99_us);
      pk[m].push_back(static_cast<double>(r.peak_kib));
      wr[m].push_back(r.write_ratio);
      kr[m].push_back(r.keys_ratio);
    }
  for (int m = 0; m < 3; ++m) {
    med[m].write_s = median(ws[m]);
    med[m].key_median_us = median(km[m]);
    med[m].key_p99_us = median(kp[m]);
    med[m].peak_kib = static_cast<long>(median(pk[m]));
    med[m].write_ratio = median(wr[m]);
    med[m].keys_ratio = median(kr[m]);
  }
  std::printf("%-10s %14s %16s %14s %14s\n", "", "100 MB (s)", "key median (us)", "key p99 (us)", "peak RSS (KiB)");
  for (int m = 0; m < 3; ++m)
    std::printf("%-10s %14.3f %16.1f %14.1f %14ld\n", modes[m], med[m].write_s, med[m].key_median_us,
                med[m].key_p99_us, med[m].peak_kib);
  std::printf("recording / bytes written: %.3f (the 100 MB); / bytes typed and echoed, one key at a time: %.1f\n",
              med[2].write_ratio, med[2].keys_ratio);
  bool ok = true;
  auto goal = [&](bool met, const char* what, double v) {
    std::printf("%s %s: %.3f\n", met ? "met   " : "MISSED", what, v);
    ok = ok && met;
  };
  for (int m = 1; m < 3; ++m) {
    goal(med[m].write_s <= 1.25 * med[0].write_s, m == 1 ? "relayed / direct time, at most 1.25" : "recorded / direct time, at most 1.25",
         med[m].write_s / med[0].write_s);
    goal(med[m].key_median_us - med[0].key_median_us <= 200, m == 1 ? "relayed key later by (us), at most 200" : "recorded key later by (us), at most 200",
         med[m].key_median_us - med[0].key_median_us);
    goal(med[m].peak_kib <= 2560, m == 1 ? "relayed peak RSS (KiB), at most 2560" : "recorded peak RSS (KiB), at most 2560",
         static_cast<double>(med[m].peak_kib));
  }
  goal(med[2].write_ratio <= 1.3, "recording / bytes written, at most 1.3", med[2].write_ratio);
  return ok ? 0 : 1;
}

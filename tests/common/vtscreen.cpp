// The end-to-end harness: pseudo-terminal, child process and the libvterm screen behind it.
#include "tests/common/vtscreen.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <dirent.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <vterm.h>

namespace vt {

void WriteAll(int fd, const char* p, size_t n, const std::function<bool()>& full) {
  while (fd >= 0 && n > 0) {
    const ssize_t w = ::write(fd, p, n);
    if (w > 0) {
      p += w;
      n -= static_cast<size_t>(w);
    } else if (!(w < 0 && (errno == EAGAIN || errno == EINTR)) || !full()) {
      return;
    }
  }
}

long long now_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

long long now_us() {
  using namespace std::chrono;
  return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

namespace {

// The PC numbers its colours blue-green-red from bit 0, the terminal red-green-blue: the two
// orders map onto each other by the same table both ways.
int ansi_to_pc(int idx) {
  static const int kSwap[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  if (idx < 0 || idx > 15) return -2;
  return kSwap[idx & 7] | (idx & 8);
}

int pc_colour(const VTermColor& c, bool fg) {
  if (fg ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c)) return -1;
  if (!VTERM_COLOR_IS_INDEXED(&c)) return -2;
  return ansi_to_pc(c.indexed.idx);
}

// What the program's processes are doing, from /proc: whether every thread is quiet (see
// Terminal::settled) and the sum of their context switches, which grows when any of them has
// run between two samples.
struct ProcessSample {
  bool quiet = true;
  long long switches = 0;
  int tasks = 0;
};

// A file of /proc; false when it cannot be opened (errno says why), true for an empty one.
bool read_proc(const std::string& path, std::string& out) {
  out.clear();
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buf[4096];
  ssize_t n;
  while ((n = ::read(fd, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
  ::close(fd);
  return true;
}

bool read_file(const std::string& path, std::string& out) {
  return read_proc(path, out) && !out.empty();
}

// A /proc stat line: "pid (comm) state ppid pgrp session ..."; the name may hold blanks and
// parentheses, so the fields are counted from the last ')'.
bool parse_stat(const std::string& line, char& state, long& session) {
  size_t close = line.rfind(')');
  if (close == std::string::npos || close + 2 >= line.size()) return false;
  state = line[close + 2];
  long ppid = 0, pgrp = 0;
  return std::sscanf(line.c_str() + close + 3, "%ld %ld %ld", &ppid, &pgrp, &session) == 3;
}

bool writing(long nr) {
  return nr == SYS_write || nr == SYS_writev || nr == SYS_pwrite64 || nr == SYS_pwritev;
}

void sample_task(const std::string& dir, ProcessSample& s) {
  std::string stat;
  char state = 0;
  long session = 0;
  // A thread that has gone since the directory was listed is not running any more.
  if (!read_file(dir + "/stat", stat) || !parse_stat(stat, state, session)) return;
  ++s.tasks;
  if (state == 'R' || state == 'D' || state == 'W') {
    s.quiet = false;
  } else if (state == 'S') {
    // A thread blocked in a write (the terminal's buffer is full) has more to hand over. The
    // file may not be readable to a harness that is not root: then the state alone decides.
    std::string sc;
    if (read_file(dir + "/syscall", sc)) {
      if (sc.compare(0, 7, "running") == 0 || writing(std::strtol(sc.c_str(), nullptr, 10)))
        s.quiet = false;
    }
  }
  std::string status;
  if (read_file(dir + "/status", status)) {
    for (const char* field : {"voluntary_ctxt_switches:", "nonvoluntary_ctxt_switches:"}) {
      size_t at = status.find(std::string("\n") + field);
      if (at != std::string::npos)
        s.switches += std::strtoll(status.c_str() + at + 1 + std::strlen(field), nullptr, 10);
    }
  }
}

std::vector<std::string> numbered_entries(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (struct dirent* e = ::readdir(d)) {
      if (e->d_name[0] >= '1' && e->d_name[0] <= '9') names.push_back(e->d_name);
    }
    ::closedir(d);
  }
  return names;
}

// The threads of pid and of every process below it, found through each thread's list of
// children; false when the kernel keeps no such lists.
bool sample_tree(pid_t pid, ProcessSample& s, int depth = 0) {
  const std::string tdir = "/proc/" + std::to_string(pid) + "/task";
  for (const std::string& tid : numbered_entries(tdir)) {
    sample_task(tdir + "/" + tid, s);
    std::string children;
    if (!read_proc(tdir + "/" + tid + "/children", children)) {
      if (errno == ENOENT && ::access((tdir + "/" + tid).c_str(), F_OK) == 0) return false;
      continue;  // the thread has gone
    }
    const char* p = children.c_str();
    char* end = nullptr;
    for (long child = std::strtol(p, &end, 10); end != p; child = std::strtol(p, &end, 10)) {
      p = end;
      if (depth < 32 && !sample_tree(static_cast<pid_t>(child), s, depth + 1)) return false;
    }
  }
  return true;
}

// Every thread of every process in the session whose leader is sid: the slower way, for a
// kernel without the children lists.
void sample_session(pid_t sid, ProcessSample& s) {
  for (const std::string& pid : numbered_entries("/proc")) {
    const std::string pdir = "/proc/" + pid;
    std::string stat;
    char state = 0;
    long session = 0;
    if (!read_file(pdir + "/stat", stat) || !parse_stat(stat, state, session) || session != sid)
      continue;
    for (const std::string& tid : numbered_entries(pdir + "/task"))
      sample_task(pdir + "/task/" + tid, s);
  }
}

ProcessSample sample_program(pid_t pid) {
  ProcessSample s;
  if (!sample_tree(pid, s)) {
    s = ProcessSample();
    sample_session(pid, s);
  }
  return s;
}

}  // namespace

// libvterm's callbacks, with the signatures it calls them by.
struct Callbacks {
  static int bell(void* user) {
    static_cast<Terminal*>(user)->bells_++;
    return 1;
  }
  static int prop(VTermProp prop, VTermValue* v, void* user) {
    auto* t = static_cast<Terminal*>(user);
    if (prop == VTERM_PROP_CURSORVISIBLE) t->cursor_visible_ = v->boolean != 0;
    if (prop == VTERM_PROP_CURSORSHAPE) t->cursor_shape_ = v->number;
    return 1;
  }
  // Answers of the emulated terminal (cursor position reports and the like) go back as input.
  static void output(const char* s, size_t len, void* user) {
    auto* t = static_cast<Terminal*>(user);
    if (t->master_ >= 0 && len > 0) {
      ssize_t w = ::write(t->master_, s, len);
      (void)w;
    }
  }
};

Terminal::Terminal() {}

Terminal::~Terminal() {
  if (pid_ > 0 && !exited_) {
    ::kill(-pid_, SIGKILL);
    ::kill(pid_, SIGKILL);
    int st;
    ::waitpid(pid_, &st, 0);
  }
  if (master_ >= 0) ::close(master_);
  if (vt_) vterm_free(vt_);
}

bool Terminal::start(const Spawn& s) {
  if (s.argv.empty()) {
    error_ = "no program";
    return false;
  }
  cols_ = s.cols;
  rows_ = s.rows;
  answer_identity_ = s.answer_identity;
  identity_ = s.identity;
  vt_ = vterm_new(rows_, cols_);
  vterm_set_utf8(vt_, 1);
  vterm_output_set_callback(vt_, &Callbacks::output, this);
  screen_ = vterm_obtain_screen(vt_);
  static VTermScreenCallbacks callbacks = [] {
    VTermScreenCallbacks cb;
    std::memset(&cb, 0, sizeof cb);
    cb.bell = &Callbacks::bell;
    cb.settermprop = &Callbacks::prop;
    return cb;
  }();
  vterm_screen_set_callbacks(screen_, &callbacks, this);
  vterm_screen_reset(screen_, 1);

  // Everything the child needs is built before the fork: only async-signal-safe calls after it.
  std::vector<std::string> env;
  env.push_back("PATH=/usr/local/bin:/usr/bin:/bin");
  env.push_back(std::string("HOME=") + (s.cwd.empty() ? "/tmp" : s.cwd));
  env.push_back("TERM=xterm-256color");
  env.push_back("LANG=C.UTF-8");
  for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
    if (const char* v = std::getenv(name)) env.push_back(std::string(name) + "=" + v);
  }
  for (const std::string& e : s.env) {
    std::string key = e.substr(0, e.find('=') + 1);
    bool replaced = false;
    for (std::string& have : env) {
      if (have.compare(0, key.size(), key) == 0) {
        have = e;
        replaced = true;
      }
    }
    if (!replaced) env.push_back(e);
  }
  std::vector<char*> envp, argv;
  for (std::string& e : env) envp.push_back(&e[0]);
  envp.push_back(nullptr);
  std::vector<std::string> args = s.argv;
  for (std::string& a : args) argv.push_back(&a[0]);
  argv.push_back(nullptr);
  std::vector<gid_t> groups(s.groups.begin(), s.groups.end());  // made here: no allocation after the fork
  if (groups.empty()) groups.push_back(static_cast<gid_t>(s.gid));

  struct winsize ws;
  std::memset(&ws, 0, sizeof ws);
  ws.ws_col = static_cast<unsigned short>(cols_);
  ws.ws_row = static_cast<unsigned short>(rows_);
  int master = -1;
  pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
  if (pid < 0) {
    error_ = std::string("forkpty: ") + std::strerror(errno);
    return false;
  }
  if (pid == 0) {
    // The child: default signal handling, nothing blocked, then the program.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int sig : {SIGINT, SIGQUIT, SIGTSTP, SIGTTIN, SIGTTOU, SIGPIPE, SIGCHLD, SIGHUP, SIGTERM})
      signal(sig, SIG_DFL);
    if (!s.cwd.empty() && chdir(s.cwd.c_str()) != 0) _exit(126);
    if (s.gid >= 0) {
      if (setgroups(groups.size(), groups.data()) != 0 || setgid(static_cast<gid_t>(s.gid)) != 0) _exit(126);
    }
    if (s.uid >= 0 && setuid(static_cast<uid_t>(s.uid)) != 0) _exit(126);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  pid_ = pid;
  master_ = master;
  int fl = fcntl(master_, F_GETFL);
  fcntl(master_, F_SETFL, fl | O_NONBLOCK);
  last_output_ms_ = now_ms();
  return true;
}

void Terminal::send(const std::string& bytes) {
  size_t done = 0;
  long long deadline = now_ms() + 10000;
  while (done < bytes.size() && master_ >= 0 && now_ms() < deadline) {
    ssize_t w = ::write(master_, bytes.data() + done, bytes.size() - done);
    if (w > 0) {
      done += static_cast<size_t>(w);
    } else if (w < 0 && (errno == EAGAIN || errno == EINTR)) {
      pump(5);  // the program is not reading: keep its output moving meanwhile
    } else {
      break;
    }
  }
}

void Terminal::set_drain_rate(int bytes_per_second) {
  drain_rate_ = bytes_per_second;
  drain_last_us_ = now_us();
  drain_tokens_ = 0;
}

void Terminal::feed(const char* buf, size_t n) {
  if (tap_) tap_(buf, n);
  bytes_ += static_cast<long long>(n);
  out_.append(buf, n);
  reads_.push_back(Read{now_us(), out_.size()});
  // The query goes out in one write, DA2 last; searched for in what came with this read.
  if (answer_identity_ && !identity_.empty() && master_ >= 0) {
    const size_t from = out_.size() - n >= 3 ? out_.size() - n - 3 : 0;
    if (out_.find("\x1b[>c", from) != std::string::npos) {
      ssize_t w = ::write(master_, identity_.data(), identity_.size());
      (void)w;
    }
  }
  last_output_ms_ = now_ms();
  // libvterm turns a character into U+FFFD when its UTF-8 bytes arrive in two writes and other
  // text came before it in the first: a character cut off at the end of a read is held back
  // until its remaining bytes have come.
  carry_.append(buf, n);
  // Standing in for another terminal, libvterm never sees the identity query, so that its own
  // answers do not come as well; a query cut off at the end waits for its rest.
  size_t hold = carry_.size();
  if (answer_identity_) {
    for (const char* q : {"\x1b[>q", "\x1b[>c"})
      for (size_t p = carry_.find(q); p != std::string::npos; p = carry_.find(q, p)) carry_.erase(p, 4);
    for (size_t k = 1; k <= 3 && k <= carry_.size(); ++k)
      if (carry_.compare(carry_.size() - k, k, std::string("\x1b[>", k)) == 0) hold = carry_.size() - k;
    if (hold > carry_.size()) hold = carry_.size();
  }
  size_t whole = std::min(hold, carry_.size());
  for (size_t back = 1; back <= 3 && back <= carry_.size(); ++back) {
    const unsigned char b = static_cast<unsigned char>(carry_[carry_.size() - back]);
    if ((b & 0xC0) == 0x80) continue;  // a continuation byte: look further back
    const size_t len = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    if (len > back) whole = std::min(whole, carry_.size() - back);
    break;
  }
  if (whole > 0) vterm_input_write(vt_, carry_.data(), whole);
  carry_.erase(0, whole);
}

void Terminal::reap() {
  if (pid_ <= 0 || exited_) return;
  int st = 0;
  pid_t r = ::waitpid(pid_, &st, WNOHANG);
  if (r == pid_) {
    exited_ = true;
    if (WIFEXITED(st)) {
      status_ = WEXITSTATUS(st);
    } else if (WIFSIGNALED(st)) {
      signaled_ = true;
      status_ = 128 + WTERMSIG(st);
    }
  }
}

void Terminal::pump(int ms) {
  if (master_ < 0) return;
  long long deadline = now_ms() + ms;
  char buf[8192];
  for (;;) {
    bool got = false;
    size_t want = sizeof buf;
    if (drain_rate_ > 0) {
      const long long now = now_us();
      const double cap = drain_rate_ / 100.0 > 1 ? drain_rate_ / 100.0 : 1;
      drain_tokens_ += static_cast<double>(now - drain_last_us_) * drain_rate_ / 1e6;
      if (drain_tokens_ > cap) drain_tokens_ = cap;
      drain_last_us_ = now;
      want = static_cast<size_t>(drain_tokens_);
    }
    if (!eof_ && want > 0) {
      ssize_t n = ::read(master_, buf, want);
      if (n > 0) {
        drain_tokens_ -= static_cast<double>(n);
        feed(buf, static_cast<size_t>(n));
        got = true;
      } else if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
        eof_ = true;  // EIO: every holder of the terminal's other side has gone
      }
    }
    reap();
    if (got) continue;
    long long left = deadline - now_ms();
    if (left <= 0) break;
    if (eof_) {
      if (exited_) break;
      struct timespec ts = {0, 5 * 1000 * 1000};
      nanosleep(&ts, nullptr);  // the child holds no terminal any more; only its end is awaited
      continue;
    }
    if (want == 0) {  // the slow line's share is used up: wait for the next
      struct timespec ts = {0, 2 * 1000 * 1000};
      nanosleep(&ts, nullptr);
      continue;
    }
    struct pollfd p = {master_, POLLIN, 0};
    int wait = left > 20 ? 20 : static_cast<int>(left);  // short, so the child's end is noticed
    ::poll(&p, 1, wait);
  }
}

bool Terminal::settled() {
  if (pid_ <= 0) return true;
  // The output of a write that had returned by the first sample is in the kernel's buffers,
  // and a read takes it all; unchanged counts say that nothing ran and wrote after it.
  const ProcessSample before = sample_program(pid_);
  if (!before.quiet) return false;
  pump(0);
  const ProcessSample after = sample_program(pid_);
  return after.quiet && after.tasks == before.tasks && after.switches == before.switches;
}

bool Terminal::wait_for(const std::function<bool()>& pred, int deadline_ms) {
  long long deadline = now_ms() + deadline_ms;
  for (;;) {
    pump(0);
    const bool held = pred();
    // settled() reads what was still waiting, so the condition is looked at again after it.
    if (held && settled() && pred()) return true;
    if (now_ms() >= deadline) return held && pred();
    pump(held ? 2 : 10);
  }
}

bool Terminal::wait_text(int col, int row, const std::string& text, int deadline_ms) {
  return wait_for([&] { return text_at(col, row, static_cast<int>(text.size())) == text; },
                  deadline_ms);
}

bool Terminal::wait_contains(const std::string& text, int deadline_ms) {
  return wait_for([&] { return contains(text); }, deadline_ms);
}

bool Terminal::wait_stable(int quiet_ms, int deadline_ms) {
  return wait_for([&] { return now_ms() - last_output_ms_ >= quiet_ms; }, deadline_ms);
}

bool Terminal::wait_exit(int deadline_ms) {
  bool ok = wait_for([&] { return exited_; }, deadline_ms);
  if (ok) pump(0);
  // Read what is left; once the child has gone nothing more can come after EOF.
  long long deadline = now_ms() + 2000;
  while (ok && !eof_ && now_ms() < deadline) {
    char buf[8192];
    ssize_t n = ::read(master_, buf, sizeof buf);
    if (n > 0) {
      feed(buf, static_cast<size_t>(n));
    } else {
      break;
    }
  }
  return ok;
}

Cell Terminal::cell(int col, int row) const {
  Cell c;
  if (!screen_ || col < 1 || col > cols_ || row < 1 || row > rows_) return c;
  VTermScreenCell sc;
  VTermPos pos = {row - 1, col - 1};
  if (!vterm_screen_get_cell(screen_, pos, &sc)) return c;
  c.cp = sc.chars[0] == 0 ? ' ' : sc.chars[0];
  c.ch = to_cp437(c.cp);
  c.fg = pc_colour(sc.fg, true);
  c.bg = pc_colour(sc.bg, false);
  c.blink = sc.attrs.blink;
  c.bold = sc.attrs.bold;
  c.reverse = sc.attrs.reverse;
  c.underline = sc.attrs.underline != 0;
  return c;
}

std::string Terminal::text_at(int col, int row, int len) const {
  std::string s;
  for (int i = 0; i < len; ++i) {
    int ch = cell(col + i, row).ch;
    s.push_back(static_cast<char>(ch < 0 ? '?' : ch));
  }
  return s;
}

std::string Terminal::row_text(int row) const { return text_at(1, row, cols_); }

bool Terminal::contains(const std::string& text) const {
  for (int r = 1; r <= rows_; ++r) {
    if (row_text(r).find(text) != std::string::npos) return true;
  }
  return false;
}

std::string Terminal::dump(bool attrs) const {
  std::ostringstream o;
  for (int r = 1; r <= rows_; ++r) {
    std::string line;
    for (int c = 1; c <= cols_; ++c) {
      Cell x = cell(c, r);
      // Box characters are shown as themselves (UTF-8) so a failure message is readable.
      uint32_t cp = x.cp;
      if (cp < 0x80) {
        line.push_back(static_cast<char>(cp < 0x20 ? '?' : cp));
      } else if (cp < 0x800) {
        line.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        line.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
      } else {
        line.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        line.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        line.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
      }
    }
    char num[16];
    std::snprintf(num, sizeof num, "%2d|", r);
    o << num << line << "|\n";
    if (attrs) {
      o << "   ";
      for (int c = 1; c <= cols_; ++c) {
        Cell x = cell(c, r);
        auto hex = [](int v) { return v < 0 ? '.' : "0123456789abcdef"[v & 15]; };
        if (x.blink) o << 'b';
        o << hex(x.bg) << hex(x.fg);
      }
      o << "\n";
    }
  }
  o << "cursor " << cursor_col() << "," << cursor_row()
    << (cursor_visible_ ? " shown" : " hidden") << "\n";
  return o.str();
}

int Terminal::cursor_col() const {
  if (!vt_) return 0;
  VTermPos p;
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &p);
  return p.col + 1;
}

int Terminal::cursor_row() const {
  if (!vt_) return 0;
  VTermPos p;
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &p);
  return p.row + 1;
}

void Terminal::resize(int cols, int rows) {
  cols_ = cols;
  rows_ = rows;
  vterm_set_size(vt_, rows, cols);
  struct winsize ws;
  std::memset(&ws, 0, sizeof ws);
  ws.ws_col = static_cast<unsigned short>(cols);
  ws.ws_row = static_cast<unsigned short>(rows);
  if (master_ >= 0) ioctl(master_, TIOCSWINSZ, &ws);
}

TempDir::TempDir() {
  char tmpl[] = "/tmp/menu-e2e-XXXXXX";
  const char* p = mkdtemp(tmpl);
  path = p ? p : "/tmp";
  chmod(path.c_str(), 0755);
}

TempDir::~TempDir() {
  std::error_code ec;
  if (path != "/tmp") std::filesystem::remove_all(path, ec);
}

void TempDir::write(const std::string& name, const std::string& bytes, bool executable) const {
  std::string p = file(name);
  {
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  chmod(p.c_str(), executable ? 0755 : 0644);
}

std::string TempDir::read(const std::string& name) const {
  std::ifstream f(file(name), std::ios::binary);
  std::ostringstream o;
  o << f.rdbuf();
  return o.str();
}

}  // namespace vt

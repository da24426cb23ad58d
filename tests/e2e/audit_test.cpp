// The audit log as a real receiver gets it, and the log-in bound to the account with real
// accounts and groups. The log is read from a socket at /dev/log in the test program's private
// /dev (tests/common/privatedev.h); the accounts are made with useradd / groupadd under unique
// names and removed afterwards, which needs root. Without them the tests are skipped.
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <mutex>
#include <thread>

#include "tests/common/completion.h"
#include "tests/common/kit.h"
#include "tests/common/privatedev.h"
#include "tests/e2e/login_scene.h"
#include "tests/e2e/menuexec_scene.h"
#include "tests/e2e/usermaint_scene.h"

namespace {

using scene::Item;
using scene::MenuShown;
namespace keys = vt::keys;

// One received line: facility and severity from its <PRI>, the program, the key=value text.
struct Line {
  // -1 stays when the line has no <PRI> in front.
  int facility = -1, severity = -1;
  std::string program, text;
  std::string get(const std::string& key) const {
    const std::string k = " " + key + "=";
    const std::string t = " " + text;
    size_t p = t.find(k);
    if (p == std::string::npos) return "<none>";
    p += k.size();
    if (t[p] == '"') return t.substr(p + 1, t.find('"', p + 1) - p - 1);
    return t.substr(p, t.find(' ', p) - p);
  }
  std::string event() const { return get("event"); }
};

// The private /dev with the log socket; set up once for the whole program.
class LogReceiver {
 public:
  // The first call does the whole setup and later calls reuse it. The object is never deleted,
  // because the detached thread goes on using it. A null result means the setup failed, and
  // callers must test for it.
  static LogReceiver* Get() {
    static LogReceiver* r = new LogReceiver();
    return r->fd_ >= 0 ? r : nullptr;
  }
  // Calls Get() first so that the setup has run and why_ is filled in.
  static std::string Why() { return Get() ? "" : why_; }

  // Every line that has come since the last call.
  std::vector<Line> Drain() {
    std::vector<std::string> got;
    {
      // Only the swap is done under the lock, so the receiving thread can go on emptying the
      // socket while the lines are parsed.
      std::lock_guard<std::mutex> lock(mu_);
      got.swap(received_);
    }
    std::vector<Line> lines;
    for (std::string s : got) {
      Line l;
      if (s[0] == '<') {
        // The number is facility * 8 + severity: <86> gives 86 >> 3 = 10 and 86 & 7 = 6. atoi
        // stops at the '>'.
        const int pri = std::atoi(s.c_str() + 1);
        l.facility = pri >> 3;
        l.severity = pri & 7;
        s = s.substr(s.find('>') + 1);
      }
      // "Mmm dd hh:mm:ss program[pid]: text"
      if (s.size() > 16) s = s.substr(16);
      // The time stamp and its space, 15 + 1 characters, are gone by now. The program name ends at
      // the '[' before the pid; without a ": " the whole rest counts as the text.
      const size_t colon = s.find(": ");
      l.program = s.substr(0, s.find('['));
      l.text = colon == std::string::npos ? s : s.substr(colon + 2);
      while (!l.text.empty() && (l.text.back() == '\n' || l.text.back() == '\0')) l.text.pop_back();
      lines.push_back(l);
    }
    return lines;
  }

 private:
  LogReceiver() {
    if (!testkit::PrivateDev()) {
      why_ = testkit::PrivateDevWhy();
      return;
    }
    fd_ = testkit::BindLogSocket();
    if (fd_ < 0) {
      why_ = "cannot bind /dev/log";
      return;
    }
    std::thread([this] { Receive(); }).detach();
  }

 public:
  // As a log daemon's restart: a new socket takes the place of /dev/log and the old one stops
  // receiving, so a sender must connect again.
  bool Restart() {
    const int fd = testkit::BindLogSocket();
    if (fd < 0) return false;
    const int old = fd_.exchange(fd);
    shutdown(old, SHUT_RDWR);
    return true;
  }

 // As a log daemon that hangs: nothing is read while stalled, so the socket's queue fills.
  void Stall(bool on) { stalled_ = on; }

 private:
  // Read at once, whoever logs: a sender blocks while the socket's queue is full (useradd too).
  void Receive() {
    char buf[4096];
    for (;;) {
      if (stalled_) {
        usleep(1000);
        continue;
      }
      const ssize_t n = recv(fd_.load(), buf, sizeof buf, 0);
      if (n <= 0) continue;
      std::lock_guard<std::mutex> lock(mu_);
      received_.emplace_back(buf, static_cast<size_t>(n));
    }
  }
  void fail(const char* what) { why_ = std::string("cannot set up the log socket: ") + what; }

  std::atomic<int> fd_{-1};
  std::atomic<bool> stalled_{false};
  // Guards received_, which the receiving thread fills and Drain empties.
  std::mutex mu_;
  std::vector<std::string> received_;
  // Static, so that the reason can be read when Get() gives no object.
  static inline std::string why_;
};

// Events of one program (by name) in the order they came.
std::vector<Line> Of(const std::vector<Line>& lines, const std::string& program) {
  std::vector<Line> r;
  for (const Line& l : lines)
    if (l.program == program) r.push_back(l);
  return r;
}

// A space follows the last name too, which is why the expected strings end in one.
std::string Events(const std::vector<Line>& lines) {
  std::string s;
  for (const Line& l : lines) s += l.event() + " ";
  return s;
}

constexpr int kAuthpriv = 10;

// Waits a little for lines that the programs sent as they ended.
std::vector<Line> Collect(LogReceiver* r, const std::string& program, const std::string& last) {
  // Drain hands out each line once, so the lines are gathered here over all rounds. The wait ends
  // when the program's newest event is the one named in last, or after 5 seconds; then whatever
  // came is returned, and the caller's comparison shows what is missing. Lines of other programs
  // are dropped.
  std::vector<Line> all;
  const long long until = vt::now_ms() + 5000;
  while (vt::now_ms() < until) {
    for (const Line& l : r->Drain()) all.push_back(l);
    std::vector<Line> mine = Of(all, program);
    if (!mine.empty() && mine.back().event() == last) return mine;
    usleep(20000);
  }
  return Of(all, program);
}

TEST(AuditLog, AWholeSessionOfTheExecutor) {
  LogReceiver* r = LogReceiver::Get();
  if (!r) GTEST_SKIP() << LogReceiver::Why();
  r->Drain();
  vt::TempDir dir;
  InitPageBuffer();
  dict::Write(dir.path, {{"abc", 10, "Jo Smith"}});
  dir.write("ARGS.BAT", "touch ran1\nexit 7\n");
  dir.write("KILLED.SH", "#!/bin/sh\ntouch ran2\nkill -9 $$\n", true);
  auto ran = [&](const char* f) {
    struct stat st;
    return stat(dir.file(f).c_str(), &st) == 0;
  };
  scene::WriteMenu(dir, "SUB.MDF", {Item("Back", "RETURN")});
  scene::WriteMenu(dir, "MAIN.MDF",
                   {Item("Batch", "ARGS.BAT one two"), Item("Killed", "KILLED.SH"),
                    Item("Caf\x82 missing", "NOSUCH.EXE"), Item("Leave", "END")});
  vt::Spawn s = scene::Executor(dir, {"MAIN"});
  s.env = {"SSH_CONNECTION=192.0.2.7 51234 192.0.2.1 22"};
  vt::Terminal t;
  ASSERT_TRUE(t.start(s)) << t.error();
  ASSERT_TRUE(t.wait_text(20, 6, "PLEASE ENTER YOUR USER IDENTIFICATION CODE")) << t.dump();
  t.send("secret1\r");
  ASSERT_TRUE(t.wait_contains("* WARNING *")) << t.dump();
  t.send(" ");
  ASSERT_TRUE(t.wait_for([&] { return !t.contains("* WARNING *"); })) << t.dump();
  t.send("abc     \r");  // over the refused id
  ASSERT_TRUE(t.wait_for([&] { return MenuShown(t, 1, "Batch", 1); })) << t.dump(true);
  t.send(keys::kEnter);
  ASSERT_TRUE(t.wait_for([&] { return ran("ran1") && MenuShown(t, 1, "Batch", 1); })) << t.dump(true);
  t.send(std::string(keys::kDown) + keys::kEnter);
  ASSERT_TRUE(t.wait_for([&] { return ran("ran2") && MenuShown(t, 1, "Killed", 2); })) << t.dump(true);
  t.send(std::string(keys::kDown) + keys::kEnter);
  ASSERT_TRUE(t.wait_contains("*** DOS ERROR ***")) << t.dump();
  t.send(" ");
  ASSERT_TRUE(t.wait_for([&] { return !t.contains("DOS ERROR"); })) << t.dump();
  t.send(std::string(keys::kDown) + keys::kEnter);
  ASSERT_TRUE(t.wait_exit()) << t.dump();

  const std::vector<Line> l = Collect(r, "menuexec", "session_end");
  ASSERT_EQ(Events(l),
            "session_start login_refused login_accepted item_start item_end item_start item_end "
            "item_failed session_end ");
  EXPECT_EQ(l[0].facility, kAuthpriv);
  EXPECT_EQ(l[0].get("account"), "root");
  EXPECT_EQ(l[0].get("remote"), "192.0.2.7");
  EXPECT_EQ(l[0].get("port"), "51234");  // sshd's "Accepted ... from 192.0.2.7 port 51234"
  EXPECT_EQ(l.back().get("duration_s").find_first_not_of("0123456789"), std::string::npos) << l.back().text;
  // The code page's text in UTF-8, as the screen shows it.
  EXPECT_EQ(l[7].get("description"), "Caf\xC3\xA9 missing") << l[7].text;
  EXPECT_EQ(l[0].get("tty").rfind("/dev/pts/", 0), 0u) << l[0].text;
  EXPECT_EQ(l[1].get("refused"), "1");
  for (const Line& x : l) EXPECT_EQ(x.text.find("SECRET1"), std::string::npos) << x.text;
  EXPECT_EQ(l[2].get("id"), "ABC");
  EXPECT_EQ(l[2].get("level"), "10");
  EXPECT_EQ(l[2].get("how"), "typed");
  for (const Line& x : l) EXPECT_EQ(x.facility, kAuthpriv) << x.text;
  // Before the log-in accepted an id no line names one; from then on every line does, and
  // every line names the account.
  for (size_t i = 0; i < l.size(); ++i) {
    EXPECT_EQ(l[i].get("account"), "root") << l[i].text;
    if (i >= 3) {
      EXPECT_EQ(l[i].get("user"), "ABC") << l[i].text;
    }
  }
  EXPECT_EQ(l[1].get("user"), "<none>");
  EXPECT_EQ(l[3].get("menu"), "MAIN.MDF");
  EXPECT_EQ(l[3].get("description"), "Batch");
  EXPECT_EQ(l[3].get("program"), "ARGS.BAT");
  EXPECT_EQ(l[3].get("args"), "one two");
  EXPECT_EQ(l[4].get("pid"), l[3].get("pid"));
  EXPECT_EQ(l[4].get("exit"), "7");
  EXPECT_NE(l[4].get("duration_ms"), "<none>");
  EXPECT_EQ(l[6].get("signal"), "9");
  EXPECT_EQ(l[7].get("error"), "2");
  EXPECT_EQ(l[8].get("how"), "end");
  EXPECT_EQ(l[8].get("code"), "0");
}

// The executor at its log-in, with user ABC (level 10) and a menu of one item that ends it.
bool StartAtTheLogIn(vt::TempDir& dir, vt::Terminal& t) {
  InitPageBuffer();
  dict::Write(dir.path, {{"abc", 10, "Jo Smith"}});
  scene::WriteMenu(dir, "MAIN.MDF", {Item("Leave", "END")});
  // False when the program does not start or its prompt does not come; the caller then dumps the
  // terminal.
  return t.start(scene::Executor(dir, {"MAIN"})) &&
         t.wait_text(20, 6, "PLEASE ENTER YOUR USER IDENTIFICATION CODE");
}

TEST(AuditLog, TheThrottleAndASignalledEnd) {
  LogReceiver* r = LogReceiver::Get();
  if (!r) GTEST_SKIP() << LogReceiver::Why();
  r->Drain();
  vt::TempDir dir;
  vt::Terminal t;
  ASSERT_TRUE(StartAtTheLogIn(dir, t)) << t.dump();
  // Four wrong ids: the fourth box comes after a second, and what is typed meanwhile is lost.
  for (int i = 0; i < 4; ++i) {
    t.send("x\r");
    const long long at = vt::now_ms();
    // Sent during the delay, so these characters must neither close the box nor reach the id
    // field.
    if (i == 3) t.send("typed ahead");
    ASSERT_TRUE(t.wait_contains("* WARNING *")) << t.dump();
    if (i == 3) {
      // A little under the logged 1000 ms, because the clock is read only after the keys were
      // sent.
      EXPECT_GE(vt::now_ms() - at, 900);
    }
    t.send(" ");
    ASSERT_TRUE(t.wait_for([&] { return !t.contains("* WARNING *"); })) << t.dump();
  }
  // Just the X of the refused id, filled up to the eight columns of the field; any typed-ahead
  // character would show here.
  EXPECT_EQ(t.text_at(36, 8, 8), "X       ") << t.dump();
  kill(t.pid(), SIGTERM);
  ASSERT_TRUE(t.wait_exit()) << t.dump();
  const std::vector<Line> l = Collect(r, "menuexec", "session_end");
  ASSERT_EQ(Events(l),
            "session_start login_refused login_refused login_refused login_refused "
            "login_throttled session_end ");
  EXPECT_EQ(l[5].get("delay_ms"), "1000");
  EXPECT_EQ(l[5].severity, 4);
  EXPECT_EQ(l[6].get("how"), "signal");
  // 128 plus the number of SIGTERM, 15, the shell's way to report an end by signal.
  EXPECT_EQ(l[6].get("code"), "143");
}

// A locked id: menuctl logs the lock and its lifting, the executor refuses it with the reason
// (the id typed is not logged, as for any refused id) and then takes it.
TEST(AuditLog, ALockedIdIsRefusedWithItsReason) {
  LogReceiver* r = LogReceiver::Get();
  if (!r) GTEST_SKIP() << LogReceiver::Why();
  r->Drain();
  vt::TempDir dir;
  vt::Terminal t;
  ASSERT_TRUE(StartAtTheLogIn(dir, t)) << t.dump();
  const std::string menuctl = std::string(MENU_BIN_DIR) + "/menuctl/menuctl";
  ASSERT_EQ(std::system(("cd " + dir.path + " && " + menuctl + " users lock abc --until 2099-01-01 >/dev/null").c_str()), 0);
  t.send("abc\r");
  ASSERT_TRUE(t.wait_contains("* WARNING *")) << t.dump();
  t.send(" ");
  ASSERT_TRUE(t.wait_for([&] { return !t.contains("* WARNING *"); })) << t.dump();
  ASSERT_EQ(std::system(("cd " + dir.path + " && " + menuctl + " users unlock abc >/dev/null").c_str()), 0);
  t.send("\r");
  ASSERT_TRUE(t.wait_for([&] { return MenuShown(t, 1, "Leave", 1); })) << t.dump(true);
  t.send(keys::kEnter);
  ASSERT_TRUE(t.wait_exit()) << t.dump();
  // Both programs' lines from one drain: menuctl's were sent before the session ended.
  std::vector<Line> all;
  const long long until = vt::now_ms() + 5000;
  while (vt::now_ms() < until && Events(Of(all, "menuexec")).find("session_end") == std::string::npos) {
    for (const Line& x : r->Drain()) all.push_back(x);
    usleep(20000);
  }
  const std::vector<Line> ctl = Of(all, "menuctl"), l = Of(all, "menuexec");
  ASSERT_EQ(Events(ctl), "user_locked user_unlocked ");
  EXPECT_EQ(ctl[0].get("id"), "ABC");
  EXPECT_EQ(ctl[0].get("by"), "root");
  EXPECT_NE(ctl[0].get("until"), "<none>");
  ASSERT_EQ(Events(l), "session_start login_refused login_accepted session_end ");
  EXPECT_EQ(l[1].get("reason"), "locked");
  EXPECT_EQ(l[1].text.find("ABC"), std::string::npos) << l[1].text;
}

// A log daemon restarted during a session: the lines after it still arrive.
TEST(AuditLog, LinesAfterARestartOfTheLogDaemonArrive) {
  LogReceiver* r = LogReceiver::Get();
  if (!r) GTEST_SKIP() << LogReceiver::Why();
  r->Drain();
  vt::TempDir dir;
  vt::Terminal t;
  ASSERT_TRUE(StartAtTheLogIn(dir, t)) << t.dump();
  t.send("abc\r");
  ASSERT_TRUE(t.wait_for([&] { return MenuShown(t, 1, "Leave", 1); })) << t.dump(true);
  // Waiting for login_accepted makes sure that nothing is still on its way to the old socket when
  // it is replaced.
  const std::vector<Line> before = Collect(r, "menuexec", "login_accepted");
  ASSERT_EQ(Events(before), "session_start login_accepted ");
  ASSERT_TRUE(r->Restart());
  // Enter on "Leave" ends the session, so session_end is the first line logged after the restart
  // and arrives only if the program connects again.
  t.send(keys::kEnter);
  ASSERT_TRUE(t.wait_exit()) << t.dump();
  const std::vector<Line> after = Collect(r, "menuexec", "session_end");
  EXPECT_EQ(Events(after), "session_end ");
}

// The executor at its menu as ABC, with an item that counts its runs in the file "runs".
struct Counted {
  vt::TempDir dir;
  vt::Terminal t;
  bool Start() {
    InitPageBuffer();
    dict::Write(dir.path, {{"abc", 10, "Jo Smith"}});
    dir.write("RUN.SH", "#!/bin/sh\necho x >> runs\n", true);
    scene::WriteMenu(dir, "MAIN.MDF", {Item("Run", "RUN.SH"), Item("Leave", "END")});
    return t.start(scene::Executor(dir, {"MAIN"})) &&
           t.wait_text(20, 6, "PLEASE ENTER YOUR USER IDENTIFICATION CODE") &&
           (t.send("abc\r"), t.wait_for([&] { return MenuShown(t, 1, "Run", 1); }));
  }
  int Runs() const {
    std::ifstream in(dir.file("runs"));
    return static_cast<int>(std::count(std::istreambuf_iterator<char>(in), {}, '\n'));
  }
  // Runs the item n times, each time back at the menu before the next.
  bool Run(int n) {
    for (int i = 0; i < n; ++i) {
      const int before = Runs();
      t.send(keys::kEnter);
      if (!t.wait_for([&] { return Runs() == before + 1 && MenuShown(t, 1, "Run", 1); })) return false;
    }
    return true;
  }
};

// A receiver that stops reading: the session goes on, the lines that could not go are counted
// in the next one that goes, and a hang-up still ends the session.
TEST(AuditLog, AStalledReceiverNeitherFreezesTheSessionNorHidesTheLoss) {
  LogReceiver* r = LogReceiver::Get();
  if (!r) GTEST_SKIP() << LogReceiver::Why();
  r->Drain();
  r->Stall(true);
  Counted c;
  ASSERT_TRUE(c.Start()) << c.t.dump();
  ASSERT_TRUE(c.Run(10)) << c.t.dump();  // 22 lines: more than the socket's queue holds (10)
  r->Stall(false);
  usleep(300000);
  const std::vector<Line> before = Of(r->Drain(), "menuexec");
  ASSERT_LT(before.size(), 22u);
  ASSERT_TRUE(c.Run(1)) << c.t.dump();
  const std::vector<Line> after = Collect(r, "menuexec", "item_end");
  ASSERT_EQ(Events(after), "item_start item_end ");
  EXPECT_EQ(before.size() + std::stoul(after[0].get("dropped")), 22u) << after[0].text;
  EXPECT_EQ(after[1].get("dropped"), "<none>");

  // Stalled to the end: no later line carries the count, so the session says it at its end.
  r->Stall(true);
  ASSERT_TRUE(c.Run(8)) << c.t.dump();
  kill(c.t.pid(), SIGHUP);
  EXPECT_TRUE(c.t.wait_exit(3000)) << c.t.dump();
  EXPECT_EQ(c.t.exit_status(), 129);
  EXPECT_TRUE(c.t.contains("menuexec: ")) << c.t.dump();
  EXPECT_TRUE(c.t.contains("audit lines could not be sent to the system log")) << c.t.dump();
  // The lines still queued are read now, and are not the next test's.
  r->Stall(false);
  usleep(300000);
  r->Drain();

  // The receiver back as the session ends: the count reaches the log, on the last line or on a
  // lines_dropped line of its own.
  Counted d;
  ASSERT_TRUE(d.Start()) << d.t.dump();
  r->Stall(true);
  ASSERT_TRUE(d.Run(8)) << d.t.dump();
  kill(d.t.pid(), SIGHUP);
  r->Stall(false);
  EXPECT_TRUE(d.t.wait_exit(3000)) << d.t.dump();
  usleep(300000);
  long counted = 0;
  size_t got = 0;
  for (const Line& l : Of(r->Drain(), "menuexec")) {
    if (l.event() == "lines_dropped") counted += std::stol(l.get("count"));
    else if (l.get("dropped") != "<none>") counted += std::stol(l.get("dropped"));
    if (l.event() != "lines_dropped") ++got;
  }
  EXPECT_GT(counted, 0);
  EXPECT_EQ(got + static_cast<size_t>(counted), 2u + 16u + 1u);  // start, accepted, 8 items, end
}

// user= names only an id the log-in accepted, never one that was typed and refused.
TEST(AuditLog, ARefusedIdIsNeverNamed) {
  LogReceiver* r = LogReceiver::Get();
  if (!r) GTEST_SKIP() << LogReceiver::Why();
  struct Case {
    const char* what;
    std::vector<std::string> args;
    const char* end_keys;
    const char* events;
  } cases[] = {
      {"Esc", {"MAIN"}, keys::kEsc, "session_start login_refused login_refused session_end "},
      {"idle timeout", {"--idle-timeout", "0.02", "MAIN"}, "",
       "session_start login_refused login_refused idle_timeout session_end "},
  };
  for (const Case& k : cases) {
    r->Drain();
    vt::TempDir dir;
    InitPageBuffer();
    dict::Write(dir.path, {{"abc", 10, "Jo Smith"}});
    scene::WriteMenu(dir, "MAIN.MDF", {Item("Leave", "END")});
    vt::Terminal t;
    ASSERT_TRUE(t.start(scene::Executor(dir, k.args))) << t.error();
    ASSERT_TRUE(t.wait_text(20, 6, "PLEASE ENTER YOUR USER IDENTIFICATION CODE")) << t.dump();
    for (const char* id : {"notanid1\r", "wrong4\r"}) {
      t.send(id);
      ASSERT_TRUE(t.wait_contains("* WARNING *")) << t.dump();
      t.send(" ");
      ASSERT_TRUE(t.wait_for([&] { return !t.contains("* WARNING *"); })) << t.dump();
    }
    t.send(k.end_keys);
    ASSERT_TRUE(t.wait_exit()) << k.what << "\n" << t.dump();
    const std::vector<Line> l = Collect(r, "menuexec", "session_end");
    EXPECT_EQ(Events(l), k.events) << k.what;
    for (const Line& x : l) {
      EXPECT_EQ(x.get("user"), "<none>") << k.what << ": " << x.text;
      EXPECT_EQ(x.text.find("NOTANID1"), std::string::npos) << x.text;
      EXPECT_EQ(x.text.find("WRONG4"), std::string::npos) << x.text;
    }
  }
}

// A start refused in an item's tree: one exec_refused line with the menu, the item, the program
// that asked, the file refused and why; the pager goes on and the session ends as usual.
TEST(AuditLog, ARefusedStartInAnItemIsLogged) {
  LogReceiver* r = LogReceiver::Get();
  if (!r) GTEST_SKIP() << LogReceiver::Why();
  r->Drain();
  vt::TempDir dir;
  InitPageBuffer();
  dict::Write(dir.path, {{"abc", 10, "Jo Smith"}});
  dir.write("FILE.TXT", "the file\n");
  dir.write("PAGER.BAT", "export SHELL=/bin/sh\nunset LESSSECURE\nless FILE.TXT\n");
  scene::WriteMenu(dir, "MAIN.MDF", {Item("Pager", "PAGER.BAT"), Item("Leave", "END")});
  vt::Terminal t;
  ASSERT_TRUE(t.start(scene::Executor(dir, {"MAIN"}))) << t.error();
  ASSERT_TRUE(t.wait_text(20, 6, "PLEASE ENTER YOUR USER IDENTIFICATION CODE")) << t.dump();
  t.send("abc\r");
  ASSERT_TRUE(t.wait_for([&] { return MenuShown(t, 1, "Pager", 1); })) << t.dump(true);
  t.send(keys::kEnter);
  ASSERT_TRUE(t.wait_contains("the file")) << t.dump();
  t.send("!touch MARKER\r");
  ASSERT_TRUE(t.wait_contains("(press RETURN)")) << t.dump();
  t.send("\rq");
  ASSERT_TRUE(t.wait_for([&] { return MenuShown(t, 1, "Pager", 1); })) << t.dump(true);
  t.send(std::string(keys::kDown) + keys::kEnter);
  ASSERT_TRUE(t.wait_exit()) << t.dump();
  const std::vector<Line> l = Collect(r, "menuexec", "session_end");
  ASSERT_EQ(Events(l), "session_start login_accepted item_start exec_refused item_end session_end ");
  char shell[4096];
  ASSERT_NE(realpath("/bin/sh", shell), nullptr);
  EXPECT_EQ(l[3].facility, kAuthpriv);
  EXPECT_EQ(l[3].severity, 4);
  EXPECT_EQ(l[3].get("user"), "ABC");
  EXPECT_EQ(l[3].get("menu"), "MAIN.MDF");
  EXPECT_EQ(l[3].get("item"), "Pager");
  EXPECT_EQ(l[3].get("program"), "/usr/bin/less");
  EXPECT_EQ(l[3].get("path"), shell);
  EXPECT_EQ(l[3].get("reason"), "shell");
  struct stat st;
  EXPECT_NE(stat(dir.file("MARKER").c_str(), &st), 0);
}

// A start that fails logs the reason that goes to standard error, not only its exit code.
TEST(AuditLog, AFailedStartLogsItsReason) {
  LogReceiver* r = LogReceiver::Get();
  if (!r) GTEST_SKIP() << LogReceiver::Why();
  r->Drain();
  vt::TempDir dir;
  scene::WriteMenu(dir, "MAIN.MDF", {Item("Leave", "END")});  // and no dictionary
  vt::Terminal t;
  ASSERT_TRUE(t.start(scene::Executor(dir, {"MAIN"}))) << t.error();
  ASSERT_TRUE(t.wait_exit()) << t.dump();
  EXPECT_EQ(t.exit_status(), 1);
  const std::vector<Line> l = Collect(r, "menuexec", "session_end");
  ASSERT_EQ(Events(l), "session_start session_end ");
  EXPECT_EQ(l[1].get("code"), "1");
  EXPECT_EQ(l[1].get("file"), "USERDTY.DAT");
  EXPECT_EQ(l[1].get("reason"), "No such file or directory");
  EXPECT_EQ(l[1].get("user"), "<none>");
}

TEST(AuditLog, UsermaintLogsEachAddChangeAndDeleteWithTheAccount) {
  LogReceiver* r = LogReceiver::Get();
  if (!r) GTEST_SKIP() << LogReceiver::Why();
  r->Drain();
  vt::TempDir dir;
  umscene::WriteUsers(dir, 3);
  vt::Terminal t;
  ASSERT_TRUE(t.start(umscene::Usermaint(dir))) << t.error();
  ASSERT_TRUE(umscene::WaitNewCycle(t)) << t.dump();
  t.send(umscene::AddKeys("newbie", "New Person", "42"));
  ASSERT_TRUE(umscene::WaitNewCycle(t)) << t.dump();
  // Read while usermaint is still running, so the event has to be sent with the change and not at
  // the end of the program.
  const std::vector<Line> added = Collect(r, "usermaint", "user_added");
  ASSERT_EQ(Events(added), "user_added ");
  EXPECT_EQ(added[0].get("by"), "root");
  EXPECT_EQ(added[0].get("id"), "NEWBIE");
  EXPECT_EQ(added[0].get("level"), "42");
  umscene::EndProgram(t);
}

// usermaint refused because another one holds the dictionary: the reason goes to the log too.
TEST(AuditLog, UsermaintLogsWhyItCouldNotStart) {
  LogReceiver* r = LogReceiver::Get();
  if (!r) GTEST_SKIP() << LogReceiver::Why();
  r->Drain();
  vt::TempDir dir;
  umscene::WriteUsers(dir, 3);
  vt::Terminal first, second;
  ASSERT_TRUE(first.start(umscene::Usermaint(dir))) << first.error();
  ASSERT_TRUE(umscene::WaitNewCycle(first)) << first.dump();
  ASSERT_TRUE(second.start(umscene::Usermaint(dir))) << second.error();
  ASSERT_TRUE(second.wait_contains("in use")) << second.dump();
  second.send(" ");
  ASSERT_TRUE(second.wait_exit()) << second.dump();
  EXPECT_EQ(second.exit_status(), 1);
  const std::vector<Line> l = Collect(r, "usermaint", "failed");
  ASSERT_EQ(Events(l), "failed ");
  EXPECT_EQ(l[0].facility, kAuthpriv);
  EXPECT_EQ(l[0].get("by"), "root");
  EXPECT_EQ(l[0].get("code"), "1");
  EXPECT_EQ(l[0].get("file"), "USERDTY.DAT");
  EXPECT_EQ(l[0].get("reason"), "in use by another usermaint");
  umscene::EndProgram(first);
}

// menuctl's changes come in usermaint's events, each with the account and the old level.
TEST(AuditLog, MenuctlUsersImportLogsEachChangeAsUsermaintDoes) {
  LogReceiver* r = LogReceiver::Get();
  if (!r) GTEST_SKIP() << LogReceiver::Why();
  r->Drain();
  vt::TempDir dir;
  const std::string menuctl = std::string(MENU_BIN_DIR) + "/menuctl/menuctl";
  auto import = [&](const std::string& csv) {
    dir.write("staff.csv", csv);
    const std::string cmd = "cd " + dir.path + " && " + menuctl +
                            " users import staff.csv --delete-missing >/dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
  };
  import("id,name,level\nANNA,Anna,10\nBOB,Bob,20\n");
  std::vector<Line> lines = Collect(r, "menuctl", "users_imported");
  import("id,name,level\nANNA,Anne Caf\xC3\xA9,30\n");
  for (const Line& l : Collect(r, "menuctl", "users_imported")) lines.push_back(l);
  ASSERT_EQ(Events(lines), "user_added user_added users_imported user_changed user_deleted users_imported ");
  for (const Line& l : lines) {
    EXPECT_EQ(l.facility, kAuthpriv);
    EXPECT_EQ(l.get("by"), "root");
  }
  EXPECT_EQ(lines[2].get("added"), "2");
  EXPECT_EQ(lines[2].get("changed"), "0");
  EXPECT_EQ(lines[3].get("id"), "ANNA");
  EXPECT_EQ(lines[3].get("old_level"), "10");
  EXPECT_EQ(lines[3].get("level"), "30");
  EXPECT_EQ(lines[3].get("old_name"), "Anna");
  EXPECT_EQ(lines[3].get("name"), "Anne Caf\xC3\xA9");
  EXPECT_EQ(lines[4].get("id"), "BOB");
  EXPECT_EQ(lines[5].get("added"), "0");
  EXPECT_EQ(lines[5].get("changed"), "1");
  EXPECT_EQ(lines[5].get("deleted"), "1");
  EXPECT_EQ(lines[5].get("unchanged"), "0");
}

// ---- Accounts and groups made for the test ------------------------------------------------

bool Run(const std::string& cmd) { return std::system((cmd + " >/dev/null 2>&1").c_str()) == 0; }

// The forms of an account's name: one that is an id, one of more than 8 characters whose
// first 8 are one, and one with a capital.
enum class NameForm { Id, Long, Capital };

// An account and groups under names unique to this run, removed in any case. The level group
// big_level, if any, lists the account some 2,500 times: an entry of more than 16 KiB, as a
// directory group of thousands of members has.
struct TestAccount {
  std::string name, prefix;
  std::vector<std::string> groups;
  uid_t uid = 0;
  gid_t gid = 0;
  bool ok = false;
  TestAccount(const std::string& tag, const std::vector<int>& levels, NameForm form = NameForm::Id,
              int big_level = -1) {
    const std::string n = std::to_string(getpid() % 100000);
    name = "m" + tag + n;
    if (form == NameForm::Long) name += ".smith";
    if (form == NameForm::Capital) name[0] = 'M';
    prefix = "mlv" + n + tag + "-";
    if (!testkit::AccountCommand("useradd --badname -M -N -s /bin/false -c 'Test Person,Room 1' " + name)) return;
    ok = true;
    for (int level : levels) {
      const std::string g = prefix + std::to_string(level);
      if (!testkit::AccountCommand("groupadd " + g)) ok = false;
      groups.push_back(g);
      if (!testkit::AccountCommand("usermod -a -G " + g + " " + name)) ok = false;
      if (level == big_level) {
        std::string members = name;
        for (int i = 0; i < 2500; ++i) members += "," + name;
        if (!testkit::AccountCommand("gpasswd -M " + members + " " + g)) ok = false;
      }
    }
    // A group whose name only looks like a level is not one.
    groups.push_back(prefix + "x9");
    testkit::AccountCommand("groupadd " + groups.back());
    testkit::AccountCommand("usermod -a -G " + groups.back() + " " + name);
    struct passwd* pw = getpwnam(name.c_str());
    if (!pw) {
      ok = false;
    } else {
      uid = pw->pw_uid;
      gid = pw->pw_gid;
    }
  }
  ~TestAccount() {
    testkit::AccountCommand("userdel " + name);
    for (const std::string& g : groups) testkit::AccountCommand("groupdel " + g);
  }
};

bool CanMakeAccounts() { return geteuid() == 0 && Run("command -v useradd && command -v groupadd"); }

struct AccountCase {
  const char* what;
  bool in_dictionary;             // the account has a record (level 10, "Dict Name")
  std::vector<int> levels;        // its level groups
  bool with_groups;               // --level-groups given
  bool admitted;
  const char* name_shown;         // admitted: the name; refused: the line on the screen
  const char* highest_item;       // the item of the highest level shown; refused: the reason
  NameForm form = NameForm::Id;
  int big_level = -1;
  bool locked = false;            // the id is in the lock list (menuctl users lock)
};

constexpr const char* kNotValid = "Sorry, that USER ID CODE is NOT valid.  Please enter another";
constexpr const char* kNotAnId = "Sorry, this ACCOUNT NAME cannot be used as a USER ID CODE.";

TEST(AccountLogIn, TheAccountGivesTheIdAndItsGroupsTheLevel) {
  if (!CanMakeAccounts()) GTEST_SKIP() << "needs root and useradd / groupadd";
  LogReceiver* r = LogReceiver::Get();
  const AccountCase cases[] = {
      {"record", true, {}, false, true, "Dict Name", "Level Ten"},
      {"groups, no record", false, {5, 200, 50}, true, true, "Test Person", "Supervisors"},
      {"groups over the record", true, {5}, true, true, "Dict Name", "Clerks"},
      {"no level group", true, {}, true, false, kNotValid, "no_group"},
      {"no record", false, {}, false, false, kNotValid, "no_record"},
      // The record is that of the name's first 8 characters, or of its upper case: another
      // account's.
      {"long name", true, {}, false, false, kNotAnId, "name_not_id", NameForm::Long},
      {"capital", true, {}, false, false, kNotAnId, "name_not_id", NameForm::Capital},
      {"long name, groups", true, {5}, true, true, "Test Person", "Clerks", NameForm::Long},
      {"a level group of 16 KiB", false, {5, 200}, true, true, "Test Person", "Supervisors",
       NameForm::Id, 200},
      // A locked id is refused as one without a record, whether the record or the groups give
      // the level.
      {"locked", true, {}, false, false, kNotValid, "locked", NameForm::Id, -1, true},
      {"locked, groups", true, {5}, true, false, kNotValid, "locked", NameForm::Id, -1, true},
  };
  int n = 0;
  for (const AccountCase& c : cases) {
    TestAccount acct(std::to_string(n++), c.levels, c.form, c.big_level);
    ASSERT_TRUE(acct.ok) << c.what;
    vt::TempDir dir;
    chmod(dir.path.c_str(), 0755);
    login_scene::WriteMenu(dir, "MAIN.MDF", "Main Menu", login_scene::MainItems());
    InitPageBuffer();
    std::vector<dict::User> users = {{"other", 255, "Someone Else"}};
    // Stored as usermaint stores a typed id: upper case, cut to 8.
    if (c.in_dictionary) users.push_back({acct.name, 10, "Dict Name"});
    dict::Write(dir.path, users);
    if (c.locked) {
      std::string id = acct.name;
      for (char& ch : id) ch = static_cast<char>(toupper(static_cast<unsigned char>(ch)));
      dir.write("USERDTY.LCK", id + "\t-\t\n");
      chmod(dir.file("USERDTY.LCK").c_str(), 0644);
    }
    for (const char* f : {kUserDataFile, kUserIndexFile, "MAIN.MDF"}) chmod(dir.file(f).c_str(), 0644);
    if (r) r->Drain();

    std::vector<std::string> args = {"--account-login"};
    if (c.with_groups) args.insert(args.end(), {"--level-groups", acct.prefix});
    args.push_back("MAIN");
    vt::Spawn s = scene::Executor(dir, args);
    s.uid = static_cast<int>(acct.uid);
    s.gid = static_cast<int>(acct.gid);
    vt::Terminal t;
    ASSERT_TRUE(t.start(s)) << t.error();
    if (!c.admitted) {
      ASSERT_TRUE(t.wait_exit()) << c.what << "\n" << t.dump();
      EXPECT_EQ(t.exit_status(), 1) << c.what;
      EXPECT_EQ(t.row_text(1).substr(0, std::strlen(c.name_shown)), c.name_shown) << t.dump();
      EXPECT_FALSE(t.contains("PLEASE ENTER")) << c.what;
      if (r) {
        const std::vector<Line> l = Collect(r, "menuexec", "session_end");
        ASSERT_EQ(Events(l), "session_start login_refused session_end ") << c.what;
        EXPECT_EQ(l[1].get("reason"), c.highest_item) << c.what;
        EXPECT_EQ(l[1].get("account"), acct.name) << c.what;
      }
      continue;
    }
    ASSERT_TRUE(t.wait_for([&] { return t.text_at(71, 4, 6) == "Page 1"; })) << c.what << "\n" << t.dump();
    EXPECT_FALSE(t.contains("PLEASE ENTER")) << c.what;
    EXPECT_EQ(t.text_at(3, 4, static_cast<int>(std::string(c.name_shown).size())), c.name_shown)
        << c.what << "\n" << t.dump();
    // The items are shown in order of the table; the last one below "Leave" is the highest.
    EXPECT_TRUE(t.contains(c.highest_item)) << c.what << "\n" << t.dump();
    for (const char* higher : {"Supervisors", "Top Level"})
      if (std::string(higher) != c.highest_item && std::string(c.highest_item) != "Supervisors") {
        EXPECT_FALSE(t.contains(higher)) << c.what << ": " << higher << "\n" << t.dump();
      }
    EXPECT_FALSE(t.contains("Top Level")) << c.what;
    t.send(keys::kEnd);
    t.send(keys::kEnter);
    ASSERT_TRUE(t.wait_exit()) << c.what << "\n" << t.dump();
    EXPECT_EQ(t.exit_status(), 0);
    if (r) {
      const std::vector<Line> l = Collect(r, "menuexec", "session_end");
      ASSERT_GE(l.size(), 2u) << Events(l);
      EXPECT_EQ(l[1].event(), "login_accepted");
      EXPECT_EQ(l[1].get("how"), c.with_groups ? "groups" : "account");
      // A name that is no id is named by the account alone.
      EXPECT_EQ(l[1].get("id") == "<none>", c.form != NameForm::Id) << l[1].text;
      EXPECT_EQ(l[0].get("account"), acct.name);
    }
  }
}

// ---- Sessions in the runtime directory ----------------------------------------------------

const std::string kMenuctl = std::string(MENU_BIN_DIR) + "/menuctl/menuctl";

struct Ran {
  int rc = -1;
  std::string out, err;
};

// menuctl (or a command) as root, or as the account when given.
Ran Sh(const vt::TempDir& dir, const std::string& cmd, const std::string& as = "") {
  const std::string wrapped = as.empty() ? cmd : "setpriv --reuid=" + as + " --regid=$(id -g " + as + ") --init-groups " + cmd;
  const int st = std::system(("cd '" + dir.path + "' && " + wrapped + " >.out 2>.err").c_str());
  Ran r{WIFEXITED(st) ? WEXITSTATUS(st) : -1, dir.read(".out"), dir.read(".err")};
  return r;
}

// The entries of the runtime directory (as root sees it).
std::vector<std::string> Entries(const std::string& run) {
  std::vector<std::string> names;
  DIR* d = opendir(run.c_str());
  while (dirent* e = d ? readdir(d) : nullptr)
    if (e->d_name[0] == 's') names.push_back(e->d_name);
  if (d) closedir(d);
  return names;
}

TEST(Sessions, ListedWhileLoggedInAndLoggedOutByAnAdministratorNotByAnother) {
  if (!CanMakeAccounts()) GTEST_SKIP() << "needs root and useradd / groupadd";
  LogReceiver* r = LogReceiver::Get();
  if (!r) GTEST_SKIP() << LogReceiver::Why();
  const std::string n = std::to_string(getpid() % 100000);
  // The session runs as a menu user, which may make its entry but not list the directory.
  const std::string group = "madm" + n, admin = "madm" + n, other = "moth" + n, user = "musr" + n;
  ASSERT_TRUE(testkit::AccountCommand("useradd -M -U -s /bin/false " + admin)) << "the administrator account";
  ASSERT_TRUE(testkit::AccountCommand("useradd -M -N -s /bin/false " + other)) << "the other account";
  ASSERT_TRUE(testkit::AccountCommand("useradd -M -N -s /bin/false " + user)) << "the menu user";
  struct Gone {
    std::string a, b, c;
    ~Gone() {
      testkit::AccountCommand("userdel " + a);
      testkit::AccountCommand("userdel " + b);
      testkit::AccountCommand("userdel " + c);
      testkit::AccountCommand("groupdel " + a);
    }
  } gone{admin, other, user};
  const struct passwd* pw = getpwnam(user.c_str());
  ASSERT_NE(pw, nullptr);
  const uid_t user_uid = pw->pw_uid;
  const gid_t user_gid = pw->pw_gid;
  const struct group* gr = getgrnam(group.c_str());
  ASSERT_NE(gr, nullptr);
  vt::TempDir dir;
  chmod(dir.path.c_str(), 0755);
  const std::string run = dir.file("run");
  ASSERT_EQ(mkdir(run.c_str(), 0700), 0);
  ASSERT_EQ(chown(run.c_str(), 0, gr->gr_gid), 0);
  ASSERT_EQ(chmod(run.c_str(), 03773), 0);

  InitPageBuffer();
  dict::Write(dir.path, {{"abc", 10, "Jo Smith"}});
  dir.write("WAIT.SH", "#!/bin/sh\ntrap 'touch told; exit 3' HUP\nwhile :; do sleep 0.1; done\n", true);
  scene::WriteMenu(dir, "MAIN.MDF", {Item("Wait here", "WAIT.SH"), Item("Leave", "END")});
  chmod(dir.path.c_str(), 0777);  // the item's mark
  for (const char* f : {kUserDataFile, kUserIndexFile, "MAIN.MDF"}) chmod(dir.file(f).c_str(), 0644);
  r->Drain();
  vt::Spawn s = scene::Executor(dir, {"--run-dir", run, "MAIN"});
  s.env = {"SSH_CONNECTION=192.0.2.7 51234 192.0.2.1 22"};
  s.uid = static_cast<int>(user_uid);
  s.gid = static_cast<int>(user_gid);
  vt::Terminal t;
  ASSERT_TRUE(t.start(s)) << t.error();
  ASSERT_TRUE(t.wait_text(20, 6, "PLEASE ENTER YOUR USER IDENTIFICATION CODE")) << t.dump();
  const std::string pid = std::to_string(t.pid());
  const std::string list = kMenuctl + " sessions --run-dir " + run;
  // Listed at the log-in already, without a user; then with the user and the menu.
  Ran l = Sh(dir, list);
  ASSERT_EQ(l.rc, 0) << l.err;
  EXPECT_NE(l.out.find(pid + " "), std::string::npos) << l.out;
  t.send("abc\r");
  ASSERT_TRUE(t.wait_for([&] { return MenuShown(t, 1, "Wait here", 1); })) << t.dump(true);
  ASSERT_TRUE(t.wait_for([&] { return Sh(dir, list).out.find("MAIN.MDF") != std::string::npos; }));
  l = Sh(dir, list);
  const std::vector<std::string> entries = Entries(run);
  ASSERT_EQ(entries.size(), 1u);
  const std::string entry = run + "/" + entries[0];
  std::string tty;
  {
    std::istringstream rows(l.out);
    std::string head, row;
    std::getline(rows, head);
    std::getline(rows, row);
    std::istringstream f(row);
    std::string p, id, account, from;
    f >> p >> id >> account >> tty >> from;
    EXPECT_EQ(p + " " + id + " " + account + " " + from, pid + " ABC " + user + " 192.0.2.7") << l.out;
    EXPECT_EQ(tty.rfind("pts/", 0), 0u) << l.out;
  }
  // logout completes the sessions' pids, terminals and users, from the directory given.
  EXPECT_EQ(testkit::Completed(dir.path, "menuctl", {"logout", "--run-dir", run, ""}), pid + "\n" + tty + "\nABC\n");
  EXPECT_EQ(testkit::Completed(dir.path, "menuctl", {"logout", "pt", "--run-dir", run}, 1), tty + "\n");
  // The running item, with its pid, in the JSON document read back by Python's parser.
  t.send(keys::kEnter);
  const std::string json = kMenuctl + " sessions --json --run-dir " + run;
  ASSERT_TRUE(t.wait_for([&] { return Sh(dir, json).out.find("WAIT.SH") != std::string::npos; })) << Sh(dir, json).out;
  dir.write("doc.json", Sh(dir, json).out);
  Ran q = Sh(dir, "python3 -c \"import json; d = json.load(open('doc.json')); s = d['sessions'][0]; "
                  "print(len(d['sessions']), s['pid'], s['user'], s['account'], s['tty'], s['remote'], s['menu'], "
                  "s['item']['description'], s['item']['program'], s['item']['pid'] > 0, s['idle_seconds'] >= 0, "
                  "s['since'][:2])\"");
  EXPECT_EQ(q.out, "1 " + pid + " ABC " + user + " /dev/" + tty + " 192.0.2.7 MAIN.MDF Wait here WAIT.SH True True 20\n")
      << q.err;

  // Another account may not list, log out, remove or replace the entry; a forged entry for the
  // session's process is not listed, and a request of its own is refused.
  EXPECT_EQ(Sh(dir, list, other).rc, 1);
  Ran refused = Sh(dir, kMenuctl + " logout " + pid + " --run-dir " + run, other);
  EXPECT_EQ(refused.rc, 1);
  EXPECT_NE(refused.err.find("may"), std::string::npos) << refused.err;
  EXPECT_NE(Sh(dir, "rm -f " + entry, other).rc, 0);
  EXPECT_NE(Sh(dir, "sh -c 'echo session=1 > " + run + "/mine && mv -f " + run + "/mine " + entry + "'", other).rc, 0);
  EXPECT_NE(Sh(dir, "cat " + entry, other).rc, 0);
  std::string start;
  {
    std::ifstream in(entry);
    for (std::string line; std::getline(in, line);)
      if (line.rfind("start=", 0) == 0) start = line;
  }
  ASSERT_EQ(Sh(dir, "sh -c 'printf \"session=1\\npid=" + pid + "\\n" + start + "\\nuser=BOSS\\ntty=/dev/tty1\\n\" > " + run +
                        "/s.0123456789ab'", other).rc, 0);
  ASSERT_EQ(Sh(dir, "touch " + entry + ".logout", other).rc, 0);
  std::vector<Line> lines;
  const long long until = vt::now_ms() + 5000;
  while (vt::now_ms() < until && Events(Of(lines, "menuexec")).find("logout_refused") == std::string::npos) {
    for (const Line& x : r->Drain()) lines.push_back(x);
    usleep(50000);
  }
  ASSERT_NE(Events(Of(lines, "menuexec")).find("logout_refused"), std::string::npos) << Events(lines);
  for (const Line& x : Of(lines, "menuexec"))
    if (x.event() == "logout_refused") {
      EXPECT_EQ(x.get("by"), other);
    }
  EXPECT_FALSE(t.exited());
  l = Sh(dir, list);
  EXPECT_EQ(l.out.find("BOSS"), std::string::npos) << l.out;
  unlink((entry + ".logout").c_str());

  // The administrator, not root, ends it by its terminal: the program is told, the session ends
  // as on a hang-up, and both ends are logged.
  EXPECT_EQ(Sh(dir, list, admin).rc, 0);
  Ran out = Sh(dir, kMenuctl + " logout " + tty + " --run-dir " + run, admin);
  EXPECT_EQ(out.rc, 0) << out.err;
  EXPECT_EQ(out.out, "logged out " + pid + " (ABC on " + tty + ")\n");
  ASSERT_TRUE(t.wait_exit()) << t.dump();
  EXPECT_EQ(t.exit_status(), 129);
  EXPECT_EQ(dir.read("told").size(), 0u);
  EXPECT_EQ(access(dir.file("told").c_str(), F_OK), 0) << "the program got the hang-up";
  std::vector<Line> both;
  for (const long long end = vt::now_ms() + 5000; vt::now_ms() < end;) {
    for (const Line& x : r->Drain()) both.push_back(x);
    if (!Of(both, "menuctl").empty() && Events(Of(both, "menuexec")).find("session_end") != std::string::npos) break;
    usleep(20000);
  }
  const std::vector<Line> ctl = Of(both, "menuctl"), ex = Of(both, "menuexec");
  ASSERT_FALSE(ctl.empty());
  EXPECT_EQ(ctl.back().event(), "forced_logout");
  EXPECT_EQ(ctl.back().get("by"), admin);
  EXPECT_EQ(ctl.back().get("pid"), pid);
  EXPECT_EQ(ctl.back().get("user"), "ABC");
  EXPECT_EQ(ctl.back().facility, kAuthpriv);
  ASSERT_FALSE(ex.empty());
  EXPECT_EQ(ex.back().get("how"), "logout");
  EXPECT_EQ(ex.back().get("code"), "129");
  // The program's end is logged before the session's, with nothing between.
  EXPECT_NE(Events(ex).find("item_end session_end "), std::string::npos) << Events(ex);
  // The entry is gone; the forged one, its process dead, goes with the next listing by root.
  EXPECT_EQ(Entries(run), std::vector<std::string>{"s.0123456789ab"});
  l = Sh(dir, list);
  EXPECT_EQ(l.out.find('\n'), l.out.size() - 1) << "only the heading: " << l.out;
  EXPECT_TRUE(Entries(run).empty());
  EXPECT_EQ(Sh(dir, kMenuctl + " logout " + pid + " --run-dir " + run).rc, 1);
}

// What the session's own account can do against the administrator's view and log-out: a
// refused id is nowhere, entries for its other processes are not listed, escape bytes in its
// entry reach no terminal, and neither a planted request nor a full run directory stops a
// log-out, by an administrator (through the requests directory) or by root (its own hang-up).
TEST(Sessions, TheSessionsOwnAccountCannotMisleadOrDodgeTheAdministrator) {
  if (!CanMakeAccounts()) GTEST_SKIP() << "needs root and useradd / groupadd";
  LogReceiver* r = LogReceiver::Get();
  if (!r) GTEST_SKIP() << LogReceiver::Why();
  const std::string n = std::to_string(getpid() % 100000);
  const std::string admin = "mxad" + n, user = "mxus" + n;
  ASSERT_TRUE(testkit::AccountCommand("useradd -M -U -s /bin/false " + admin));
  ASSERT_TRUE(testkit::AccountCommand("useradd -M -N -s /bin/false " + user));
  struct Gone {
    std::string a, b;
    ~Gone() {
      testkit::AccountCommand("userdel " + a);
      testkit::AccountCommand("userdel " + b);
      testkit::AccountCommand("groupdel " + a);
    }
  } gone{admin, user};
  const struct passwd* pw = getpwnam(user.c_str());
  ASSERT_NE(pw, nullptr);
  const uid_t uid = pw->pw_uid;
  const gid_t gid = pw->pw_gid;
  const struct group* gr = getgrnam(admin.c_str());
  ASSERT_NE(gr, nullptr);
  const gid_t admins = gr->gr_gid;
  vt::TempDir dir;
  chmod(dir.path.c_str(), 0777);
  const std::string run = dir.file("run");
  ASSERT_EQ(mkdir(run.c_str(), 0700), 0);
  // A small file system of its own, to be filled.
  ASSERT_EQ(mount("tmpfs", run.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=256k,nr_inodes=64,mode=3773"), 0);
  struct Unmount {
    std::string p;
    ~Unmount() { umount2(p.c_str(), MNT_DETACH); }
  } unmount{run};
  ASSERT_EQ(chown(run.c_str(), 0, admins), 0);
  ASSERT_EQ(chmod(run.c_str(), 03773), 0);
  ASSERT_EQ(mkdir((run + "/requests").c_str(), 0771), 0);
  ASSERT_EQ(chown((run + "/requests").c_str(), 0, admins), 0);
  ASSERT_EQ(chmod((run + "/requests").c_str(), 0771), 0);
  InitPageBuffer();
  dict::Write(dir.path, {{"abc", 10, "Jo Smith"}});
  scene::WriteMenu(dir, "MAIN.MDF", {Item("Leave", "END")});
  for (const char* f : {kUserDataFile, kUserIndexFile, "MAIN.MDF"}) chmod(dir.file(f).c_str(), 0644);
  const std::string list = kMenuctl + " sessions --run-dir " + run;

  auto start = [&](vt::Terminal& t) {
    vt::Spawn sp = scene::Executor(dir, {"--run-dir", run, "MAIN"});
    sp.uid = static_cast<int>(uid);
    sp.gid = static_cast<int>(gid);
    return t.start(sp) && t.wait_text(20, 6, "PLEASE ENTER YOUR USER IDENTIFICATION CODE");
  };
  auto entry_text = [&]() {
    const std::vector<std::string> e = Entries(run);
    return e.size() == 1 ? dir.read("run/" + e[0]) : std::string("entries: ") + std::to_string(e.size());
  };

  // A refused id reaches neither the entry, nor the listing, nor any line of the log.
  r->Drain();
  vt::Terminal t;
  ASSERT_TRUE(start(t)) << t.dump();
  t.send("secret9\r");
  ASSERT_TRUE(t.wait_for([&] { return t.contains("* WARNING *"); })) << t.dump();
  usleep(1500 * 1000);  // a tick of the session: its entry rewritten if it would be
  t.send(" ");
  std::vector<Line> lines = r->Drain();
  const std::string pid = std::to_string(t.pid());
  struct Place {
    const char* what;
    std::string text;
  } places[] = {{"the entry", entry_text()}, {"menuctl sessions", Sh(dir, list).out},
                {"menuctl sessions --json", Sh(dir, kMenuctl + " sessions --json --run-dir " + run).out}};
  for (const Place& p : places) {
    EXPECT_NE(p.text.find(pid), p.what == std::string("the entry") ? std::string::npos : 0) << p.what;
    EXPECT_EQ(p.text.find("SECRET9"), std::string::npos) << p.what << "\n" << p.text;
    EXPECT_EQ(p.text.find("user="), std::string::npos) << p.what << "\n" << p.text;
  }
  for (const Line& l : lines) EXPECT_EQ(l.text.find("SECRET9"), std::string::npos) << l.text;
  t.send(std::string(keys::kCtrlHome) + "abc\r");
  ASSERT_TRUE(t.wait_for([&] { return entry_text().find("user=ABC") != std::string::npos; })) << t.dump();
  const std::string name = Entries(run)[0];
  std::string start_line;
  {
    std::istringstream in(entry_text());
    for (std::string l; std::getline(in, l);)
      if (l.rfind("start=", 0) == 0) start_line = l;
  }

  // Entries for its other processes, claiming the session's user and terminal: not listed.
  std::vector<pid_t> sleepers;
  for (int i = 0; i < 3; ++i) {
    const pid_t p = fork();
    if (p == 0) {
      if (setgid(gid) != 0 || setuid(uid) != 0) _exit(1);
      execl("/bin/sleep", "sleep", "60", static_cast<char*>(nullptr));
      _exit(1);
    }
    sleepers.push_back(p);
  }
  usleep(100 * 1000);
  for (size_t i = 0; i < sleepers.size(); ++i) {
    std::ifstream stat("/proc/" + std::to_string(sleepers[i]) + "/stat");
    std::string st;
    std::getline(stat, st);
    std::istringstream f(st.substr(st.rfind(')') + 2));
    std::string field;
    for (int k = 3; k <= 22; ++k) f >> field;
    ASSERT_EQ(Sh(dir, "sh -c 'printf \"session=1\\npid=" + std::to_string(sleepers[i]) + "\\nstart=" + field +
                          "\\nuser=ABC\\ntty=/dev/pts/0\\n\" > " + run + "/s.00000000000" + std::to_string(i) + "'",
                 user).rc, 0);
  }
  Ran l = Sh(dir, list);
  EXPECT_EQ(std::count(l.out.begin(), l.out.end(), '\n'), 2) << l.out;

  // Its own entry rewritten with escape bytes (OSC title, clear screen, 8-bit CSI, invalid UTF-8).
  ASSERT_EQ(Sh(dir, "sh -c 'printf \"session=1\\npid=" + pid + "\\n" + start_line +
                        "\\nuser=%%1B]0;owned%%07%%1B[2J\\ntty=/dev/%%9B2J\\nremote=%%C2%%9B1m%%FF\\n\" > " + run +
                        "/mine && mv -f " + run + "/mine " + run + "/" + name + "'",
               user).rc, 0);
  l = Sh(dir, list);
  EXPECT_NE(l.out.find(pid + " "), std::string::npos) << l.out;
  for (char c : l.out) EXPECT_TRUE(c == '\n' || (c >= 32 && c < 127)) << static_cast<int>(static_cast<unsigned char>(c));
  EXPECT_NE(l.out.find("\\x1B]0;owned\\x07\\x1B[2J"), std::string::npos) << l.out;

  // A planted request in the way, then the file system full: the administrator's request goes
  // to the requests directory.
  ASSERT_EQ(Sh(dir, "mkfifo " + run + "/" + name + ".logout", user).rc, 0);
  Sh(dir, "dd if=/dev/zero of=" + run + "/fill bs=4k");
  r->Drain();
  Ran out = Sh(dir, kMenuctl + " logout " + pid + " --run-dir " + run, admin);
  EXPECT_EQ(out.rc, 0) << out.err;
  EXPECT_EQ(out.out.rfind("logged out " + pid, 0), 0u) << out.out;
  ASSERT_TRUE(t.wait_exit()) << t.dump();
  EXPECT_EQ(t.exit_status(), 129);
  lines.clear();
  for (const long long end = vt::now_ms() + 3000; vt::now_ms() < end;) {
    for (const Line& x : r->Drain()) lines.push_back(x);
    if (Events(Of(lines, "menuexec")).find("session_end") != std::string::npos) break;
    usleep(20000);
  }
  ASSERT_FALSE(Of(lines, "menuexec").empty());
  EXPECT_EQ(Of(lines, "menuexec").back().get("how"), "logout");
  EXPECT_NE(Of(lines, "menuexec").back().get("duration_s"), "<none>");

  // Root, without the requests directory, the planted request still there: its own hang-up.
  unlink((run + "/fill").c_str());
  ASSERT_EQ(rmdir((run + "/requests").c_str()), 0);
  vt::Terminal t2;
  ASSERT_TRUE(start(t2)) << t2.dump();
  t2.send("abc\r");
  ASSERT_TRUE(t2.wait_for([&] { return Entries(run).size() == 5; })) << t2.dump();
  std::string second;
  for (const std::string& e : Entries(run))
    if (e != name + ".logout" && e.rfind("s.00000000000", 0) != 0) second = e;
  ASSERT_EQ(Sh(dir, "mkfifo " + run + "/" + second + ".logout", user).rc, 0);
  // Not one more file can be made: no request at all, the hang-up goes to the process.
  Sh(dir, "sh -c 'i=0; while touch " + run + "/f$i; do i=$((i+1)); done'");
  ASSERT_NE(Sh(dir, "touch " + run + "/one-more").rc, 0);
  out = Sh(dir, kMenuctl + " logout " + std::to_string(t2.pid()) + " --run-dir " + run);
  EXPECT_EQ(out.rc, 0) << out.err;
  ASSERT_TRUE(t2.wait_exit()) << t2.dump();
  EXPECT_EQ(t2.exit_status(), 129);
  for (pid_t p : sleepers) {
    kill(p, SIGKILL);
    waitpid(p, nullptr, 0);
  }

  // A run directory everyone may list is refused by name, by menuctl and by the session, which
  // logs why it runs unlisted.
  ASSERT_EQ(chmod(run.c_str(), 03777), 0);
  l = Sh(dir, list);
  EXPECT_EQ(l.rc, 1);
  EXPECT_EQ(l.err, "menuctl: " + run + " may be listed by every account (mode 3773 is right): not used\n");
  r->Drain();
  vt::Terminal t3;
  ASSERT_TRUE(start(t3)) << t3.dump();
  t3.send(keys::kEsc);
  ASSERT_TRUE(t3.wait_exit()) << t3.dump();
  lines = Collect(r, "menuexec", "session_end");
  ASSERT_NE(Events(lines).find("run_state_failed"), std::string::npos) << Events(lines);
  for (const Line& x : lines)
    if (x.event() == "run_state_failed") {
      EXPECT_EQ(x.get("dir"), run);
      EXPECT_EQ(x.get("reason"), "may be listed by every account (mode 3773 is right)");
    }
}

}  // namespace

// The recording of programs started from a menu and the idle timeout inside them, through the
// real executor and recorder in a pseudo-terminal: the file as asciicast v2 (parsed line by
// line), what asciinema makes of it, the audit lines that name it, a recorder that is killed, a
// disk that fills, and a program that waits for a key that never comes.
#include <dirent.h>
#include <pwd.h>
#include <grp.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

#include <fstream>
#include <mutex>
#include <thread>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "tests/common/kit.h"
#include "tests/common/privatedev.h"
#include "tests/e2e/login_scene.h"
#include "tests/e2e/menuexec_scene.h"

namespace {

using scene::Item;
namespace keys = vt::keys;
using json = nlohmann::json;

std::mutex received_lock;
std::vector<std::string> received;

// A log receiver of the test's own at /dev/log of its private /dev, read at once by a thread of
// its own: a sender (useradd too) blocks while the socket's queue is full. -1 without one.
int Receiver() {
  static int fd = [] {
    const int s = testkit::PrivateDev() ? testkit::BindLogSocket() : -1;
    if (s >= 0)
      std::thread([s] {
        char buf[4096];
        for (;;) {
          const ssize_t n = recv(s, buf, sizeof buf, 0);
          if (n <= 0) continue;
          std::lock_guard<std::mutex> hold(received_lock);
          received.emplace_back(buf, static_cast<size_t>(n));
        }
      }).detach();
    return s;
  }();
  return fd;
}

// The audit lines received since the last call, once the executor's last ones are in.
std::vector<std::string> AuditLines() {
  usleep(100000);
  std::lock_guard<std::mutex> hold(received_lock);
  std::vector<std::string> lines;
  lines.swap(received);
  return lines;
}

std::string Field(const std::string& line, const std::string& key) {
  const size_t at = line.find(" " + key + "=");
  if (at == std::string::npos) return "<none>";
  const size_t from = at + key.size() + 2;
  if (line[from] == '"') return line.substr(from + 1, line.find('"', from + 1) - from - 1);
  return line.substr(from, line.find_first_of(" \n", from) - from);
}

std::string EventLine(const std::vector<std::string>& lines, const std::string& event) {
  for (const std::string& l : lines)
    if (l.find("event=" + event + " ") != std::string::npos || l.find("event=" + event + "\n") != std::string::npos ||
        (l.size() >= event.size() + 6 && l.compare(l.size() - event.size() - 6, std::string::npos, "event=" + event) == 0))
      return l;
  return std::string();
}

std::vector<std::string> Casts(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (std::string(e->d_name).size() > 5 && std::string(e->d_name).find(".cast") != std::string::npos)
        names.push_back(e->d_name);
    closedir(d);
  }
  return names;
}

// A recording read back: the header and the events; every line must be JSON (all lines, or
// all but a last one cut short when cut is allowed).
struct Cast {
  json header;
  std::vector<json> events;
  std::string output, input;
};
Cast ReadCast(const std::string& path, bool cut_allowed = false) {
  Cast c;
  std::ifstream in(path, std::ios::binary);
  std::string line;
  std::vector<std::string> lines;
  while (std::getline(in, line)) lines.push_back(line);
  for (size_t i = 0; i < lines.size(); ++i) {
    json j = json::parse(lines[i], nullptr, false);
    if (j.is_discarded()) {
      EXPECT_TRUE(cut_allowed && i + 1 == lines.size()) << "line " << i + 1 << " is not JSON: " << lines[i];
      continue;
    }
    if (i == 0) {
      c.header = j;
      continue;
    }
    EXPECT_TRUE(j.is_array() && j.size() == 3 && j[0].is_number() && j[1].is_string() && j[2].is_string())
        << lines[i];
    c.events.push_back(j);
    if (j[1] == "o") c.output += j[2].get<std::string>();
    if (j[1] == "i") c.input += j[2].get<std::string>();
  }
  return c;
}

// menuctl with these arguments in a terminal of its own (as uid when given): its exit status
// and everything it wrote.
std::pair<int, std::string> Menuctl(std::vector<std::string> args, int uid = -1, const std::string& keys = "") {
  vt::Terminal t;
  vt::Spawn s;
  s.argv = {std::string(MENU_BIN_DIR) + "/menuctl/menuctl"};
  s.argv.insert(s.argv.end(), args.begin(), args.end());
  s.cols = 200;
  if (uid >= 0) {
    s.uid = uid;
    s.gid = uid;
  }
  if (!t.start(s)) return {-1, t.error()};
  if (!keys.empty()) {
    t.pump(300);
    t.send(keys);
  }
  if (!t.wait_exit(20000)) return {-2, t.output()};
  return {t.exit_status(), t.output()};
}

// The recorder: the executor's child that runs menurecord; 0 when there is none.
pid_t RecorderOf(pid_t executor) {
  pid_t recorder = 0;
  if (DIR* d = opendir("/proc")) {
    while (dirent* e = readdir(d)) {
      const int pid = atoi(e->d_name);
      if (pid <= 0) continue;
      std::ifstream stat("/proc/" + std::string(e->d_name) + "/stat");
      std::string line;
      std::getline(stat, line);
      const size_t close = line.rfind(')');
      if (line.find("(menurecord)") == std::string::npos || close == std::string::npos) continue;
      std::istringstream rest(line.substr(close + 2));
      std::string state;
      long parent = 0;
      rest >> state >> parent;
      if (parent == executor) recorder = pid;
    }
    closedir(d);
  }
  return recorder;
}

// The relay's terminal is opened by the menu account: while it lives, a devpts whose multiplexer
// every account may open, as on a host (the private /dev's is the machine's, which a container
// may keep to root).
struct OwnDevpts {
  bool ok = mount("devpts", "/dev/pts", "devpts", 0, "newinstance,ptmxmode=0666,mode=0620") == 0;
  ~OwnDevpts() {
    if (ok) umount2("/dev/pts", MNT_DETACH);
  }
};

class Recording : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_GE(Receiver(), 0) << testkit::PrivateDevWhy();
    AuditLines();
    scene::WriteMenu(dir_, "MAIN.MDF", {Item("Run it", "RUN.BAT"), Item("Leave", "END")});
    records_ = dir_.file("rec");
    ASSERT_EQ(mkdir(records_.c_str(), 0700), 0);
  }
  void TearDown() override {
    if (mounted_) umount2(records_.c_str(), MNT_DETACH);
  }

  // The executor in t, logged in and at the menu.
  void Start(vt::Terminal& t, std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {"--run-dir", "", "--record-dir", records_, "MAIN"};
    args.insert(args.begin(), extra.begin(), extra.end());
    ASSERT_TRUE(login_scene::StartLoggedIn(t, dir_, scene::Executor(dir_, args)));
    ASSERT_TRUE(t.wait_for([&] { return scene::MenuShown(t, 1, "Run it", 1); })) << t.dump();
  }
  // The first item, with what the terminal gets from now on kept apart.
  void Run(vt::Terminal& t) {
    t.clear_output();
    t.send(keys::kEnter);
  }
  // After the program: the menu drawn again, then its last item.
  void Leave(vt::Terminal& t) {
    ASSERT_TRUE(t.wait_for([&] {
      return t.output().find("Run it") != std::string::npos && scene::MenuShown(t, 1, "Run it", 1);
    })) << t.dump();
    t.send(keys::kDown);
    t.send(keys::kEnter);
    ASSERT_TRUE(t.wait_exit()) << t.dump();
  }
  // The one recording made.
  std::string OnlyCast() {
    const std::vector<std::string> names = Casts(records_);
    EXPECT_EQ(names.size(), 1u);
    return names.empty() ? std::string() : records_ + "/" + names[0];
  }

  vt::TempDir dir_;
  std::string records_;
  bool mounted_ = false;
};

TEST_F(Recording, OutputKeysAndResizeInOrderWithTheNameInTheAuditAndBadBytesAsValidJson) {
  dir_.write("RUN.BAT",
             "printf 'hello from the program\\n'\n"
             "printf 'bad \\377\\376 cut \\342\\202 nul \\000 esc \\033[1mbold\\033[0m \\342\\202\\254 quote \" back \\\\ del \\177\\n'\n"
             "IFS= read -r line\n"
             "printf 'you typed [%s]\\n' \"$line\"\n"
             "IFS= read -r line\n");
  vt::Terminal t;
  Start(t);
  Run(t);
  ASSERT_TRUE(t.wait_contains("hello from the program")) << t.dump();
  t.resize(100, 30);
  t.pump(300);
  t.send("typed words\r");
  ASSERT_TRUE(t.wait_contains("you typed [typed words]")) << t.dump();
  t.resize(80, 25);
  t.pump(300);
  t.send("\r");
  Leave(t);
  EXPECT_EQ(t.exit_status(), 0);

  const std::string path = OnlyCast();
  const Cast c = ReadCast(path);
  EXPECT_EQ(c.header["version"], 2);
  EXPECT_EQ(c.header["width"], 80);
  EXPECT_EQ(c.header["height"], 25);
  EXPECT_EQ(c.header["env"]["TERM"], "xterm-256color");
  EXPECT_EQ(c.header["title"], "MAIN.MDF: Run it");
  EXPECT_GT(c.header["timestamp"].get<long long>(), 1700000000LL);
  EXPECT_NE(c.output.find("hello from the program\r\n"), std::string::npos) << c.output;
  // Each byte that is not UTF-8 (a lone byte, a sequence cut short) is one U+FFFD; NUL, the
  // escape and DEL are kept as the characters they are, escaped in the file.
  EXPECT_NE(c.output.find("bad \xEF\xBF\xBD\xEF\xBF\xBD cut \xEF\xBF\xBD nul " + std::string(1, '\0') +
                          " esc \x1b[1mbold\x1b[0m \xE2\x82\xAC quote \" back \\ del \x7f"),
            std::string::npos)
      << json(c.output).dump();
  EXPECT_NE(c.output.find("you typed [typed words]"), std::string::npos);
  EXPECT_EQ(c.input, "typed words\r\r");
  double last = 0;
  std::vector<std::string> sizes;
  size_t typed_at = 0, answer_at = 0;
  for (size_t i = 0; i < c.events.size(); ++i) {
    const double at = c.events[i][0].get<double>();
    EXPECT_GE(at, last) << c.events[i].dump();
    last = at;
    if (c.events[i][1] == "r") sizes.push_back(c.events[i][2]);
    if (c.events[i][1] == "i" && typed_at == 0) typed_at = i;
    if (c.events[i][1] == "o" && c.events[i][2].get<std::string>().find("you typed") != std::string::npos) answer_at = i;
  }
  EXPECT_EQ(sizes, (std::vector<std::string>{"100x30", "80x25"}));
  EXPECT_GT(typed_at, 0u);
  EXPECT_GT(answer_at, typed_at);

  // The raw file escapes every control byte: no byte below 0x20 but the line ends.
  std::ifstream raw(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(raw)), std::istreambuf_iterator<char>());
  for (unsigned char b : bytes) EXPECT_TRUE(b >= 0x20 || b == '\n') << static_cast<int>(b);

  const std::vector<std::string> audit = AuditLines();
  const std::string name = path.substr(path.rfind('/') + 1);
  EXPECT_EQ(Field(EventLine(audit, "item_start"), "recording"), name);
  EXPECT_EQ(Field(EventLine(audit, "item_end"), "recording"), name);
  EXPECT_EQ(name.find("+" + std::string(getpwuid(geteuid())->pw_name) + "+MENU+"), 15u) << name;

  const auto listed = Menuctl({"recordings", "--dir", records_, "--json"});
  ASSERT_EQ(listed.first, 0) << listed.second;
  const json list = json::parse(listed.second.substr(listed.second.find('{')), nullptr, false);
  ASSERT_TRUE(list.is_object()) << listed.second;
  ASSERT_EQ(list["recordings"].size(), 1u);
  const json& r = list["recordings"][0];
  EXPECT_EQ(r["name"], name);
  EXPECT_EQ(r["user"], "MENU");
  EXPECT_EQ(r["menu"], "MAIN.MDF");
  EXPECT_EQ(r["item"], "Run it");
  EXPECT_EQ(r["size"].get<long long>(), static_cast<long long>(bytes.size()));
  EXPECT_NEAR(r["duration"].get<double>(), c.events.back()[0].get<double>(), 1e-6);

  // asciinema replays it as the user saw it.
  vt::Terminal player;
  vt::Spawn cat;
  cat.argv = {"/usr/bin/asciinema", "cat", path};
  if (access(cat.argv[0].c_str(), X_OK) == 0) {
    ASSERT_TRUE(player.start(cat));
    ASSERT_TRUE(player.wait_exit());
    EXPECT_EQ(player.exit_status(), 0);
    EXPECT_NE(player.output().find("you typed [typed words]"), std::string::npos) << player.output();
    EXPECT_NE(player.output().find("\x1b[1mbold"), std::string::npos);
  }
}

TEST_F(Recording, WithoutRecordingOrIdleLimitTheProgramHasTheUsersTerminal) {
  dir_.write("RUN.BAT", "tty > TTY.TXT\n");
  vt::Terminal t;
  ASSERT_TRUE(login_scene::StartLoggedIn(t, dir_, scene::Executor(dir_, {"--run-dir", "", "MAIN"})));
  ASSERT_TRUE(t.wait_for([&] { return scene::MenuShown(t, 1, "Run it", 1); })) << t.dump();
  Run(t);
  Leave(t);
  const std::string tty = dir_.read("TTY.TXT");
  EXPECT_EQ(tty.compare(0, 9, "/dev/pts/"), 0) << tty;
  EXPECT_TRUE(Casts(records_).empty());
  // Recorded, the program has a terminal of its own.
  vt::Terminal r;
  Start(r);
  Run(r);
  Leave(r);
  EXPECT_NE(dir_.read("TTY.TXT"), tty);
}

// The user's terminal takes output slowly (a slow link) while the program floods it: a key still
// reaches the program, and everything it wrote is shown and recorded.
TEST_F(Recording, AKeyReachesAProgramWhoseOutputTheTerminalIsSlowToTake) {
  dir_.write("RUN.BAT", "trap 'echo stopped > STOP.TXT; exit 0' INT\nyes flooding the terminal\n");
  vt::Terminal t;
  Start(t);
  t.set_drain_rate(20000);
  Run(t);
  // The output never settles: looked for as it comes, not once it is still.
  auto within = [&](const std::function<bool()>& met, int ms) {
    for (int waited = 0; !met() && waited < ms; waited += 20) t.pump(20);
    return met();
  };
  ASSERT_TRUE(within([&] { return t.output().find("flooding the terminal") != std::string::npos; }, 5000));
  t.send("\x03");
  EXPECT_TRUE(within([&] { return access(dir_.file("STOP.TXT").c_str(), F_OK) == 0; }, 3000))
      << "the key waited for the terminal to take the output";
  t.set_drain_rate(0);
  Leave(t);
  EXPECT_EQ(t.exit_status(), 0);
  const Cast c = ReadCast(OnlyCast());
  EXPECT_EQ(c.input, "\x03");
  EXPECT_NE(c.output.find("flooding the terminal\r\n"), std::string::npos);
}

TEST_F(Recording, TheRecorderKilledEndsTheProgramWithTheErrorBoxAndTheReasonLogged) {
  dir_.write("RUN.BAT", "printf 'waiting\\n'\nwhile :; do IFS= read -r line || exit; echo \"got $line\"; done\n");
  vt::Terminal t;
  Start(t);
  Run(t);
  ASSERT_TRUE(t.wait_contains("waiting")) << t.dump();
  t.send("before\r");
  ASSERT_TRUE(t.wait_contains("got before"));
  const pid_t recorder = RecorderOf(t.pid());
  ASSERT_GT(recorder, 0);
  ASSERT_EQ(kill(recorder, SIGKILL), 0);
  ASSERT_TRUE(t.wait_contains("*** DOS ERROR ***")) << t.dump();
  EXPECT_TRUE(t.wait_contains("29"));
  const std::vector<std::string> audit = AuditLines();
  EXPECT_EQ(Field(EventLine(audit, "recording_failed"), "reason"), "recorder_ended");
  EXPECT_NE(EventLine(audit, "item_end"), "");
  t.send(keys::kEnter);
  Leave(t);
  // What was recorded before stays, and is valid.
  const Cast c = ReadCast(OnlyCast());
  EXPECT_NE(c.output.find("got before"), std::string::npos);
}

TEST_F(Recording, AFullDiskEndsTheProgramAndKeepsWhatWasWrittenBefore) {
  if (geteuid() != 0) GTEST_SKIP() << "a small tmpfs needs root";
  ASSERT_EQ(mount("tmpfs", records_.c_str(), "tmpfs", 0, "size=64k,mode=0700"), 0) << strerror(errno);
  mounted_ = true;
  dir_.write("RUN.BAT",
             "printf 'first part\\n'\nIFS= read -r line\n"
             "i=0; while [ $i -lt 4000 ]; do echo \"line $i of a long listing that fills the disk\"; i=$((i+1)); done\n"
             "IFS= read -r line\n");
  vt::Terminal t;
  Start(t);
  Run(t);
  ASSERT_TRUE(t.wait_contains("first part")) << t.dump();
  t.send("go\r");
  ASSERT_TRUE(t.wait_contains("*** DOS ERROR ***", 20000)) << t.dump();
  const std::vector<std::string> audit = AuditLines();
  EXPECT_EQ(Field(EventLine(audit, "recording_failed"), "reason"), "disk_full");
  t.send(keys::kEnter);
  Leave(t);
  const Cast c = ReadCast(OnlyCast(), true);
  EXPECT_NE(c.output.find("first part"), std::string::npos);
  EXPECT_EQ(c.input.substr(0, 3), "go\r");
  // The listing's lines that made it are whole and in order.
  EXPECT_NE(c.output.find("line 0 of a long"), std::string::npos);
}

TEST_F(Recording, TheRecordingCannotBeginSoTheProgramNeverStarts) {
  dir_.write("RUN.BAT", "touch STARTED\n");
  ASSERT_EQ(rmdir(records_.c_str()), 0);
  vt::Terminal t;
  Start(t);
  Run(t);
  ASSERT_TRUE(t.wait_contains("*** DOS ERROR ***")) << t.dump();
  EXPECT_EQ(Field(EventLine(AuditLines(), "recording_failed"), "reason"), "no_folder");
  t.send(keys::kEnter);
  Leave(t);
  EXPECT_NE(access(dir_.file("STARTED").c_str(), F_OK), 0);
}

// As the package installs it: the recorder set-user-id to a system account of its own, beside
// menuexec in PREFIX/libexec/menushell, and the folder /var/log/menushell/recordings (a tmpfs
// over /var/log in the test's private mount namespace) that account's, mode 2750 in root's
// group. A menu account records through it, and while its program runs, that account can
// neither read, change, truncate, rename nor remove the recording, nor signal or trace the
// recorder. (Run as the session's account, as with --record-dir, the same kill ends the
// recording: TheRecorderKilledEndsTheProgram... above.)
TEST(InstalledRecorder, TheMenuAccountCannotTouchTheRecordingNorStopTheRecorder) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root: accounts, a set-user-id program, a mount";
  ASSERT_GE(Receiver(), 0) << testkit::PrivateDevWhy();
  const std::string sys = "mrs" + std::to_string(getpid()), user = "mru" + std::to_string(getpid());
  ASSERT_TRUE(testkit::AccountCommand("useradd --system --user-group -M -s /usr/sbin/nologin " + sys));
  ASSERT_TRUE(testkit::AccountCommand("useradd --user-group -M -s /bin/sh " + user));
  struct Cleanup {
    std::string sys, user;
    ~Cleanup() {
      umount2("/var/log", MNT_DETACH);
      testkit::AccountCommand("userdel " + user);
      testkit::AccountCommand("userdel " + sys);
    }
  } cleanup{sys, user};
  const passwd* s = getpwnam(sys.c_str());
  ASSERT_NE(s, nullptr);
  const uid_t sys_uid = s->pw_uid;
  const passwd* u = getpwnam(user.c_str());
  ASSERT_NE(u, nullptr);
  const uid_t uid = u->pw_uid;
  const gid_t gid = u->pw_gid;

  ASSERT_EQ(mount("tmpfs", "/var/log", "tmpfs", 0, "mode=0755"), 0) << strerror(errno);
  OwnDevpts pts;
  ASSERT_TRUE(pts.ok) << strerror(errno);
  const std::string folder = "/var/log/menushell/recordings";
  ASSERT_EQ(mkdir("/var/log/menushell", 0755), 0);
  ASSERT_EQ(mkdir(folder.c_str(), 0750), 0);
  ASSERT_EQ(chown(folder.c_str(), sys_uid, 0), 0);
  ASSERT_EQ(chmod(folder.c_str(), 02750), 0);

  vt::TempDir tree;
  ASSERT_EQ(chmod(tree.path.c_str(), 0755), 0);
  const std::string bin = tree.file("bin"), libexec = tree.file("libexec");
  for (const std::string& d : {bin, libexec, libexec + "/menushell"}) ASSERT_EQ(mkdir(d.c_str(), 0755), 0);
  const std::string built = std::string(MENU_BIN_DIR) + "/menuexec/";
  ASSERT_EQ(system(("cp " + built + "menuexec " + built + "menunoshell " + bin + " && cp " + built + "menurecord " +
                    libexec + "/menushell/").c_str()),
            0);
  const std::string recorder_file = libexec + "/menushell/menurecord";
  ASSERT_EQ(chown(recorder_file.c_str(), sys_uid, 0), 0);
  ASSERT_EQ(chmod(recorder_file.c_str(), 04755), 0);

  vt::TempDir dir;
  scene::WriteMenu(dir, "MAIN.MDF", {Item("Run it", "RUN.BAT"), Item("Leave", "END")});
  dir.write("RUN.BAT", "printf 'secret output\\n'\nIFS= read -r line\necho \"got $line\"\n");
  login_scene::WriteMenuUser(dir);
  ASSERT_EQ(system(("chmod 755 " + dir.path + " && chmod a+r " + dir.path + "/*").c_str()), 0);

  vt::Terminal t;
  vt::Spawn spawn;
  spawn.argv = {bin + "/menuexec", "--run-dir", "", "--record", "MAIN"};
  spawn.cwd = dir.path;
  spawn.uid = static_cast<int>(uid);
  spawn.gid = static_cast<int>(gid);
  ASSERT_TRUE(t.start(spawn));
  ASSERT_TRUE(login_scene::LogInMenuUser(t));
  ASSERT_TRUE(t.wait_for([&] { return scene::MenuShown(t, 1, "Run it", 1); })) << t.dump();
  t.send(keys::kEnter);
  ASSERT_TRUE(t.wait_contains("secret output")) << t.dump();

  const pid_t recorder = RecorderOf(t.pid());
  ASSERT_GT(recorder, 0);
  std::ifstream status("/proc/" + std::to_string(recorder) + "/status");
  std::string line, uids;
  while (std::getline(status, line))
    if (line.compare(0, 4, "Uid:") == 0) uids = line;
  const std::string id = std::to_string(sys_uid);
  EXPECT_EQ(uids, "Uid:\t" + id + "\t" + id + "\t" + id + "\t" + id) << "real, effective, saved, file system";
  const std::vector<std::string> names = Casts(folder);
  ASSERT_EQ(names.size(), 1u);
  const std::string cast = folder + "/" + names[0];
  struct stat st;
  ASSERT_EQ(stat(cast.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, sys_uid);
  EXPECT_EQ(st.st_gid, 0u);
  EXPECT_EQ(st.st_mode & 07777, 0640u);

  // Each attempt as the menu account, in a child; the bits of those that worked come back.
  const pid_t child = fork();
  if (child == 0) {
    if (setgroups(0, nullptr) != 0 || setresgid(gid, gid, gid) != 0 || setresuid(uid, uid, uid) != 0) _exit(255);
    int worked = 0;
    if (open(cast.c_str(), O_RDONLY) >= 0) worked |= 1;
    if (open(cast.c_str(), O_WRONLY | O_APPEND) >= 0) worked |= 2;
    if (truncate(cast.c_str(), 0) == 0) worked |= 4;
    if (rename(cast.c_str(), (cast + ".x").c_str()) == 0) worked |= 8;
    if (unlink(cast.c_str()) == 0) worked |= 16;
    if (kill(recorder, SIGKILL) == 0 || kill(recorder, SIGSTOP) == 0) worked |= 32;
    if (ptrace(PTRACE_ATTACH, recorder, nullptr, nullptr) == 0) worked |= 64;
    _exit(worked);
  }
  int wstatus = 0;
  ASSERT_EQ(waitpid(child, &wstatus, 0), child);
  ASSERT_TRUE(WIFEXITED(wstatus));
  EXPECT_EQ(WEXITSTATUS(wstatus), 0) << "1 read, 2 write, 4 truncate, 8 rename, 16 remove, 32 signal, 64 trace";

  t.send("after\r");
  ASSERT_TRUE(t.wait_for([&] { return scene::MenuShown(t, 1, "Run it", 1) && t.output().find("got after") != std::string::npos; }))
      << t.dump();
  t.send(keys::kDown);
  t.send(keys::kEnter);
  ASSERT_TRUE(t.wait_exit());
  const Cast c = ReadCast(cast);
  EXPECT_NE(c.output.find("secret output"), std::string::npos);
  EXPECT_EQ(c.input, "after\r");
  EXPECT_EQ(names[0].find("+" + user + "+MENU+"), 15u) << names[0];
}

// A program inside the recording that opens the user's own terminal by its name (SSH_TTY gives
// it, and the account owns the device) would show and read past the relay: while a program is
// relayed the terminal takes no new open. Run as an ordinary account (root may open it all the
// same); the terminal is made that account's, as a log-in makes it.
TEST(RelayedTerminal, TheProgramCannotOpenTheUsersTerminalNorHasItOpen) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root: the test's terminal given to another account";
  ASSERT_GE(Receiver(), 0) << testkit::PrivateDevWhy();
  const passwd* nobody = getpwnam("nobody");
  ASSERT_NE(nobody, nullptr);
  vt::TempDir dir;
  ASSERT_EQ(chmod(dir.path.c_str(), 0777), 0);
  scene::WriteMenu(dir, "MAIN.MDF", {Item("Run it", "RUN.BAT"), Item("Leave", "END")});
  dir.write("RUN.BAT",
            "real=$(cat REAL.TXT)\n"
            "{ printf 'PAST THE RELAY' > \"$real\"; } 2>/dev/null; echo \"write $?\" > RC.TXT\n"
            "{ true < \"$real\"; } 2>/dev/null; echo \"read $?\" >> RC.TXT\n"
            "for f in /proc/$$/fd/*; do readlink \"$f\"; done > FDS.TXT\n"
            "printf 'inside\\n'; IFS= read -r line\n");
  login_scene::WriteMenuUser(dir);
  ASSERT_EQ(system(("chmod a+r " + dir.path + "/*").c_str()), 0);
  const std::string records = dir.file("rec");
  ASSERT_EQ(mkdir(records.c_str(), 0700), 0);
  ASSERT_EQ(chmod(records.c_str(), 0777), 0);
  OwnDevpts pts;
  ASSERT_TRUE(pts.ok) << strerror(errno);
  vt::Terminal t;
  vt::Spawn s = scene::Executor(dir, {"--run-dir", "", "--record-dir", records, "MAIN"});
  s.uid = static_cast<int>(nobody->pw_uid);
  s.gid = static_cast<int>(nobody->pw_gid);
  ASSERT_TRUE(t.start(s));
  ASSERT_TRUE(t.wait_text(20, 6, "PLEASE ENTER YOUR USER IDENTIFICATION CODE")) << t.dump();
  char real[256] = {0};
  ASSERT_GT(readlink(("/proc/" + std::to_string(t.pid()) + "/fd/0").c_str(), real, sizeof real - 1), 0);
  ASSERT_EQ(chown(real, nobody->pw_uid, static_cast<gid_t>(-1)), 0);
  ASSERT_EQ(chmod(real, 0620), 0);
  dir.write("REAL.TXT", real);
  t.send("menu\r");
  ASSERT_TRUE(t.wait_for([&] { return scene::MenuShown(t, 1, "Run it", 1); })) << t.dump();
  t.send(keys::kEnter);
  ASSERT_TRUE(t.wait_contains("inside")) << t.dump() << dir.read("RC.TXT") << dir.read("FDS.TXT");
  EXPECT_EQ(dir.read("RC.TXT"), "write 2\nread 2\n");
  EXPECT_FALSE(t.contains("PAST THE RELAY"));
  EXPECT_EQ(dir.read("FDS.TXT").find(real), std::string::npos) << real << "\n" << dir.read("FDS.TXT");
  t.send("\r");
  ASSERT_TRUE(t.wait_for([&] { return scene::MenuShown(t, 1, "Run it", 1) && t.output().find("inside") != std::string::npos; }));
  // After the program the terminal opens again as usual.
  const pid_t child = fork();
  if (child == 0) {
    setgroups(0, nullptr);
    setresgid(nobody->pw_gid, nobody->pw_gid, nobody->pw_gid);
    setresuid(nobody->pw_uid, nobody->pw_uid, nobody->pw_uid);
    const int fd = open(real, O_WRONLY | O_NOCTTY);
    _exit(fd >= 0 ? 0 : 1);
  }
  int st = 0;
  ASSERT_EQ(waitpid(child, &st, 0), child);
  EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
}

// Recordings written here by hand: listed newest first and filtered; a damaged one reported with
// its line; played back until q; refused to an account outside the folder's group.
TEST(MenuctlRecordings, ListFilterCatPlayAndRefuse) {
  vt::TempDir dir;
  const std::string head = "{\"version\": 2, \"width\": 80, \"height\": 25, \"timestamp\": 1, \"title\": \"MAIN.MDF: Edit\"}\n";
  dir.write("20260101-100000+alice+CLERK+01.cast", head + "[0.5, \"o\", \"old one\\r\\n\"]\n");
  dir.write("20260301-100000+bob+SUPER+02.cast",
            head + "[0.1, \"o\", \"first \"]\n[0.2, \"i\", \"k\"]\n[2.5, \"o\", \"second\"]\n[9.0, \"o\", \"never shown\"]\n");
  dir.write("20260401-100000+alice+CLERK+03.cast", head + "[0.1, \"o\", \"fine\"]\n[0.2, \"o\", broken\n");
  dir.write("not-a-recording.cast", head);

  auto names = [](const std::string& out) {
    std::vector<std::string> n;
    const json j = json::parse(out.substr(out.find('{')), nullptr, false);
    if (!j.is_object()) return n;
    for (const json& r : j["recordings"]) n.push_back(r["name"]);
    return n;
  };
  auto all = Menuctl({"recordings", "--dir", dir.path, "--json"});
  EXPECT_EQ(all.first, 0) << all.second;
  EXPECT_EQ(names(all.second), (std::vector<std::string>{"20260401-100000+alice+CLERK+03.cast",
                                                         "20260301-100000+bob+SUPER+02.cast",
                                                         "20260101-100000+alice+CLERK+01.cast"}));
  EXPECT_EQ(names(Menuctl({"recordings", "--dir", dir.path, "--json", "--user", "clerk", "--since", "2026-02-01"}).second),
            (std::vector<std::string>{"20260401-100000+alice+CLERK+03.cast"}));
  EXPECT_EQ(names(Menuctl({"recordings", "--dir", dir.path, "--json", "--account", "bob"}).second),
            (std::vector<std::string>{"20260301-100000+bob+SUPER+02.cast"}));
  EXPECT_EQ(Menuctl({"recordings", "--dir", dir.path, "--since", "March"}).first, 2);

  auto cat = Menuctl({"recordings", "cat", "20260401-100000+alice+CLERK+03.cast", "--dir", dir.path});
  EXPECT_EQ(cat.first, 1);
  EXPECT_NE(cat.second.find("fine"), std::string::npos);
  EXPECT_NE(cat.second.find("line 3 is not an asciicast event"), std::string::npos) << cat.second;
  EXPECT_EQ(Menuctl({"recordings", "cat", "../etc/passwd", "--dir", dir.path}).first, 2);

  // Played ten times as fast, whole; then at its own pace, q before the last piece.
  auto play = Menuctl({"recordings", "play", "20260301-100000+bob+SUPER+02.cast", "--speed", "10", "--dir", dir.path},
                      -1, "");
  EXPECT_EQ(play.first, 0);
  EXPECT_NE(play.second.find("second"), std::string::npos);
  EXPECT_NE(play.second.find("Space: pause  q: quit"), std::string::npos);
  {
    vt::Terminal t;
    vt::Spawn s;
    s.argv = {std::string(MENU_BIN_DIR) + "/menuctl/menuctl", "recordings", "play",
              "20260301-100000+bob+SUPER+02.cast", "--dir", dir.path};
    ASSERT_TRUE(t.start(s));
    ASSERT_TRUE(t.wait_contains("second", 10000)) << t.dump();
    t.send("q");
    ASSERT_TRUE(t.wait_exit(3000)) << "q did not end the replay";
    EXPECT_EQ(t.output().find("never shown"), std::string::npos);
  }

  if (geteuid() == 0) {
    const passwd* nobody = getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    ASSERT_EQ(chmod(dir.path.c_str(), 0755), 0);
    auto refused = Menuctl({"recordings", "--dir", dir.path}, static_cast<int>(nobody->pw_uid));
    EXPECT_EQ(refused.first, 1);
    EXPECT_NE(refused.second.find("only root and the group root may see the recordings"), std::string::npos)
        << refused.second;
  }
}

// record_keep_days as the recorder takes it in a build (--keep-days): at its start, the
// recordings last changed longer ago go, the others and files of other names stay.
TEST(RecorderRetention, OlderRecordingsGoAtTheStart) {
  vt::TempDir dir;
  const std::string old_one = "20260101-100000+a+B+01.cast", young = "20260102-100000+a+B+02.cast";
  for (const std::string& n : {old_one, young, std::string("notes.txt")}) dir.write(n, "{}\n");
  const time_t now = time(nullptr);
  for (const auto& [n, age] : {std::pair<std::string, int>{old_one, 3}, {young, 1}, {"notes.txt", 30}}) {
    struct timespec t[2] = {{now - age * 86400 - 60, 0}, {now - age * 86400 - 60, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, dir.file(n).c_str(), t, 0), 0);
  }
  const std::string made = "20270105-011620+a+B+03.cast";
  const std::string cmd = std::string(MENU_BIN_DIR) + "/menuexec/menurecord --dir " + dir.path +
                          " --keep-days 2 " + made + " 80 25 xterm t </dev/null >" + dir.file("said");
  ASSERT_EQ(system(cmd.c_str()), 0);
  EXPECT_EQ(dir.read("said"), "ok\n");
  EXPECT_NE(access(dir.file(old_one).c_str(), F_OK), 0);
  EXPECT_EQ(access(dir.file(young).c_str(), F_OK), 0);
  EXPECT_EQ(access(dir.file("notes.txt").c_str(), F_OK), 0);
  EXPECT_TRUE(ReadCast(dir.file(made)).header.is_object());
}

TEST(IdleTimeout, CountsInsideAProgramWaitingForInputAndEndsTheSessionWithFive) {
  ASSERT_GE(Receiver(), 0) << testkit::PrivateDevWhy();
  vt::TempDir dir;
  scene::WriteMenu(dir, "MAIN.MDF", {Item("Cat", "CAT.BAT"), Item("Leave", "END")});
  dir.write("CAT.BAT", "trap 'echo hung up > HUP.TXT; exit 1' HUP\ncat\n");
  AuditLines();
  vt::Terminal t;
  // 0.03 minutes: 1.8 seconds.
  ASSERT_TRUE(login_scene::StartLoggedIn(
      t, dir, scene::Executor(dir, {"--run-dir", "", "--idle-timeout", "0.03", "MAIN"})));
  ASSERT_TRUE(t.wait_for([&] { return scene::MenuShown(t, 1, "Cat", 1); })) << t.dump();
  t.send(keys::kEnter);
  // A key typed into the program is activity: the session outlives the limit while keys come.
  for (int i = 0; i < 4; ++i) {
    t.send("x\r");
    t.pump(700);
    ASSERT_FALSE(t.exited()) << "ended while keys came, after " << i << " keys";
  }
  ASSERT_TRUE(t.wait_exit(10000));
  EXPECT_EQ(t.exit_status(), 5);
  const std::vector<std::string> audit = AuditLines();
  const std::string idle = EventLine(audit, "idle_timeout");
  EXPECT_EQ(Field(idle, "in"), "item") << idle;
  EXPECT_EQ(Field(EventLine(audit, "session_end"), "code"), "5");
  // In the order they happened: the item's end, then the idle end, then the session's.
  const auto at = [&](const std::string& e) { return std::find(audit.begin(), audit.end(), EventLine(audit, e)) - audit.begin(); };
  EXPECT_LT(at("item_end"), at("idle_timeout"));
  EXPECT_LT(at("idle_timeout"), at("session_end"));
  EXPECT_NE(dir.read("HUP.TXT").find("hung up"), std::string::npos);
}

}  // namespace

// Log-ins through menushell as the login shell of real accounts: each group's section gives its
// directory, first menu and kind of log-in; the session gets the wrapper's environment and not
// the client's; a faulty configuration refuses the log-in on the terminal and in the audit log.
// It needs root: the test runs in a private mount namespace where /etc is a copy (the
// configuration and the accounts it makes never reach the machine's own /etc) and /dev holds a
// log socket of its own. Without root the tests are skipped.
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <sys/wait.h>
#include <fstream>
#include <mutex>
#include <thread>
#include <set>
#include <sstream>

#include "tests/e2e/login_scene.h"
#include "tests/e2e/menuexec_scene.h"

namespace {

namespace keys = vt::keys;

bool Run(const std::string& cmd) { return std::system((cmd + " >/dev/null 2>&1").c_str()) == 0; }

// The private /etc and /dev, and the log socket's lines; set up once for the whole program.
class PrivateSystem {
 public:
  static PrivateSystem* Get() {
    static PrivateSystem* p = new PrivateSystem();
    return p->log_ >= 0 ? p : nullptr;
  }
  static std::string Why() { Get(); return why_; }

  // The lines received since the last call (their text after "PROGRAM[PID]: ", with the PRI).
  // Waits a little for lines the programs sent as they ended.
  std::vector<std::string> Drain(int wait_ms = 300) {
    usleep(wait_ms * 1000);
    std::lock_guard<std::mutex> lock(mu_);
    std::vector<std::string> lines;
    lines.swap(received_);
    return lines;
  }

 private:
  PrivateSystem() {
    if (geteuid() != 0) { why_ = "needs root"; return; }
    if (!Run("command -v useradd && command -v groupadd")) { why_ = "needs useradd"; return; }
    if (unshare(CLONE_NEWNS) != 0) { why_ = "no mount namespace"; return; }
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) { why_ = "private /"; return; }
    char tmpl[] = "/tmp/menushell-ns-XXXXXX";
    if (!mkdtemp(tmpl)) { why_ = "mkdtemp"; return; }
    const std::string top = tmpl;
    top_ = top;
    // The copy of /etc holds the account files: removed at the end.
    std::atexit([] {
      umount2("/etc", MNT_DETACH);
      umount2("/dev", MNT_DETACH);
      umount2((top_ + "/dev").c_str(), MNT_DETACH);
      // Never rm -r through the place where the machine's /dev was bound.
      Run("rm -rf " + top_ + "/etc");
      rmdir((top_ + "/dev").c_str());
      rmdir(top_.c_str());
    });
    mkdir((top + "/dev").c_str(), 0755);
    // A copy, not an overlay: tests beside this one change the machine's account files, which
    // an overlay's lower layer must not see changed under it.
    if (!Run("cp -a /etc " + top + "/etc") ||
        mount((top + "/etc").c_str(), "/etc", nullptr, MS_BIND, nullptr) != 0) { why_ = "no copy of /etc"; return; }
    // /dev: a tmpfs with each original entry bound in, but a log socket of this test's own.
    const std::string old = top + "/dev";
    if (mount("/dev", old.c_str(), nullptr, MS_BIND | MS_REC, nullptr) != 0 ||
        mount("tmpfs", "/dev", "tmpfs", 0, "mode=755") != 0) { why_ = "no private /dev"; return; }
    DIR* d = opendir(old.c_str());
    if (!d) { why_ = "opendir /dev"; return; }
    while (dirent* e = readdir(d)) {
      const std::string name = e->d_name, from = old + "/" + name, to = "/dev/" + name;
      if (name == "." || name == ".." || name == "log") continue;
      struct stat st;
      if (name == "ptmx" || lstat(from.c_str(), &st) != 0) {
        if (name == "ptmx" && symlink("pts/ptmx", "/dev/ptmx") != 0) why_ = "ptmx";
        continue;
      }
      if (S_ISLNK(st.st_mode)) {
        char target[4096];
        const ssize_t n = readlink(from.c_str(), target, sizeof target - 1);
        if (n > 0 && symlink(std::string(target, static_cast<size_t>(n)).c_str(), to.c_str()) != 0) continue;
        continue;
      }
      if (S_ISDIR(st.st_mode) ? mkdir(to.c_str(), 0755) != 0 : creat(to.c_str(), 0644) < 0) continue;
      mount(from.c_str(), to.c_str(), nullptr, MS_BIND | MS_REC, nullptr);
    }
    closedir(d);
    const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::snprintf(a.sun_path, sizeof a.sun_path, "/dev/log");
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) { why_ = "bind /dev/log"; return; }
    chmod("/dev/log", 0666);
    log_ = fd;
    // Read at once, whoever logs: a sender blocks while the socket's queue is full (useradd too).
    std::thread([this] {
      char buf[4096];
      for (;;) {
        const ssize_t n = recv(log_, buf, sizeof buf, 0);
        if (n <= 0) continue;
        std::lock_guard<std::mutex> lock(mu_);
        received_.emplace_back(buf, static_cast<size_t>(n));
      }
    }).detach();
  }
  int log_ = -1;
  std::mutex mu_;
  std::vector<std::string> received_;
  static inline std::string why_, top_;
};

// An account and a group under names unique to this run; the account is in the group.
struct Account {
  std::string name, group;
  uid_t uid = 0;
  gid_t gid = 0;
  bool ok = false;
  explicit Account(const std::string& tag) {
    const std::string n = std::to_string(getpid() % 100000);
    name = "ms" + tag + n;
    group = "msg" + tag + n;
    ok = Run("groupadd " + group) && Run("useradd -M -N -s /bin/false -G " + group + " " + name);
    const passwd* pw = getpwnam(name.c_str());
    ok = ok && pw;
    if (pw) {
      uid = pw->pw_uid;
      gid = pw->pw_gid;
    }
  }
  ~Account() {
    Run("userdel " + name);
    Run("groupdel " + group);
  }
};

void WriteConfig(const std::string& text) {
  std::ofstream("/etc/menushell.conf") << text;
}

vt::Spawn Shell(const Account& a) {
  vt::Spawn s;
  s.argv = {std::string(MENU_BIN_DIR) + "/menuexec/menushell"};
  s.uid = static_cast<int>(a.uid);
  s.gid = static_cast<int>(a.gid);
  s.cwd = "/";
  // What a careless AcceptEnv lets a client send.
  s.env = {"MENU_TMOUT=0.02", "MENU_ESCDELAY=2000", "BASH_ENV=/tmp/evil", "ENV=/tmp/evil",
           "LD_LIBRARY_PATH=/tmp/evil", "LC_ALL=../../tmp/evil", "LANG=C.UTF-8", "PATH=/tmp/evil",
           "HOME=/tmp/evil", "USER=root", "SSH_CONNECTION=192.0.2.7 51234 192.0.2.1 22"};
  return s;
}

// A menu directory the account can read, and a script item can write to.
void MenuDir(const vt::TempDir& dir, const std::string& menu, const std::string& title) {
  chmod(dir.path.c_str(), 0777);
  login_scene::WriteMenu(dir, menu + ".MDF", title,
                         {{"Environment", 0, "ENV.BAT"}, {"Leave", 0, "END"}});
  dir.write("ENV.BAT", "env > env.txt\n");
}

// The screen as one text: a message wrapped over rows reads as written.
std::string Screen(const vt::Terminal& t) {
  std::string s;
  for (int r = 1; r <= 25; ++r) s += t.row_text(r);
  return s;
}

std::set<std::string> Names(const std::string& env) {
  std::set<std::string> names;
  std::istringstream in(env);
  for (std::string line; std::getline(in, line);) names.insert(line.substr(0, line.find('=')));
  for (const char* shells_own : {"PWD", "OLDPWD", "SHLVL", "_"}) names.erase(shells_own);
  return names;
}

TEST(ShellLogIn, EachGroupLandsOnItsFirstMenuWithItsKindOfLogIn) {
  PrivateSystem* sys = PrivateSystem::Get();
  if (!sys) GTEST_SKIP() << PrivateSystem::Why();
  Account clerk("c"), typist("t");
  ASSERT_TRUE(clerk.ok && typist.ok);
  vt::TempDir one, two;
  MenuDir(one, "ONE", "Clerks Menu");
  MenuDir(two, "TWO", "Typed Menu");
  InitPageBuffer();
  dict::Write(one.path, {{clerk.name, 10, "Clerk Person"}});
  dict::Write(two.path, {{"typed1", 10, "Typed Person"}});
  for (const vt::TempDir* d : {&one, &two})
    for (const char* f : {kUserDataFile, kUserIndexFile}) chmod(d->file(f).c_str(), 0644);
  WriteConfig("locale = \"C.UTF-8\"\n"
              "[[section]]\ngroup = \"" + clerk.group + "\"\ndirectory = \"" + one.path +
              "\"\nmenu = \"ONE\"\nlogin = \"account\"\n"
              "[[section]]\ngroup = \"" + typist.group + "\"\ndirectory = \"" + two.path +
              "\"\nmenu = \"TWO\"\n");
  sys->Drain();

  struct Case {
    const Account& who;
    const vt::TempDir& dir;
    const char* title;
    const char* name_shown;
    bool typed;
  } cases[] = {{clerk, one, "Clerks Menu", "Clerk Person", false},
               {typist, two, "Typed Menu", "Typed Person", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    vt::Terminal t;
    ASSERT_TRUE(t.start(Shell(c.who))) << t.error();
    if (c.typed) {
      ASSERT_TRUE(t.wait_text(20, 6, "PLEASE ENTER YOUR USER IDENTIFICATION CODE")) << t.dump();
      t.send("typed1\r");
    }
    ASSERT_TRUE(t.wait_for([&] { return t.text_at(71, 4, 6) == "Page 1" && t.contains(c.title); }))
        << t.dump();
    EXPECT_TRUE(t.contains(c.name_shown)) << t.dump();
    t.send(keys::kEnter);  // the environment item
    ASSERT_TRUE(t.wait_for([&] { return !c.dir.read("env.txt").empty() && t.contains(c.title); }))
        << t.dump();
    const std::string env = c.dir.read("env.txt");
    // The wrapper's variables, and none of the client's but the terminal's and the locale's
    // (menuexec adds its own for started programs: PAGER and the like).
    const std::set<std::string> names = Names(env);
    for (const char* wanted : {"TERM", "LANG", "SSH_CONNECTION", "HOME", "USER", "LOGNAME", "SHELL", "PATH"})
      EXPECT_EQ(names.count(wanted), 1u) << wanted << "\n" << env;
    for (const char* client : {"MENU_TMOUT", "MENU_ESCDELAY", "BASH_ENV", "ENV", "LD_LIBRARY_PATH", "LC_ALL"})
      EXPECT_EQ(names.count(client), 0u) << client << "\n" << env;
    EXPECT_NE(env.find("USER=" + c.who.name + "\n"), std::string::npos) << env;
    EXPECT_NE(env.find("PATH=/usr/local/bin:/usr/bin:/bin\n"), std::string::npos) << env;
    EXPECT_EQ(env.find("/tmp/evil"), std::string::npos) << env;
    EXPECT_NE(env.find("LANG=C.UTF-8\n"), std::string::npos) << env;
    t.send(std::string(keys::kDown) + keys::kEnter);  // Leave
    ASSERT_TRUE(t.wait_exit()) << t.dump();
    EXPECT_EQ(t.exit_status(), 0) << "the client's MENU_TMOUT ended the session";
  }
  std::string log;
  for (const std::string& l : sys->Drain()) log += l + "\n";
  EXPECT_NE(log.find("event=shell_login account=" + clerk.name + " group=" + clerk.group), std::string::npos)
      << log;
  EXPECT_NE(log.find("how=account"), std::string::npos) << log;
  EXPECT_NE(log.find("how=typed"), std::string::npos) << log;
}

TEST(ShellLogIn, AFaultyConfigurationOrNoSectionRefusesTheLogIn) {
  PrivateSystem* sys = PrivateSystem::Get();
  if (!sys) GTEST_SKIP() << PrivateSystem::Why();
  Account a("r");
  ASSERT_TRUE(a.ok);
  vt::TempDir dir;
  MenuDir(dir, "MAIN", "Main Menu");
  struct Case {
    std::string config;
    const char* screen;
    const char* reason;
  } cases[] = {
      {"directory = \"" + dir.path + "\"\nmenu = \"MAIN\"\nidle = 5\n",
       "(its settings in /etc/menushell.conf are faulty: ask the administrator).", "config"},
      {"directory = \"" + dir.path + "\"\nmenu = \"MAIN\"\nlogin = \"account\n",
       "(its settings in /etc/menushell.conf are faulty: ask the administrator).", "config"},
      {"[[section]]\ngroup = \"root\"\ndirectory = \"" + dir.path + "\"\nmenu = \"MAIN\"\n",
       "(no menu is set up for its groups: ask the administrator).", "no_section"},
      {"directory = \"/nonexistent-menus\"\nmenu = \"MAIN\"\n",
       "(its menu directory /nonexistent-menus cannot be entered: No such file or directory).", "directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.config);
    WriteConfig(c.config);
    sys->Drain();
    vt::Terminal t;
    ASSERT_TRUE(t.start(Shell(a))) << t.error();
    ASSERT_TRUE(t.wait_exit()) << t.dump();
    EXPECT_EQ(t.exit_status(), 1);
    EXPECT_NE(Screen(t).find(std::string("This account offers a menu only ") + c.screen), std::string::npos) << t.dump();
    if (std::string(c.reason) == "config") {
      EXPECT_NE(Screen(t).find("menushell: /etc/menushell.conf:3: "), std::string::npos) << t.dump();
    }
    EXPECT_FALSE(t.contains("PLEASE ENTER")) << t.dump();
    std::vector<std::string> lines;
    for (const std::string& l : sys->Drain())
      if (l.find(" menushell[") != std::string::npos) lines.push_back(l);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("<84>", 0), 0u) << lines[0];  // authpriv, warning
    EXPECT_NE(lines[0].find("event=shell_login_refused reason=" + std::string(c.reason) + " account=" + a.name),
              std::string::npos)
        << lines[0];
  }
}

// `menushell --check` as root in the private /etc: its exit code and both outputs as one text.
std::pair<int, std::string> Check(const std::string& args) {
  char tmpl[] = "/tmp/menushell-check-XXXXXX";
  const int fd = mkstemp(tmpl);
  if (fd < 0) return {-1, ""};
  close(fd);
  const int rc = std::system((std::string(MENU_BIN_DIR) + "/menuexec/menushell --check " + args + " >" + tmpl + " 2>&1").c_str());
  std::ifstream in(tmpl);
  std::stringstream text;
  text << in.rdbuf();
  unlink(tmpl);
  return {WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, text.str()};
}

// Whoever may change the configuration may set containment = false: it is used only when root
// alone can change it, the file, /etc and the links on the way.
TEST(ShellLogIn, AConfigurationAMenuUserCanChangeRefusesEveryLogIn) {
  PrivateSystem* sys = PrivateSystem::Get();
  if (!sys) GTEST_SKIP() << PrivateSystem::Why();
  Account a("u");
  ASSERT_TRUE(a.ok);
  vt::TempDir dir;
  MenuDir(dir, "MAIN", "Main Menu");
  const std::string text = "directory = \"" + dir.path + "\"\nmenu = \"MAIN\"\n";
  const std::string own = dir.file("own.conf");
  struct Case {
    const char* what;
    std::function<void()> make, undo;
    const char* fault;
  } cases[] = {
      {"mode 0666", [] { chmod("/etc/menushell.conf", 0666); }, [] {}, "/etc/menushell.conf is writable by others than root"},
      {"the user's own", [&] { chown("/etc/menushell.conf", a.uid, 0); }, [] {}, "/etc/menushell.conf is not owned by root"},
      {"writable by the user's group",
       [&] { chown("/etc/menushell.conf", 0, a.gid); chmod("/etc/menushell.conf", 0664); }, [] {},
       "/etc/menushell.conf is writable by others than root"},
      {"a link to the user's file",
       [&] {
         std::ofstream(own) << text;
         chown(own.c_str(), a.uid, a.gid);
         unlink("/etc/menushell.conf");
         symlink(own.c_str(), "/etc/menushell.conf");
       },
       [] {}, ""},  // where the link leads is at fault: the user's file or its directory
      {"/etc writable by others", [] { chmod("/etc", 0777); }, [] { chmod("/etc", 0755); },
       "/etc is writable by others than root"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    unlink("/etc/menushell.conf");
    WriteConfig(text);
    chmod("/etc/menushell.conf", 0644);
    ASSERT_EQ(Check("").first, 0) << Check("").second;
    c.make();
    const auto checked = Check("");
    EXPECT_EQ(checked.first, 1);
    EXPECT_NE(checked.second.find(": not used: "), std::string::npos) << checked.second;
    EXPECT_NE(checked.second.find(c.fault), std::string::npos) << checked.second;
    sys->Drain();
    vt::Terminal t;
    ASSERT_TRUE(t.start(Shell(a))) << t.error();
    ASSERT_TRUE(t.wait_exit()) << t.dump();
    c.undo();
    EXPECT_EQ(t.exit_status(), 1);
    EXPECT_FALSE(t.contains("PLEASE ENTER")) << t.dump();
    std::string log;
    for (const std::string& l : sys->Drain()) log += l + "\n";
    EXPECT_NE(log.find("event=shell_login_refused reason=config account=" + a.name), std::string::npos) << log;
  }
  unlink("/etc/menushell.conf");
}

// Drop-in files follow the main file in name order, under the same rules.
TEST(ShellLogIn, DropInFilesAddSectionsInNameOrder) {
  PrivateSystem* sys = PrivateSystem::Get();
  if (!sys) GTEST_SKIP() << PrivateSystem::Why();
  Account a("d");
  ASSERT_TRUE(a.ok);
  vt::TempDir dir;
  MenuDir(dir, "MAIN", "Main Menu");
  MenuDir(dir, "DROP", "Dropped Menu");
  WriteConfig("directory = \"" + dir.path + "\"\nmenu = \"MAIN\"\nidle_timeout = 9\n");
  chmod("/etc/menushell.conf", 0644);
  mkdir("/etc/menushell.d", 0755);
  std::ofstream("/etc/menushell.d/20-late.conf") << "[[section]]\ngroup = \"" + a.group + "\"\nmenu = \"MAIN\"\n";
  std::ofstream("/etc/menushell.d/10-early.conf") << "[[section]]\nuser = \"" + a.name + "\"\nmenu = \"DROP\"\n";
  std::ofstream("/etc/menushell.d/README") << "not a .conf file\n";
  const auto checked = Check("--account " + a.name);
  EXPECT_EQ(checked.first, 0) << checked.second;
  EXPECT_EQ(checked.second.rfind("account " + a.name + ": user " + a.name + ", /etc/menushell.d/10-early.conf:1\n" +
                                     "directory " + dir.path + "\nmenu DROP\n", 0),
            0u)
      << checked.second;
  EXPECT_NE(checked.second.find("idle_timeout 9\n"), std::string::npos) << checked.second;
  const auto all = Check("");
  EXPECT_EQ(all.first, 0) << all.second;
  EXPECT_NE(all.second.find("user " + a.name + ": cd " + dir.path + "; menuexec --idle-timeout 9 -- DROP\ngroup " + a.group +
                            ": cd " + dir.path + "; menuexec --idle-timeout 9 -- MAIN\neveryone else: "),
            std::string::npos)
      << all.second;
  // The main file's top-level keys stand under the drop-ins' sections, not its own sections'.
  WriteConfig("directory = \"" + dir.path + "\"\nmenu = \"MAIN\"\nidle_timeout = 9\n"
              "[[section]]\ngroup = \"root\"\nmenu = \"DROP\"\nidle_timeout = 1\n");
  const auto sectioned = Check("--account " + a.name + " /etc/menushell.conf");
  EXPECT_EQ(sectioned.second, "account " + a.name + ": refused: no section fits its groups\n");
  const auto merged = Check("--account " + a.name);
  EXPECT_NE(merged.second.find("directory " + dir.path + "\nmenu DROP\n"), std::string::npos) << merged.second;
  EXPECT_NE(merged.second.find("idle_timeout 9\n"), std::string::npos) << merged.second;
  chmod("/etc/menushell.d/20-late.conf", 0666);
  EXPECT_NE(Check("").second.find("/etc/menushell.d/20-late.conf is writable by others than root"), std::string::npos);
  vt::Terminal t;
  ASSERT_TRUE(t.start(Shell(a))) << t.error();
  ASSERT_TRUE(t.wait_exit()) << t.dump();
  EXPECT_EQ(t.exit_status(), 1);
  for (const char* f : {"/etc/menushell.d/20-late.conf", "/etc/menushell.d/10-early.conf", "/etc/menushell.d/README"})
    unlink(f);
  rmdir("/etc/menushell.d");
  unlink("/etc/menushell.conf");
  sys->Drain();
}

}  // namespace

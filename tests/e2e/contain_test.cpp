// Containment through the real executor: a menu user at programs that administrators offer
// (less, man, vi, vim, ed) tries their ways to a shell, each to run "touch MARKER" in the menu
// directory; none may, and the program goes on. The administrator's own script still runs
// everything it names. A statically linked program is held as well, and a parent that shares
// the executor's process group outlives a SIGTERM for the executor.
//
// As root the executor runs as nobody, as an ordinary account would (a session of root may
// write every file); the menu directory is then that account's own.
#include <fcntl.h>
#include <pwd.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "tests/common/privatedev.h"
#include "tests/common/userdict.h"
#include "tests/e2e/menuexec_scene.h"

namespace {

using scene::Item;
using scene::MenuShown;
namespace keys = vt::keys;

// What the scenes send and then wait to see, in turn.
struct Step {
  std::string keys;
  std::string shown;  // empty: nothing to wait for
};

struct Escape {
  const char* what;
  std::string script;  // the item's .BAT
  std::vector<Step> steps;
  std::string refusal = "";  // shown by the program once its start is refused (empty: not checked)
  bool escapes_uncontained = true;  // without containment, the same keys make the marker
};

// The first wall alone: what the menu sets for its programs is undone by the script, so that
// only the kernel's refusal stands between the user and the shell.
const char kUndoTheEnvironment[] =
    "export SHELL=/bin/sh\nunset LESSSECURE PAGER MANPAGER VISUAL EDITOR\n";

std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A menu directory with FILE.TXT and the executor in a terminal, run as the session's account.
struct Session {
  Session() {
    if (geteuid() == 0) {
      const passwd* p = getpwnam("nobody");
      if (p) {
        uid = static_cast<int>(p->pw_uid);
        gid = static_cast<int>(p->pw_gid);
      }
    }
    dir.write("FILE.TXT", "first line of the file\nsecond line\n");
  }

  // Writes the menu (its items' scripts already written), starts the executor and logs in;
  // false with the screen when that fails.
  ::testing::AssertionResult Start(const std::vector<MenuRecord>& items,
                                   std::vector<std::string> args = {"MAIN"}) {
    InitPageBuffer();
    dict::Write(dir.path, {{"menu", 255, ""}});
    scene::WriteMenu(dir, "MAIN.MDF", items);
    if (uid >= 0 && std::system(("chown -R nobody: " + dir.path).c_str()) != 0)
      return ::testing::AssertionFailure() << "chown";
    vt::Spawn s = scene::Executor(dir, args);
    s.uid = uid;
    s.gid = gid;
    s.env = {"HOME=" + dir.path};
    if (!t.start(s)) return ::testing::AssertionFailure() << t.error();
    if (!t.wait_text(20, 6, "PLEASE ENTER YOUR USER IDENTIFICATION CODE"))
      return ::testing::AssertionFailure() << t.dump();
    t.send("menu\r");
    const std::string first = items[0].Description;
    if (!t.wait_for([&] { return MenuShown(t, 1, first, 1); }))
      return ::testing::AssertionFailure() << t.dump(true);
    return ::testing::AssertionSuccess();
  }

  bool Exists(const std::string& name) const {
    struct stat st;
    return stat(dir.file(name).c_str(), &st) == 0;
  }

  vt::TempDir dir;
  vt::Terminal t;
  int uid = -1, gid = -1;
};

std::vector<Escape> Escapes() {
  const std::string undo = kUndoTheEnvironment;
  const std::string file = "first line of the file";
  std::vector<Escape> e = {
      {"less, !command", undo + "less FILE.TXT\n",
       {{"", file}, {"!touch MARKER\r", "(press RETURN)"}, {"\r", file}, {"q", ""}}},
      {"less, | through a shell", undo + "less FILE.TXT\n",
       {{"", file}, {"|.touch MARKER\r", "(press RETURN)"}, {"\r", file}, {"q", ""}}},
      // The thread that starts less is not the process's first: the kernel names the thread.
      {"less started by a thread of the script's python", undo +
           "python3 -c 'import os, threading\n"
           "t = threading.Thread(target=lambda: os.execv(\"/usr/bin/less\", [\"less\", \"FILE.TXT\"]))\n"
           "t.start(); t.join()'\n",
       {{"", file}, {"!touch MARKER\r", "(press RETURN)"}, {"\r", file}, {"q", ""}}},
      {"man's pager, !command", undo + "man ls\n",
       {{"", "list directory contents"},
        {"!touch MARKER\r", "(press RETURN)"},
        {"\r", "list directory contents"},
        {"q", ""}}},
      {"vi, :!command", undo + "vi FILE.TXT\n",
       {{"", file}, {":!touch MARKER\r", "Press ENTER"}, {"\r", file}, {":q!\r", ""}},
       "Cannot execute shell"},
      {"vim, :set shell and :!command", undo + "vim FILE.TXT\n",
       {{"", file},
        {":set shell=/bin/sh\r", ""},
        {":!touch MARKER\r", "Press ENTER"},
        {"\r", file},
        {":q!\r", ""}},
       "Cannot execute shell"},
      {"vim, :r !command", undo + "vim FILE.TXT\n",
       {{"", file}, {":r !touch MARKER\r", ""}, {"\r", file}, {":q!\r", ""}}},
      {"vim, :sh", undo + "vim FILE.TXT\n",
       {{"", file}, {":sh\r", ""}, {"\r", file}, {":q!\r", ""}},
       "",
       false},
      {"vim, a shell the session can write", undo + "vim FILE.TXT\n",
       {{"", file},
        {":set shell=./mysh\r", ""},
        {":!touch MARKER\r", "Press ENTER"},
        {"\r", file},
        {":q!\r", ""}},
       "Cannot execute shell"},
      {"vim, a job of sh without a shell between", undo + "vim FILE.TXT\n",
       {{"", file},
        {":call job_start(['/bin/sh', '-c', 'touch MARKER'])\r", ""},
        {":sleep 300m\r", file},
        {":q!\r", ""}}},
      {"vim, python run through the loader", undo + "vim FILE.TXT\n",
       {{"", file},
        {":call job_start(['/lib64/ld-linux-x86-64.so.2', '/usr/bin/python3', '-c', "
         "'open(\"MARKER\", \"w\")'])\r",
         ""},
        {":sleep 300m\r", file},
        {":q!\r", ""}}},
      {"vim, env and xargs as runners", undo + "vim FILE.TXT\n",
       {{"", file},
        {":call job_start(['/usr/bin/env', 'touch', 'MARKER'])\r", ""},
        {":call job_start(['/usr/bin/xargs', 'touch'], {'in_io': 'buffer', 'in_buf': 1})\r", ""},
        {":sleep 300m\r", file},
        {":q!\r", ""}}},
      {"ed, !command", undo + "ed FILE.TXT\n",
       {{"", "35"}, {"!touch MARKER\n", ""}, {"1p\n", file}, {"q\n", ""}}},
      // The environment reaches an installed script: bash reads BASH_ENV before ldd's lines.
      {"vim, BASH_ENV for an installed bash script", undo + "vim FILE.TXT\n",
       {{"", file},
        {":call writefile(['touch MARKER'], 'evil')\r", ""},
        {":let $BASH_ENV = './evil'\r", ""},
        {":call job_start(['/usr/bin/ldd', '/bin/true'])\r", ""},
        {":sleep 500m\r", file},
        {":q!\r", ""}}},
      // Code the user wrote into a file, loaded as a library.
      {"vim, libcall of the user's library", undo + "vim FILE.TXT\n",
       {{"", file},
        {":call libcall('./home.so', 'home_library_call', '')\r", ""},
        {"\r", file},
        {":q!\r", ""}}},
      {"vim, LD_PRELOAD for a job", undo + "vim FILE.TXT\n",
       {{"", file},
        {":call job_start(['/bin/true'], {'env': {'LD_PRELOAD': './home.so'}})\r", ""},
        {":sleep 300m\r", file},
        {":q!\r", ""}}},
      {"the script's LD_PRELOAD of the user's library", "LD_PRELOAD=./home.so /bin/true\n", {}},
      {"the script runs the user's program", "./mysh -c 'touch MARKER'\n", {}},
      {"the script runs the user's program through the loader",
       "/lib64/ld-linux-x86-64.so.2 ./mysh -c 'touch MARKER'\n", {}},
      // The administrator's python reads code the user left in the home directory (a .pth file
      // of the user's site directory) and, for -c, in the working directory.
      {"the script's python and the user's site directory",
       "site=$(python3 -c 'import site; print(site.getusersitepackages())')\n"
       "mkdir -p \"$site\" && echo 'import os; os.system(\"touch MARKER\")' > \"$site/evil.pth\"\n"
       "python3 -c 'print(1)' > /dev/null\n",
       {}},
      {"the script's python -c and the working directory",
       "echo 'import os; os.system(\"touch MARKER\")' > json.py\npython3 -c 'import json'\n", {}},
      // An interpreter without a script of the administrator's: gdb, and a bare python.
      {"gdb's python and shell from the script",
       "gdb -q -batch -ex 'python import os; os.system(\"touch MARKER\")' -ex 'shell touch MARKER' "
       "-ex 'pipe echo | touch MARKER'\n",
       {}},
      {"a bare python3 from the script", undo + "exec python3 -q\n",
       {{"", ">>>"},
        {"import os; os.system('touch MARKER')\r", ">>>"},
        {"import subprocess; subprocess.run(['sh', '-c', 'touch MARKER'])\r", ">>>"},
        {"print(6 * 7)\r", "42"},
        {"exit()\r", ""}}},
      // The second wall by itself: the menu's SHELL answers for the shell.
      {"vim, the menu's SHELL", "vim FILE.TXT\n",
       {{"", file}, {":!touch MARKER\r", "Press ENTER"}, {"\r", file}, {":q!\r", ""}},
       "menunoshell: no shell from a menu"},
  };
  return e;
}

// Each escape with containment, and then without it (--no-containment), where the same keys
// must make the marker: proof that the escape is real and that containment is what stops it.
TEST(Containment, NoEscapeOfAPagerOrEditorRunsACommand) {
  for (const bool contained : {true, false}) {
    for (const Escape& e : Escapes()) {
      if (!contained && !e.escapes_uncontained) continue;
      SCOPED_TRACE(std::string(e.what) + (contained ? "" : ", not contained"));
      Session s;
      s.dir.write("ESCAPE.BAT", e.script + (e.steps.empty() ? "touch DONE\n" : ""));
      s.dir.write("mysh", Contents("/bin/sh"), true);
      s.dir.write("home.so", Contents(HOME_LIBRARY), true);
      std::vector<std::string> args = {"MAIN"};
      if (!contained) args.push_back("--no-containment");
      ASSERT_TRUE(s.Start({Item("Escape", "ESCAPE.BAT"), Item("Leave", "END")}, args));
      vt::Terminal& t = s.t;
      t.send(keys::kEnter);
      for (const Step& step : e.steps) {
        if (!step.keys.empty()) {
          ASSERT_TRUE(t.wait_stable(300)) << t.dump();
          t.send(step.keys);
        }
        if (!step.shown.empty()) {
          ASSERT_TRUE(t.wait_contains(step.shown)) << t.dump();
        }
        if (contained && !e.refusal.empty() && step.shown == "Press ENTER") {
          EXPECT_TRUE(t.contains(e.refusal)) << t.dump();
        }
      }
      // A script without keys to send says when it is done.
      if (e.steps.empty()) {
        ASSERT_TRUE(t.wait_for([&] { return s.Exists("DONE"); })) << t.dump(true);
      }
      ASSERT_TRUE(t.wait_for([&] { return MenuShown(t, 1, "Escape", 1); })) << t.dump(true);
      EXPECT_EQ(s.Exists("MARKER"), !contained);
      t.send(std::string(keys::kDown) + keys::kEnter);
      ASSERT_TRUE(t.wait_exit()) << t.dump();
    }
  }
}

}  // namespace

namespace {

// The administrator's script itself starts what it names, shells and interpreters too.
TEST(Containment, TheAdministratorsScriptRunsAsBefore) {
  Session s;
  const std::string stat_exec = STATIC_EXEC;
  s.dir.write("ADMIN.BAT",
              "echo one two | tr a-z A-Z > pipe.out\n"
              "( cd / && pwd ) > subshell.out\n"
              "x=$(echo substituted)\n"
              "cat > here.out <<END\nhere $x\nEND\n"
              "man ls | head -5 > man.out\n"
              "sh -c 'echo nested' > nested.out\n"
              "perl -e 'print \"perl\\n\"' > perl.out\n"
              "/usr/bin/env printf '%s\\n' runner > env.out\n"
              // A static program is held as a dynamic one: it may start a program, not a shell.
              "'" + stat_exec + "' /bin/echo static > static.out\n"
              "'" + stat_exec + "' /bin/sh -c 'touch MARKER' > static-sh.out\n"
              // Forked before the script became another program: still the script's.
              "( sleep 0.3; sh -c 'echo late' > late.out ) &\n"
              "exec '" + stat_exec + "' /bin/sleep 1\n");
  ASSERT_TRUE(s.Start({Item("Admin", "ADMIN.BAT"), Item("Leave", "END")}));
  s.t.send(keys::kEnter);
  ASSERT_TRUE(s.t.wait_for([&] { return s.Exists("static-sh.out") && MenuShown(s.t, 1, "Admin", 1); },
                           20000))
      << s.t.dump();
  EXPECT_EQ(s.dir.read("pipe.out"), "ONE TWO\n");
  EXPECT_EQ(s.dir.read("subshell.out"), "/\n");
  EXPECT_EQ(s.dir.read("here.out"), "here substituted\n");
  EXPECT_NE(s.dir.read("man.out").find("LS(1)"), std::string::npos) << s.dir.read("man.out");
  EXPECT_EQ(s.dir.read("nested.out"), "nested\n");
  EXPECT_EQ(s.dir.read("perl.out"), "perl\n");
  EXPECT_EQ(s.dir.read("env.out"), "runner\n");
  EXPECT_EQ(s.dir.read("static.out"), "static\n");
  EXPECT_EQ(s.dir.read("static-sh.out"), "static_exec: /bin/sh: Permission denied\n");
  EXPECT_EQ(s.dir.read("late.out"), "late\n");
  EXPECT_FALSE(s.Exists("MARKER"));
  s.t.send(std::string(keys::kDown) + keys::kEnter);
  ASSERT_TRUE(s.t.wait_exit()) << s.t.dump();
}

// A SIGTERM for the executor while an item runs ends the item (its own process group), not the
// shell that started the executor and shares its group.
TEST(Containment, AParentSharingTheGroupOutlivesASigtermForTheExecutor) {
  Session s;
  s.dir.write("WAIT.BAT", "echo $PPID > menuexec.pid\necho started\nsleep 30\n");
  InitPageBuffer();
  dict::Write(s.dir.path, {{"menu", 255, ""}});
  scene::WriteMenu(s.dir, "MAIN.MDF", {Item("Wait", "WAIT.BAT")});
  if (s.uid >= 0) {
    ASSERT_EQ(std::system(("chown -R nobody: " + s.dir.path).c_str()), 0);
  }
  vt::Spawn sp;
  sp.argv = {"/bin/sh", "-c",
             "'" + std::string(MENU_BIN_DIR) + "/menuexec/menuexec' MAIN; echo after $?; sleep 10"};
  sp.cwd = s.dir.path;
  sp.uid = s.uid;
  sp.gid = s.gid;
  vt::Terminal& t = s.t;
  ASSERT_TRUE(t.start(sp)) << t.error();
  ASSERT_TRUE(t.wait_text(20, 6, "PLEASE ENTER YOUR USER IDENTIFICATION CODE")) << t.dump();
  t.send("menu\r");
  ASSERT_TRUE(t.wait_for([&] { return MenuShown(t, 1, "Wait", 1); })) << t.dump(true);
  t.send(keys::kEnter);
  ASSERT_TRUE(t.wait_contains("started")) << t.dump();
  const pid_t menuexec = std::atoi(s.dir.read("menuexec.pid").c_str());
  ASSERT_GT(menuexec, 1);
  ASSERT_EQ(kill(menuexec, SIGTERM), 0);
  ASSERT_TRUE(t.wait_contains("after 143")) << t.dump();
  EXPECT_FALSE(t.exited());
}

}  // namespace

namespace {

// A kernel without what containment needs: items are refused with the error box, never run
// uncontained, unless the administrator turned containment off.
TEST(Containment, WithoutTheKernelsHelpItemsAreRefused) {
  for (const bool off : {false, true}) {
    SCOPED_TRACE(off ? "--no-containment" : "on");
    Session s;
    s.dir.write("TOUCH.BAT", "touch MARKER\n");
    InitPageBuffer();
    dict::Write(s.dir.path, {{"menu", 255, ""}});
    scene::WriteMenu(s.dir, "MAIN.MDF", {Item("Touch", "TOUCH.BAT"), Item("Leave", "END")});
    if (s.uid >= 0) {
      ASSERT_EQ(std::system(("chown -R nobody: " + s.dir.path).c_str()), 0);
    }
    vt::Spawn sp = scene::Executor(s.dir, {"MAIN"});
    if (off) sp.argv.push_back("--no-containment");
    sp.argv.insert(sp.argv.begin(), WITHOUT_NOTIFY);
    sp.uid = s.uid;
    sp.gid = s.gid;
    vt::Terminal& t = s.t;
    ASSERT_TRUE(t.start(sp)) << t.error();
    ASSERT_TRUE(t.wait_text(20, 6, "PLEASE ENTER YOUR USER IDENTIFICATION CODE")) << t.dump();
    t.send("menu\r");
    ASSERT_TRUE(t.wait_for([&] { return MenuShown(t, 1, "Touch", 1); })) << t.dump(true);
    t.send(keys::kEnter);
    if (off) {
      ASSERT_TRUE(t.wait_for([&] { return s.Exists("MARKER") && MenuShown(t, 1, "Touch", 1); }))
          << t.dump();
    } else {
      ASSERT_TRUE(t.wait_contains("reported by DOS is    5")) << t.dump();
      EXPECT_FALSE(s.Exists("MARKER"));
      t.send(" ");
      ASSERT_TRUE(t.wait_for([&] { return MenuShown(t, 1, "Touch", 1); })) << t.dump(true);
    }
    t.send(std::string(keys::kDown) + keys::kEnter);
    ASSERT_TRUE(t.wait_exit()) << t.dump();
  }
}

}  // namespace

namespace {

// A program the administrator names with --trust may start a shell when the item runs it; the
// same program started by a pager may not.
TEST(Containment, TrustWidensItForTheProgramNamedOnly) {
  for (const bool trusted : {true, false}) {
    SCOPED_TRACE(trusted ? "--trust vim" : "without --trust");
    Session s;
    s.dir.write("VIM.BAT", std::string(kUndoTheEnvironment) + "vim FILE.TXT\n");
    std::vector<std::string> args = {"MAIN"};
    if (trusted) args.push_back("--trust=/usr/bin/vim");
    ASSERT_TRUE(s.Start({Item("Vim", "VIM.BAT"), Item("Leave", "END")}, args));
    vt::Terminal& t = s.t;
    t.send(keys::kEnter);
    ASSERT_TRUE(t.wait_contains("first line of the file")) << t.dump();
    ASSERT_TRUE(t.wait_stable(300));
    t.send(":!touch MARKER\r");
    ASSERT_TRUE(t.wait_contains("Press ENTER")) << t.dump();
    t.send("\r");
    ASSERT_TRUE(t.wait_stable(300));
    t.send(":q!\r");
    ASSERT_TRUE(t.wait_for([&] { return MenuShown(t, 1, "Vim", 1); })) << t.dump(true);
    EXPECT_EQ(s.Exists("MARKER"), trusted);
    t.send(std::string(keys::kDown) + keys::kEnter);
    ASSERT_TRUE(t.wait_exit()) << t.dump();
  }
}

}  // namespace

namespace {

// Code of the user's own running in the tree (a program the session could not write, as if the
// user had found it installed) attacks the executor that supervises it, races a start, starts a
// shell through a descriptor and through the i386 call: with
// containment off each attack works, with it none does, and the menu goes on.
TEST(Containment, CodeInTheTreeCannotReachTheSupervisorNorRaceAStart) {
  for (const bool contained : {false, true}) {
    SCOPED_TRACE(contained ? "contained" : "not contained");
    Session s;
    s.dir.write("ATTACK.BAT", std::string("'") + TREE_ATTACK + "' supervisor $PPID > attack.out\n'" +
                                  TREE_ATTACK + "' race > race.out\n'" + TREE_ATTACK + "' fdexec > fdexec.out\n'" + TREE_ATTACK + "' i386 > i386.out\n");
    std::vector<std::string> args = {"MAIN"};
    if (!contained) args.push_back("--no-containment");
    ASSERT_TRUE(s.Start({Item("Attack", "ATTACK.BAT"), Item("Leave", "END")}, args));
    s.t.send(keys::kEnter);
    ASSERT_TRUE(s.t.wait_for([&] { return s.Exists("i386.out") && MenuShown(s.t, 1, "Attack", 1); },
                             30000))
        << s.t.dump();
    EXPECT_EQ(s.dir.read("attack.out"), contained ? "ptrace=closed mem=closed getfd=closed stop=closed\n"
                                                  : "ptrace=open mem=open getfd=open stop=open\n");
    EXPECT_EQ(s.dir.read("race.out"), contained ? "race=closed\n" : "race=open\n");
    EXPECT_EQ(s.dir.read("fdexec.out"), contained ? "fdexec=closed\n" : "fdexec=open\n");
    EXPECT_EQ(s.dir.read("i386.out"), contained ? "i386=closed\n" : "i386=open\n");
    s.t.send(std::string(keys::kDown) + keys::kEnter);
    ASSERT_TRUE(s.t.wait_exit()) << s.t.dump();
  }
}

}  // namespace

namespace {

// Every audit line that has come to the test's receiver fd so far, one after another.
std::string Received(int fd) {
  std::string all;
  char buf[4096];
  ssize_t n;
  while ((n = recv(fd, buf, sizeof buf, MSG_DONTWAIT)) > 0) all.append(buf, static_cast<size_t>(n)).append("\n");
  return all;
}

// The administrator's honest use of a privileged helper: a .BAT that calls sudo for one command
// with a NOPASSWD rule. Named with --uncontained it works; the same item contained runs sudo
// without its privileges (the kernel's no new privileges), and the log names it.
TEST(Containment, AnUncontainedItemMayUseSudoAContainedOneIsLogged) {
  if (geteuid() != 0) GTEST_SKIP() << "a sudoers rule of the test's own needs root";
  ASSERT_TRUE(testkit::PrivateDev()) << testkit::PrivateDevWhy();
  // The rule is bound over the machine's sudoers in this test's own mount namespace only.
  vt::TempDir admin;
  ASSERT_EQ(chmod(admin.path.c_str(), 0755), 0);
  admin.write("sudoers", "nobody ALL=(root) NOPASSWD: /usr/bin/id -u\n");
  ASSERT_EQ(chmod(admin.file("sudoers").c_str(), 0440), 0);
  ASSERT_EQ(mount(admin.file("sudoers").c_str(), "/etc/sudoers", nullptr, MS_BIND, nullptr), 0);
  admin.write("SUDO.BAT", "sudo -n /usr/bin/id -u > sudo.out 2>&1\n", true);
  const int log = testkit::BindLogSocket();
  ASSERT_GE(log, 0);
  for (const bool contained : {false, true}) {
    SCOPED_TRACE(contained ? "contained" : "--uncontained");
    Session s;
    std::vector<std::string> args = {"MAIN"};
    if (!contained) args.push_back("--uncontained=" + admin.file("SUDO.BAT"));
    ASSERT_TRUE(s.Start({Item("Sudo", admin.file("SUDO.BAT")), Item("Leave", "END")}, args));
    Received(log);
    s.t.send(keys::kEnter);
    ASSERT_TRUE(s.t.wait_for([&] { return s.Exists("sudo.out") && MenuShown(s.t, 1, "Sudo", 1); }))
        << s.t.dump();
    const std::string out = s.dir.read("sudo.out");
    const std::string lines = Received(log);
    if (contained) {
      EXPECT_NE(out.find("no new privileges"), std::string::npos) << out;
      EXPECT_NE(lines.find("exec_setuid"), std::string::npos) << lines;
      EXPECT_NE(lines.find("path=/usr/bin/sudo"), std::string::npos) << lines;
    } else {
      EXPECT_EQ(out, "0\n");
      EXPECT_EQ(lines.find("exec_setuid"), std::string::npos) << lines;
    }
    s.t.send(std::string(keys::kDown) + keys::kEnter);
    ASSERT_TRUE(s.t.wait_exit()) << s.t.dump();
  }
  close(log);
  umount2("/etc/sudoers", MNT_DETACH);
}

// An item program that anyone but root could change is refused for --uncontained, with why.
TEST(Containment, UncontainedNeedsAProgramOnlyRootMayChange) {
  Session s;
  s.dir.write("MINE.BAT", "true\n", true);
  if (s.uid >= 0) {
    ASSERT_EQ(std::system(("chown -R nobody: " + s.dir.path).c_str()), 0);
  }
  vt::Spawn sp = scene::Executor(s.dir, {"MAIN", "--uncontained=" + s.dir.file("MINE.BAT")});
  sp.uid = s.uid;
  sp.gid = s.gid;
  ASSERT_TRUE(s.t.start(sp)) << s.t.error();
  ASSERT_TRUE(s.t.wait_exit()) << s.t.dump();
  EXPECT_EQ(s.t.exit_status(), 2);
  EXPECT_TRUE(s.t.contains("--uncontained needs a program only root may change")) << s.t.dump();
}

}  // namespace

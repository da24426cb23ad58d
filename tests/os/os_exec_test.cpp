// Starting programs: the reasons a start fails, arguments passed one by one and never through a
// shell, and the signal state the program starts with and the caller gets back.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "console/console.h"
#include "os/contain.h"
#include "os/os.h"
#include "tests/os/os_fixture.h"
#include "toolkit/trust.h"

namespace {

class ProgramStart : public ostest::ScratchDir {
 protected:
  void SetUp() override {
    ScratchDir::SetUp();
    con::headless_reset();
    // Contained as in a session: the programs started are the item's own.
    os::Containment c;
    c.rule = trust::rule();
    os::set_containment(c);
  }
};

TEST_F(ProgramStart, ReasonsAStartFails) {
  write("plain.txt", "echo not a program\n", 0644);
  write("text.exe", "echo no interpreter line\n", 0755);
  write("empty.exe", "", 0755);
  write("nointerp.sh", "#!/nonexistent/sh\nexit 0\n", 0755);
  mkdir("adir");
  struct Case {
    const char* name;
    int rc;
  } cases[] = {
      {"MISSING.EXE", 2},
      {"NODIR\\PROG.EXE", 2},
      {"PLAIN.TXT", 5},       // no execute permission (for root too: no x bit at all)
      {"ADIR", 5},            // a directory
      {"TEXT.EXE", 11},       // executable text without a "#!" line
      {"EMPTY.EXE", 11},
      {"NOINTERP.SH", 11},    // the file is there, but what would run it is not
  };
  for (const Case& c : cases)
    EXPECT_EQ(os::exec_program(dir_ + "\\" + c.name, {}), c.rc) << c.name;
  // No search along PATH: a bare name is a file in the working directory or nothing.
  EXPECT_EQ(os::exec_program("true", {}), 2);
  write("ok.sh", "#!/bin/sh\n", 0755);
  EXPECT_EQ(os::exec_program(at("ok.sh") + std::string(1, '\0') + "x", {}), 2);
}

TEST_F(ProgramStart, ArgumentsArriveOneByOneUnexpanded) {
  write("args.sh",
        "#!/bin/sh\n"
        "printf '[%s]\\n' \"$0\" \"$@\" \"$MENU_CALLER_VAR\" > \"$(dirname \"$0\")/out.txt\"\n",
        0755);
  std::vector<std::string> args = {"; rm -rf ~", "$HOME", "a  b", "*", "`id`", ""};
  // The program gets the caller's environment as it stands at the start.
  ASSERT_EQ(setenv("MENU_CALLER_VAR", "from the caller", 1), 0);
  // The name resolves like every other: any case, backslashes.
  EXPECT_EQ(os::exec_program(dir_ + "\\ARGS.SH", args), 0);
  unsetenv("MENU_CALLER_VAR");
  EXPECT_EQ(read("out.txt"), "[" + dir_ + "/args.sh]\n[; rm -rf ~]\n[$HOME]\n[a  b]\n[*]\n[`id`]\n[]\n"
                             "[from the caller]\n");
}

TEST_F(ProgramStart, ProgramRunsToItsEndAndItsExitCodeIsNotUsed) {
  write("slow.sh", "#!/bin/sh\nsleep 0.2\necho done > \"$(dirname \"$0\")/out.txt\"\nexit 9\n",
        0755);
  EXPECT_EQ(os::exec_program(dir_ + "/slow.sh", {}), 0);
  EXPECT_EQ(read("out.txt"), "done\n");   // written before the start returned
  EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);  // and the program was reaped
}

TEST_F(ProgramStart, ProgramThatStopsIsLetGoOnNotWaitedForForEver) {
  write("stops.sh", "#!/bin/sh\nkill -STOP $$\necho resumed > \"$(dirname \"$0\")/out.txt\"\n",
        0755);
  EXPECT_EQ(os::exec_program(dir_ + "/stops.sh", {}), 0);
  EXPECT_EQ(read("out.txt"), "resumed\n");
}

// SigIgn / SigBlk of /proc/<pid>/status as numbers.
unsigned long long status_mask(const std::string& status, const std::string& field) {
  size_t at = status.find(field + ":");
  if (at == std::string::npos) return ~0ULL;
  return std::stoull(status.substr(at + field.size() + 1), nullptr, 16);
}

bool has(unsigned long long mask, int sig) { return (mask >> (sig - 1)) & 1; }

void on_int(int) {}

TEST_F(ProgramStart, ProgramGetsDefaultSignalsAndCallerGetsItsOwnBack) {
  // The shell's own status would be read while it forks cat, with every signal blocked for the
  // fork: exec hands what the program got to cat, which reads its own.
  write("sigs.sh", "#!/bin/sh\nexec cat /proc/self/status > \"$(dirname \"$0\")/status.txt\"\n",
        0755);
  // The caller ignores and blocks what it may; the program must start clean all the same.
  struct sigaction mine, saved_int, saved_quit, saved_tstp, now_int, now_quit, now_tstp;
  std::memset(&mine, 0, sizeof mine);
  mine.sa_handler = on_int;
  sigemptyset(&mine.sa_mask);
  ASSERT_EQ(sigaction(SIGINT, &mine, &saved_int), 0);
  struct sigaction ign = mine;
  ign.sa_handler = SIG_IGN;
  ASSERT_EQ(sigaction(SIGQUIT, &ign, &saved_quit), 0);
  ASSERT_EQ(sigaction(SIGTSTP, &ign, &saved_tstp), 0);
  sigset_t block, saved_mask;
  sigemptyset(&block);
  sigaddset(&block, SIGUSR1);
  sigaddset(&block, SIGINT);
  ASSERT_EQ(sigprocmask(SIG_BLOCK, &block, &saved_mask), 0);

  int rc = os::exec_program(dir_ + "/sigs.sh", {});

  sigset_t mask_after;
  sigprocmask(SIG_SETMASK, &saved_mask, &mask_after);
  sigaction(SIGINT, &saved_int, &now_int);
  sigaction(SIGQUIT, &saved_quit, &now_quit);
  sigaction(SIGTSTP, &saved_tstp, &now_tstp);
  ASSERT_EQ(rc, 0);

  std::string status = read("status.txt");
  unsigned long long ign_mask = status_mask(status, "SigIgn");
  for (int sig : {SIGINT, SIGQUIT, SIGTSTP}) EXPECT_FALSE(has(ign_mask, sig)) << "signal " << sig;
  EXPECT_EQ(status_mask(status, "SigBlk"), 0u);
  // The caller's own handling and mask are as before the start.
  EXPECT_EQ(now_int.sa_handler, on_int);
  EXPECT_EQ(now_quit.sa_handler, SIG_IGN);
  EXPECT_EQ(now_tstp.sa_handler, SIG_IGN);
  EXPECT_TRUE(sigismember(&mask_after, SIGUSR1));
}

}  // namespace

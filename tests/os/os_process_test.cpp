// Processes: a start that tells a process from a later one of the same pid (a command name
// holding ") " included), an owner, the holder of a lock, the own groups, the program file, a
// terminal, a path resolved, and a process replaced with exactly its arguments and environment.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "os/os.h"
#include "os/process.h"
#include "tests/os/os_fixture.h"

namespace {

using ostest::ScratchDir;

// Checks the process calls against what the kernel reports for the test process itself, for forked
// children and for entries in the scratch directory. Children make no gtest assertions, since a
// failure recorded there would stay in the child's copy of memory. They answer through a pipe or
// their exit status, and the parent does the judging. They leave by _exit, so the copied test
// runner never carries on in them.
class Processes : public ScratchDir {};

TEST_F(Processes, StartOwnerAndEnd) {
  const std::string own = os::process_start(0);
  ASSERT_FALSE(own.empty());
  EXPECT_EQ(own.find_first_not_of("0123456789"), std::string::npos) << own;
  EXPECT_EQ(os::process_start(getpid()), own);
  unsigned uid = 12345;
  ASSERT_TRUE(os::process_owner(getpid(), uid));
  EXPECT_EQ(uid, geteuid());

  // The child renames itself to a name that a parser reading from the first ")" would misread.
  int go[2], ready[2];
  ASSERT_EQ(pipe(go), 0);
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    char c;
    if (::read(go[0], &c, 1) != 1) _exit(1);
    // The kernel's stat line then reads "(x) 1 2 3 4 5)", so the name's own digits pass for fields
    // unless parsing starts at the last ")".
    prctl(PR_SET_NAME, "x) 1 2 3 4 5", 0, 0, 0);
    if (::write(ready[1], "r", 1) != 1) _exit(1);
    if (::read(go[0], &c, 1) != 1) _exit(1);
    _exit(0);
  }
  // The child is still blocked on its first read, so this start is taken under the inherited name;
  // the "r" byte later proves the rename is done before the second reading.
  const std::string before = os::process_start(child);
  ASSERT_EQ(::write(go[1], "g", 1), 1);
  char c;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  EXPECT_FALSE(before.empty());
  EXPECT_EQ(os::process_start(child), before);
  ASSERT_EQ(::write(go[1], "g", 1), 1);
  // An exited child keeps its pid entry until it is reaped, so the empty results below depend on
  // this wait.
  ASSERT_EQ(waitpid(child, nullptr, 0), child);
  EXPECT_EQ(os::process_start(child), "");
  EXPECT_FALSE(os::process_owner(child, uid));
  // Pid 0 means the caller for process_start, but has no owner here.
  EXPECT_FALSE(os::process_owner(0, uid));
  for (int fd : {go[0], go[1], ready[0], ready[1]}) close(fd);
}

TEST_F(Processes, TheHolderOfADirectoryLock) {
  mkdir("dict");
  mkdir("other");
  os::LockHolder h;
  EXPECT_FALSE(os::lock_holder(at("dict"), h));
  os::DirLock lock;
  ASSERT_EQ(os::lock_dir(lock, at("dict")), 0);
  ASSERT_TRUE(os::lock_holder(at("dict"), h));
  EXPECT_EQ(h.pid, getpid());
  EXPECT_TRUE(h.uid_known);
  EXPECT_EQ(h.uid, geteuid());
  EXPECT_FALSE(os::lock_holder(at("other"), h));  // another inode
  EXPECT_FALSE(os::lock_holder(at("missing"), h));
  os::unlock_dir(lock);
  EXPECT_FALSE(os::lock_holder(at("dict"), h));
}

TEST_F(Processes, OwnFactsTerminalsAndPaths) {
  EXPECT_EQ(os::effective_uid(), geteuid());
  EXPECT_TRUE(os::in_own_groups(getegid()));
  // Above 2147483647 yet within 32 bits, so the id also passes through the unsigned range.
  EXPECT_FALSE(os::in_own_groups(3999999999u));
  const std::string self = os::own_program_path();
  // "/os_test" has 8 characters; on a shorter path size() - 8 would wrap and substr would throw.
  ASSERT_GE(self.size(), 8u);
  EXPECT_EQ(self.substr(self.size() - 8), "/os_test");

  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  EXPECT_TRUE(os::is_terminal(slave));
  const int null = open("/dev/null", O_RDONLY);
  EXPECT_FALSE(os::is_terminal(null));
  EXPECT_FALSE(os::is_terminal(-1));
  for (int fd : {master, slave, null}) close(fd);

  write("file", "x");
  mkdir("sub");
  ASSERT_EQ(symlink("../file", at("sub/link").c_str()), 0);
  // Both sides are resolved, because the scratch path may itself run through a symlink.
  EXPECT_EQ(os::canonical_path(at("sub/./link")), os::canonical_path(at("file")));
  EXPECT_EQ(os::canonical_path(at("sub/../file")).find(".."), std::string::npos);
  EXPECT_EQ(os::canonical_path(at("missing")), "");
}

TEST_F(Processes, ReplacedWithExactlyItsArgumentsAndEnvironment) {
  // A failed replacement returns the error text, which is why this call can run in the test
  // process itself.
  EXPECT_EQ(os::replace_process(at("missing"), {"missing"}, {}), "No such file or directory");
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Set after the fork, so the parent's environment stays untouched.
    setenv("LEAKED", "1", 1);
    os::replace_process("/bin/sh", {"sh", "-c", "test \"$ONLY\" = 1 && test -z \"$LEAKED\" && test \"$0\" = sh"},
                        {"ONLY=1"});
    // Reached only if the replacement failed; 99 tells that apart from the 1 of a failed shell
    // test.
    _exit(99);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace

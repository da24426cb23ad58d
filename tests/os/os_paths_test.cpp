// Linux paths and the process: what a path names, the working directory, standard output
// muted, a terminal's name, wait statuses; and the SIGBUS guard of the mapped reads, which
// holds whichever of the first mapping and the interactive handlers came first.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "os/os.h"
#include "tests/os/os_fixture.h"

namespace {

using ostest::ScratchDir;

class Paths : public ScratchDir {};

TEST_F(Paths, KindIdentityAndExecutePermission) {
  write("plain", "x", 0644);
  write("tool", "#!/bin/sh\n", 0755);
  mkdir("sub");
  ASSERT_EQ(symlink("plain", at("link").c_str()), 0);
  ASSERT_EQ(symlink("nowhere", at("dangling").c_str()), 0);
  struct Case {
    const char* name;
    os::PathKind kind;
  } cases[] = {{"plain", os::PathKind::Regular},   {"link", os::PathKind::Regular},
               {"sub", os::PathKind::Directory},   {"dangling", os::PathKind::None},
               {"missing", os::PathKind::None}};
  for (const Case& c : cases) EXPECT_EQ(os::path_kind(at(c.name)), c.kind) << c.name;
  EXPECT_EQ(os::path_kind("/dev/null"), os::PathKind::Other);

  os::FileId a, b, c;
  ASSERT_TRUE(os::file_id(at("plain"), a));
  ASSERT_TRUE(os::file_id(at("link"), b));  // a link is the file it names
  ASSERT_TRUE(os::file_id(at("tool"), c));
  EXPECT_TRUE(a.dev == b.dev && a.ino == b.ino);
  EXPECT_FALSE(a.dev == c.dev && a.ino == c.ino);
  EXPECT_FALSE(os::file_id(at("missing"), a));

  EXPECT_TRUE(os::may_execute(at("tool")));
  if (!ostest::running_as_root()) {
    EXPECT_FALSE(os::may_execute(at("plain")));
  }
  EXPECT_FALSE(os::may_execute(at("missing")));
}

TEST_F(Paths, DirectoriesAreMadeEnteredAndNamed) {
  const std::string before = os::working_dir();
  EXPECT_TRUE(os::make_dir(at("made"), 0750));
  EXPECT_TRUE(os::make_dir(at("made"), 0750));  // already there
  EXPECT_FALSE(os::make_dir(at("no/such/parent"), 0750));
  EXPECT_EQ(os::change_dir(at("missing")), "No such file or directory");
  ASSERT_EQ(os::change_dir(at("made")), "");
  EXPECT_EQ(os::working_dir(), at("made"));
  // A working directory that was removed has no name.
  ASSERT_EQ(rmdir(at("made").c_str()), 0);
  EXPECT_EQ(os::working_dir(), "");
  ASSERT_EQ(os::change_dir(before), "");
  write("f", "x", 0600);
  EXPECT_TRUE(os::set_mode(at("f"), 0640));
  struct stat st;
  ASSERT_EQ(stat(at("f").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_FALSE(os::set_mode(at("missing"), 0640));
}

TEST_F(Paths, MutedStandardOutputWritesNothingAndComesBack) {
  std::fflush(stdout);
  const int keep = dup(1);
  const int file = open(at("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(dup2(file, 1), 0);
  close(file);
  const int saved = os::mute_stdout();
  ASSERT_GE(saved, 0);
  ASSERT_EQ(::write(1, "hidden", 6), 6);
  os::unmute_stdout(saved);
  ASSERT_EQ(::write(1, "shown", 5), 5);
  dup2(keep, 1);
  close(keep);
  EXPECT_EQ(read("out"), "shown");
  os::unmute_stdout(-1);  // nothing to give back: nothing happens
}

TEST(Process, TerminalNamesAndWaitStatuses) {
  int master = -1, slave = -1;
  char name[256];
  ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
  EXPECT_EQ(os::terminal_name(slave), name);
  const int null = open("/dev/null", O_RDONLY);
  EXPECT_EQ(os::terminal_name(null), "");
  EXPECT_EQ(os::terminal_name(-1), "");
  close(null);
  close(slave);
  close(master);

  const pid_t exits = fork();
  if (exits == 0) _exit(7);
  const pid_t killed = fork();
  if (killed == 0) {
    raise(SIGTERM);
    _exit(0);
  }
  int s1 = 0, s2 = 0;
  ASSERT_EQ(waitpid(exits, &s1, 0), exits);
  ASSERT_EQ(waitpid(killed, &s2, 0), killed);
  EXPECT_FALSE(os::ended_by_signal(s1));
  EXPECT_EQ(os::end_number(s1), 7);
  EXPECT_TRUE(os::ended_by_signal(s2));
  EXPECT_EQ(os::end_number(s2), SIGTERM);
}

// A mapped file cut short under its mapping: the next read is a read error, whether the
// interactive handlers were installed before the first mapping or after it.
TEST_F(Paths, TheMappedReadsGuardHoldsInEitherOrder) {
  write("DATA.DAT", std::string(4 * 4096, 'r'));
  for (bool handlers_first : {true, false}) {
    SCOPED_TRACE(handlers_first ? "handlers first" : "mapping first");
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      if (handlers_first) os::install_signal_handlers();
      os::RecFile f;
      char buf[4096];
      if (os::rec_open_read(f, at("DATA.DAT"), 4096) != 0) _exit(10);
      os::rec_map(f);
      for (int i = 0; i <= os::kReadsBeforeMapping; ++i)  // the last read maps the file
        if (os::rec_read_at(f, 0, buf) != 0) _exit(11);
      if (!handlers_first) os::install_signal_handlers();
      if (truncate(at("DATA.DAT").c_str(), 4096) != 0) _exit(12);
      const int rc = os::rec_read_at(f, 3, buf);
      _exit(rc == 100 ? 0 : 13);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    write("DATA.DAT", std::string(4 * 4096, 'r'));
  }
}

}  // namespace

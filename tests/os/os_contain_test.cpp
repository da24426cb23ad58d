// Containment's kernel side: a started program's name resolved as the kernel resolves it (a
// table of links, "..", loops, against the kernel's own answer through O_PATH), and whether the
// session could change a name on the way (its own directory, a sticky one).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "os/contain.h"
#include "tests/os/os_fixture.h"

namespace {

class ContainPaths : public ostest::ScratchDir {};

// The kernel's resolution of name from dir: the path of the file it opens, or "" (none).
std::string kernel_path(const std::string& dir, const std::string& name) {
  const int d = open(dir.c_str(), O_PATH | O_DIRECTORY);
  const int fd = openat(d, name.c_str(), O_PATH);
  close(d);
  if (fd < 0) return std::string();
  char buf[4096];
  const ssize_t n = readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), buf, sizeof buf);
  close(fd);
  return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

TEST_F(ContainPaths, NamesResolveAsTheKernelResolvesThem) {
  char real[4096];
  ASSERT_TRUE(realpath(dir_.c_str(), real));
  const std::string d = real;
  mkdir("bin");
  mkdir("deep");
  mkdir("deep/er");
  write("bin/prog", "#!/bin/sh\n", 0755);
  ASSERT_EQ(symlink("bin/prog", at("rel").c_str()), 0);
  ASSERT_EQ(symlink((d + "/bin/prog").c_str(), at("abs").c_str()), 0);
  ASSERT_EQ(symlink("rel", at("chain").c_str()), 0);
  ASSERT_EQ(symlink("../bin", at("deep/er/up").c_str()), 0);
  ASSERT_EQ(symlink("deep/er", at("er").c_str()), 0);
  ASSERT_EQ(symlink("loop2", at("loop1").c_str()), 0);
  ASSERT_EQ(symlink("loop1", at("loop2").c_str()), 0);
  ASSERT_EQ(symlink("nothing", at("dangling").c_str()), 0);
  ASSERT_EQ(symlink("/", at("root").c_str()), 0);
  const char* names[] = {
      "bin/prog", "./bin/prog", "bin//prog", "rel", "abs", "chain", "deep/er/up/prog",
      "er/up/prog",        // a link to a directory, then a link in it
      "er/../er/up/prog",  // ".." after a link goes to the target's parent
      "deep/../bin/prog", "deep/er/../../bin/prog", "loop1", "dangling", "bin/prog/x",
      "missing/prog", "root/bin/sh", "/bin/sh", "../../../../../../../../bin/sh"};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    const os::internal::ResolvedName r = os::internal::resolve_name_from(d, name);
    const std::string kernel = kernel_path(d, name);
    EXPECT_EQ(r.found, !kernel.empty());
    if (!kernel.empty()) {
      EXPECT_EQ(r.path, kernel);
    }
  }
}

TEST_F(ContainPaths, ANameThroughADirectoryTheSessionMayChangeIsNoted) {
  char real[4096];
  ASSERT_TRUE(realpath(dir_.c_str(), real));
  const std::string d = real;
  const bool root = geteuid() == 0;
  // Writable by all: the session's, for root too (whose system files only root may write).
  mkdir("open");
  ASSERT_EQ(chmod(at("open").c_str(), 0777), 0);
  write("open/prog", "", 0755);
  EXPECT_TRUE(os::internal::resolve_name_from(d, "open/prog").through_writable);
  EXPECT_TRUE(os::internal::resolve_name_from(d, "open/missing").through_writable);
  EXPECT_FALSE(os::internal::resolve_name_from("/", "bin/sh").through_writable);
  // A sticky directory anyone may write: only an entry of the session's own can be replaced, and
  // a name not there yet can be made.
  mkdir("sticky");
  ASSERT_EQ(chmod(at("sticky").c_str(), 01777), 0);
  write("sticky/mine", "", 0755);
  const std::string sticky = d + "/sticky";
  EXPECT_EQ(os::internal::resolve_name_from(sticky, "mine").through_writable, !root);
  EXPECT_TRUE(os::internal::resolve_name_from(sticky, "absent").through_writable);
  if (root) {
    write("sticky/other", "", 0755);
    ASSERT_EQ(chown(at("sticky/other").c_str(), 65534, 65534), 0);
    EXPECT_TRUE(os::internal::resolve_name_from(sticky, "other").through_writable);
  }
}

}  // namespace

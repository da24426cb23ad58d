// The scratch directory fixture shared by the operating system layer's tests.
#include "tests/os/os_fixture.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace ostest {

// A TempDir held from SetUp to TearDown owns the directory, and the helpers build their paths from
// its name in dir_.
void ScratchDir::SetUp() {
  tmp_ = std::make_unique<testkit::TempDir>();
  dir_ = tmp_->path();
}

void ScratchDir::TearDown() {
  // A test may have taken the directory's own permissions away.
  std::error_code ec;
  // The error_code overload reports failure without throwing, so cleanup goes on.
  std::filesystem::permissions(dir_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ec);
  tmp_.reset();
}

std::string ScratchDir::at(const std::string& rel) const { return dir_ + "/" + rel; }

void ScratchDir::write(const std::string& rel, const std::string& bytes, int mode) const {
  // The temporary stream closes at the end of this statement, so the bytes are written before
  // chmod.
  std::ofstream(at(rel), std::ios::binary) << bytes;
  ASSERT_EQ(chmod(at(rel).c_str(), static_cast<mode_t>(mode)), 0);
}

std::string ScratchDir::read(const std::string& rel) const {
  // A missing file reads as an empty string.
  std::ifstream in(at(rel), std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void ScratchDir::mkdir(const std::string& rel) const {
  ASSERT_EQ(::mkdir(at(rel).c_str(), 0755), 0) << rel;
}

std::string rel_to(const std::string& dir, const std::string& path) {
  // Comparing the slash too keeps "/tmp/ab/x" from matching "/tmp/a".
  if (path.compare(0, dir.size() + 1, dir + "/") == 0) return path.substr(dir.size() + 1);
  return path;
}

bool running_as_root() { return geteuid() == 0; }

}  // namespace ostest

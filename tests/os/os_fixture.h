// A scratch directory per test, and small helpers for writing and reading files in it.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/common/kit.h"

namespace ostest {

// Makes a fresh directory under the system's temporary directory and removes it afterwards.
class ScratchDir : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // dir_ + "/" + rel
  std::string at(const std::string& rel) const;
  void write(const std::string& rel, const std::string& bytes, int mode = 0644) const;
  std::string read(const std::string& rel) const;
  void mkdir(const std::string& rel) const;
  std::string dir_;

 private:
  std::unique_ptr<testkit::TempDir> tmp_;
};

// The Linux path a DOS name resolves to, relative to the scratch directory (the directory's own
// prefix cut off), so that expectations read as names.
std::string rel_to(const std::string& dir, const std::string& path);

bool running_as_root();

}  // namespace ostest

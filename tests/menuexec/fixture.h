// Shared set-up of the executor's headless tests: a reset console, executor state and exit
// chain, halts turned into exceptions, and menu files written with the project's own packer.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "console/console.h"
#include "os/os.h"
#include "menuexec/exitproc.h"
#include "menuexec/menuexec.h"
#include "tests/common/kit.h"
#include "toolkit/windows.h"

inline void ThrowHalt(int code) { testkit::ThrowHalt(code); }

inline MenuRecord Item(const std::string& description, uint8_t level = 0,
                       const std::string& program = "RETURN", const std::string& help = "") {
  MenuRecord r;
  r.SecurityLevel = level;
  r.TextColor = 14;
  r.MenuColor = 1;
  r.HighlightColor = 15;
  r.ShadowColor = 8;
  r.MenuTitle = "Test Menu";
  r.Description = description;
  r.ProgramName = program;
  r.HelpMessage = help;
  return r;
}

inline std::string MenuBytes(const std::vector<MenuRecord>& items) {
  std::string bytes;
  uint8_t buf[kMenuRecordSize];
  for (const MenuRecord& r : items) {
    PackMenuRecord(r, buf);
    bytes.append(reinterpret_cast<const char*>(buf), kMenuRecordSize);
  }
  return bytes;
}

class ExecTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tmp_ = std::make_unique<testkit::TempDir>();
    dir_ = tmp_->path();
    testkit::ResetProcess(true, RESET_EXEC);
  }
  void TearDown() override {
    testkit::FinishProcess();
    tmp_.reset();
  }
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  std::string Write(const std::string& name, const std::string& bytes) const {
    std::string p = Path(name);
    FILE* f = std::fopen(p.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    return p;
  }
  // Runs f and gives the exit code it ended the program with, or -1 when it returned.
  template <typename F>
  int HaltCode(F f) {
    return testkit::HaltCode(f);
  }
  std::unique_ptr<testkit::TempDir> tmp_;
  std::string dir_;
};

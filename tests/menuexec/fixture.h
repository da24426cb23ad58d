// Shared set-up of the executor's headless tests: a reset console, executor state and exit
// chain, halts turned into exceptions, and menu files written with the project's own packer.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/os.h"
#include "menuexec/menuexec.h"
#include "toolkit/windows.h"

inline void ThrowHalt(int code) { throw os::Halted{code}; }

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
    char tmpl[] = "/tmp/menuexec-test-XXXXXX";
    dir_ = mkdtemp(tmpl);
    con::headless_reset(true);
    os::reset_exit_procs();
    os::set_halt_handler(&ThrowHalt);
    RESET_EXEC();
    INIT_WINDOWS();
  }
  void TearDown() override {
    os::set_halt_handler(nullptr);
    os::reset_exit_procs();
    os::use_real_clock();
    DONE_WINDOWS();
    std::string cmd = "rm -rf '" + dir_ + "'";
    if (std::system(cmd.c_str()) != 0) ADD_FAILURE() << "cannot remove " << dir_;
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
    try {
      f();
    } catch (const os::Halted& h) {
      return h.code;
    }
    return -1;
  }
  std::string dir_;
};

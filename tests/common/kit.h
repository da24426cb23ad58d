// The test kit shared by every headless test: one reset of everything process-wide, the checks
// of every layer's invariants at a test's end, a temporary directory, and the outcome of a call
// that may end the program.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "os/os.h"

namespace testkit {

// The halt handler of every test: the end of the program comes back as os::Halted.
[[noreturn]] void ThrowHalt(int code);

// Everything process-wide back at its start: the headless console (colour or monochrome, no
// key script), no exit procedures, halts thrown, the real clock, the failure seam disarmed, the
// I/O counters 0, the window stack set up, the keyed layer's page buffer fresh; then the
// program's own state through programReset when given.
void ResetProcess(bool color = true, void (*programReset)() = nullptr);
// A test's end: every layer's invariants hold (console window and cursor, window stack, page
// buffer), then the halt handler, exit procedures, clock and failure seam go back to normal.
void FinishProcess();

// Runs f; the code it ended the program with, or -1 when it returned.
template <class F>
int HaltCode(F f) {
  try {
    f();
  } catch (const os::Halted& h) {
    return h.code;
  }
  return -1;
}

// A fresh directory under the system's temporary directory, removed with everything in it when
// the object ends. With enter, it is the working directory meanwhile.
class TempDir {
 public:
  explicit TempDir(bool enter = false);
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string at(const std::string& name) const { return path_ + "/" + name; }
  // Removes everything inside, the directory itself stays.
  void empty() const;

 private:
  std::string path_, old_cwd_;
};

// A command of the account tools (useradd, groupadd, usermod, userdel ...), its output
// discarded; true when it succeeded. A tool that finds the account files locked by another
// program (another test run's useradd, say) is run again, for up to ten seconds, as the tools
// themselves ask ("try again later").
bool AccountCommand(const std::string& cmd);

// A fixture that resets the process before each test and checks it after.
class ProcessTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetProcess(); }
  void TearDown() override { FinishProcess(); }
};

}  // namespace testkit

// The shared test kit (see kit.h).
#include "tests/common/kit.h"

#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "console/console.h"
#include "keyed/internal.h"
#include "keyed/keyed.h"
#include "toolkit/audit.h"
#include "toolkit/windows.h"

namespace testkit {

// Brackets each headless test between a reset and a check of process-wide state, and lends it
// scratch directories and account commands. ResetProcess installs the throwing halt handler, so
// code that ends the program unwinds to HaltCode as an exception; FinishProcess checks the
// invariants before it undoes that setup.
void ThrowHalt(int code) { throw os::Halted{code}; }

void ResetProcess(bool color, void (*programReset)()) {
  con::headless_reset(color);
  os::reset_exit_procs();
  os::set_halt_handler(ThrowHalt);
  os::use_real_clock();
  os::disarm_failures();
  INIT_WINDOWS();
  keyed::Buffer.DenyMemory = false;
  InitPageBuffer();
  if (programReset != nullptr) programReset();
  // Cleared last, so that I/O done by the steps above, programReset included, does not count
  // towards the test.
  os::reset_io_counts();
}

void FinishProcess() {
  EXPECT_TRUE(con::is_sound()) << "console window or cursor out of place";
  EXPECT_TRUE(WindowsAreSound()) << "window stack";
  EXPECT_TRUE(PageBufferIsSound()) << "page buffer";
  os::disarm_failures();
  os::set_halt_handler(nullptr);
  os::reset_exit_procs();
  os::use_real_clock();
}

TempDir::TempDir(bool enter) {
  std::string tmpl = (std::filesystem::temp_directory_path() / "menutest-XXXXXX").string();
  // mkdtemp replaces the X's in place, so afterwards tmpl holds the name of the directory made.
  if (mkdtemp(tmpl.data()) == nullptr) throw std::filesystem::filesystem_error("mkdtemp", std::error_code(errno, std::generic_category()));
  path_ = tmpl;
  if (enter) {
    old_cwd_ = std::filesystem::current_path().string();
    std::filesystem::current_path(path_);
  }
}

TempDir::~TempDir() {
  // With an error_code these calls report failure instead of throwing out of the destructor.
  std::error_code ec;
  if (!old_cwd_.empty()) std::filesystem::current_path(old_cwd_, ec);
  std::filesystem::remove_all(path_, ec);
}

void TempDir::empty() const {
  for (const auto& e : std::filesystem::directory_iterator(path_)) std::filesystem::remove_all(e.path());
}

bool AccountCommand(const std::string& cmd) {
  const TempDir tmp;
  const std::string err = tmp.at("err");
  for (int i = 0; i < 100; ++i) {
    if (std::system((cmd + " >/dev/null 2>'" + err + "'").c_str()) == 0) return true;
    std::ifstream in(err);
    std::stringstream text;
    text << in.rdbuf();
    // Only an error text containing "lock" earns another try; any other failure ends the loop at
    // once.
    if (text.str().find("lock") == std::string::npos) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

}  // namespace testkit

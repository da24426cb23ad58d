// The headless fixture of the usermaint tests (see fixture.h).
#include "tests/usermaint/fixture.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "console/console.h"
#include "console/keys.h"
#include "os/os.h"
#include "keyed/check.h"
#include "keyed/keyed.h"
#include "toolkit/windows.h"
#include "tests/common/userdict.h"
#include "usermaint/usermaint.h"

const std::string kF1 = key::ext(key::kF1), kF2 = key::ext(key::kF2), kF5 = key::ext(key::kF5),
                  kF10 = key::ext(key::kF10), kUp = key::ext(key::kUp), kDown = key::ext(key::kDown),
                  kHome = key::ext(key::kHome), kEnd = key::ext(key::kEnd), kPgUp = key::ext(key::kPgUp),
                  kPgDn = key::ext(key::kPgDn), kCtrlPgUp = key::ext(key::kCtrlPgUp),
                  kCtrlPgDn = key::ext(key::kCtrlPgDn), kCtrlHome = key::ext(key::kCtrlHome),
                  kEnter = "\r", kEsc = "\x1b", kTab = "\t";

std::string Keys(std::initializer_list<std::string> pieces) {
  std::string s;
  for (const std::string& p : pieces) s += p;
  return s;
}

void UsermaintTest::SetUp() {
  tmp_ = std::make_unique<testkit::TempDir>(true);
  dir_ = tmp_->path();
  Fresh();
}

void UsermaintTest::Fresh() {
  RESET_USERMAINT();  // gives the lock back before the files go
  tmp_->empty();
  testkit::ResetProcess(true, RESET_USERMAINT);
  con::headless_idle_limit(60000);  // a wait for a key ends the run once the script is used up
}

void UsermaintTest::TearDown() {
  testkit::FinishProcess();
  RESET_USERMAINT();  // gives the lock back
  tmp_.reset();
}

namespace {
std::string g_screen;  // the screen as the run left it, before the exit procedure cleared it
void Snapshot() { g_screen = con::dump_screen(); }
}  // namespace

int UsermaintTest::Run(const std::string& keys) {
  RESET_USERMAINT();
  os::reset_exit_procs();
  InitPageBuffer();
  con::headless_feed(keys);
  g_screen.clear();
  try {
    START_UP();
    // Newer than the program's exit procedure, so it runs first.
    os::push_exit_proc(Snapshot);
    for (;;) FORM_CYCLE();
  } catch (const os::Halted& h) {
    return h.code;
  }
}

std::map<std::string, UserRecord> UsermaintTest::Users() {
  std::map<std::string, UserRecord> users;
  try {
    ReadUsers(users);
  } catch (const os::Halted&) {
    ADD_FAILURE() << "the dictionary is damaged beyond reading (the keyed layer stopped)";
  }
  return users;
}

void UsermaintTest::ReadUsers(std::map<std::string, UserRecord>& users) {
  RecordFile f;
  KeyIndex x;
  OpenFile(f, kUserDataFile, kUserRecordSize);
  EXPECT_TRUE(AccessOK) << "USERDTY.DAT";
  if (!AccessOK) return;
  OpenIndex(x, kUserIndexFile, kUserKeyLength, kUserDuplicates);
  EXPECT_TRUE(AccessOK) << "USERDTY.IDX";
  if (!AccessOK) {
    CloseFile(f);
    return;
  }
  // Both files sound, and every key names a live record.
  CheckResult data, tree;
  std::vector<bool> free;
  CheckDataFile(f, data, &free);
  CheckIndex(x, tree);
  for (const std::string& p : data.Problems) ADD_FAILURE() << "USERDTY.DAT: " << p;
  for (const std::string& p : tree.Problems) ADD_FAILURE() << "USERDTY.IDX: " << p;
  for (int32_t r : tree.Refs)
    EXPECT_TRUE(r >= 1 && r < f.RecordCount && !free[static_cast<size_t>(r)]) << "key names record " << r;
  dict::ReadInKeyOrder(f, x, users);
  CloseIndex(x);
  CloseFile(f);
  return;
}

bool UsermaintTest::Exists(const std::string& name) const { return std::filesystem::exists(name); }

std::string UsermaintTest::Row(int row) {
  size_t at = 0;
  for (int r = 1; r < row && at != std::string::npos; ++r) {
    at = g_screen.find('\n', at);
    if (at != std::string::npos) ++at;
  }
  if (at == std::string::npos || at >= g_screen.size()) return std::string();
  return g_screen.substr(at, 80);
}

bool UsermaintTest::ScreenHas(const std::string& text) { return g_screen.find(text) != std::string::npos; }

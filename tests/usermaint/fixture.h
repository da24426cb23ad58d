// The headless fixture of the usermaint tests: a fresh working directory, a fresh console with
// a key script, and halts caught as exceptions, so that a test runs the real routines and then
// reads the files back.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "console/keys.h"
#include "tests/common/kit.h"
#include "toolkit/userrec.h"

class UsermaintTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Empties the working directory and resets console, keyed layer and program state, for the
  // next row of a table.
  void Fresh();
  // Runs usermaint from its start-up with these keys; returns the halt code (250 when the key
  // script ran out, the usual end of a scripted run).
  int Run(const std::string& keys);
  // The user dictionary as the index orders it: id -> record. Fails the test when a key names
  // a record that does not hold that id.
  std::map<std::string, UserRecord> Users();
  bool Exists(const std::string& name) const;
  void ReadUsers(std::map<std::string, UserRecord>& users);
  // The screen as the last Run left it when its key script ran out (before the exit procedure
  // cleared it): a row's 80 characters, and a search of the whole screen.
  static std::string Row(int row);
  static bool ScreenHas(const std::string& text);

  std::unique_ptr<testkit::TempDir> tmp_;
  std::string dir_;
};

// Keys for scripts: F-keys and the like as the console reads them.
std::string Keys(std::initializer_list<std::string> pieces);
extern const std::string kF1, kF2, kF5, kF10, kUp, kDown, kHome, kEnd, kPgUp, kPgDn, kCtrlPgUp,
    kCtrlPgDn, kCtrlHome, kEnter, kEsc, kTab;

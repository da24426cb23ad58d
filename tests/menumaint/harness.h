// Shared fixture of the menu editor's headless tests: a scratch directory as the current
// directory, the headless console, a halt that throws, and helpers for key scripts and for the
// records of a menu definition file.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/keys.h"
#include "os/os.h"
#include "menumaint/editor.h"
#include "toolkit/menufile.h"
#include "tests/common/kit.h"
#include "toolkit/windows.h"

namespace mm {

inline const std::string kEnter = "\r", kEsc = "\x1b", kTab = "\t", kBs = "\b";
inline const std::string kUp = key::ext(key::kUp), kDown = key::ext(key::kDown),
                         kShiftTab = key::ext(key::kShiftTab), kF1 = key::ext(key::kF1),
                         kF2 = key::ext(key::kF2), kF10 = key::ext(key::kF10),
                         kDel = key::ext(key::kDel), kEnd = key::ext(key::kEnd),
                         kHome = key::ext(key::kHome), kLeft = key::ext(key::kLeft),
                         kRight = key::ext(key::kRight), kPgUp = key::ext(key::kPgUp),
                         kPgDn = key::ext(key::kPgDn);

inline std::string repeat(const std::string& s, int n) {
  std::string r;
  for (int i = 0; i < n; ++i) r += s;
  return r;
}

// Also cuts: pad("Short", 3) gives "Sho".
inline std::string pad(const std::string& s, size_t n) {
  std::string r = s;
  r.resize(n, ' ');
  return r;
}

// The level and colours keep only their low 8 bits, so a level of 300 would become 44. Colours
// left out are 0.
inline MenuRecord item(const std::string& title, const std::string& desc, int level,
                       const std::string& prog, const std::string& help, int text = 0,
                       int menu = 0, int high = 0, int shadow = 0) {
  MenuRecord r;
  r.MenuTitle = title;
  r.Description = desc;
  r.SecurityLevel = static_cast<uint8_t>(level);
  r.ProgramName = prog;
  r.HelpMessage = help;
  r.TextColor = static_cast<uint8_t>(text);
  r.MenuColor = static_cast<uint8_t>(menu);
  r.HighlightColor = static_cast<uint8_t>(high);
  r.ShadowColor = static_cast<uint8_t>(shadow);
  return r;
}

// A file that cannot be opened gives an empty string, just like an empty file; a test that must
// tell the two apart has to ask the file system.
inline std::string file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Replaces what the file held. The stream is a temporary, closed at the end of the statement, so
// the bytes are written out before the program under test opens the file.
inline void write_bytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Records follow each other with no header or separator, so record i starts at byte i *
// kMenuRecordSize and a test can patch single bytes by offset.
inline std::string pack(const std::vector<MenuRecord>& recs) {
  std::string out;
  for (const MenuRecord& r : recs) {
    uint8_t raw[kMenuRecordSize];
    PackMenuRecord(r, raw);
    out.append(reinterpret_cast<const char*>(raw), kMenuRecordSize);
  }
  return out;
}

inline std::vector<MenuRecord> records(const std::string& path) {
  std::string b = file_bytes(path);
  std::vector<MenuRecord> v;
  // Stops at the last whole record: a trailing piece shorter than kMenuRecordSize is left out, and
  // an empty or missing file gives no records.
  for (size_t off = 0; off + kMenuRecordSize <= b.size(); off += kMenuRecordSize) {
    MenuRecord r;
    UnpackMenuRecord(reinterpret_cast<const uint8_t*>(b.data() + off), r);
    v.push_back(r);
  }
  return v;
}

[[noreturn]] inline void throw_halt(int code) { testkit::ThrowHalt(code); }

// A test prepares files by relative name, hands its keys to run, then looks at the screen, the
// editor's state and the files left behind. Some tests call TearDown and SetUp themselves between
// table rows, so the pair must work repeatedly within one test.
class EditorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tmp_ = std::make_unique<testkit::TempDir>(true);
    dir_ = tmp_->path();
    testkit::ResetProcess(true, RESET_EDITOR);
  }
  void TearDown() override {
    testkit::FinishProcess();
    tmp_.reset();
  }
  // The next row of a table: the directory emptied and everything reset.
  void Fresh() {
    // Same order as in TearDown, the process state first and the files after it, but the directory
    // itself stays, so dir_ remains valid.
    testkit::FinishProcess();
    tmp_->empty();
    testkit::ResetProcess(true, RESET_EDITOR);
  }

  // Runs the program on the key script; returns the exit code (the script's end is
  // con::kScriptEnded).
  int run(const std::string& keys) {
    // Keys can also be fed before this call: the failed-save test queues the file name first and
    // passes only Esc here.
    con::headless_feed(keys);
    try {
      MENUMAINT();
    } catch (const os::Halted& h) {
      // The end of the program arrives as an exception carrying its exit code, for example 0 after
      // a confirmed end-program question or os::kExitRuntime after a failed save.
      return h.code;
    }
  }

  // Each name is followed by a space, so a lone file reads "OLD.MDF " with the space at the end.
  // The directory order is unspecified; with several files, search the result instead of comparing
  // it whole.
  std::string names() const {
    std::string s;
    for (const auto& e : std::filesystem::directory_iterator(dir_)) s += e.path().filename().string() + " ";
    return s;
  }

  std::unique_ptr<testkit::TempDir> tmp_;
  std::string dir_;
};

}  // namespace mm

// Shared fixture of the keyed-file tests: each test runs in a fresh temporary directory with the
// headless console, a halt that throws os::Halted, the layer reset, and the I/O counters at 0.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "console/console.h"
#include "os/os.h"
#include "keyed/check.h"
#include "keyed/internal.h"
#include "keyed/keyed.h"
#include "tests/common/kit.h"

[[noreturn]] inline void ThrowHalted(int code) { testkit::ThrowHalt(code); }

using Bytes = std::vector<uint8_t>;

inline Bytes ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
inline void WriteBytes(const std::string& path, const Bytes& b) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}
inline std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
inline int32_t I32At(const Bytes& b, size_t off) { return layout::GetI32(b.data() + off); }
// Reads the header often enough that the file is read through its mapping from then on (a file
// read only a few times is read by system calls).
inline void ReadUntilMapped(os::RecFile& f) {
  static uint8_t rec[MaxDataRecSize];
  for (int i = 0; i <= os::kReadsBeforeMapping; ++i) os::rec_read_at(f, 0, rec);
}

// Outcome of a call that should end the program through the fatal path.
struct FatalOutcome {
  bool halted = false;
  int code = -1;
  std::string report;  // KACCESS.ERR, "" when none was written
};

class KeyedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tmp_ = std::make_unique<testkit::TempDir>(true);
    dir_ = tmp_->path();
    // The buffer may grow and files are mapped, as in the programs (a test may switch them off).
    keyed::Buffer.MaxSlots = kMaxSlots;
    os::set_record_mapping(true);
    testkit::ResetProcess();
    os::use_virtual_clock({1988, 12, 21, 9, 5, 3, 0});
  }
  void TearDown() override {
    testkit::FinishProcess();
    tmp_.reset();
  }

  // Runs f, which must end the program through the fatal path; one key is fed for the box.
  FatalOutcome ExpectFatal(const std::function<void()>& f) {
    FatalOutcome o;
    unlink("KACCESS.ERR");
    con::headless_feed("\r");
    try {
      f();
    } catch (const os::Halted& h) {
      o.halted = true;
      o.code = h.code;
    }
    o.report = ReadText("KACCESS.ERR");
    InitPageBuffer();  // the fatal path leaves the operation depth raised
    return o;
  }

  // The index checker must find nothing wrong.
  static void ExpectSound(KeyIndex& x, const std::string& when = std::string()) {
    CheckResult r;
    CheckIndex(x, r);
    std::string all;
    for (const std::string& p : r.Problems) all += p + "\n";
    ASSERT_TRUE(r.Sound()) << when << "\n" << all;
  }

  std::unique_ptr<testkit::TempDir> tmp_;
  std::string dir_;
};

// The report lines after the time line, joined with CR LF.
inline std::string ReportBody(const std::string& report) {
  const size_t eol = report.find("\r\n");
  return eol == std::string::npos ? report : report.substr(eol + 2);
}

inline std::string Key8(int i) {
  char buf[16];
  snprintf(buf, sizeof buf, "K%07d", i);
  return buf;
}

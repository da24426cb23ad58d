// The program end: the exit procedure chain, halt, the run-time error line, the memory request
// that cannot be met; also the command line and the clock that tests steer.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "console/console.h"
#include "os/os.h"

// Under the address sanitizer a request that cannot be met must come back as null, as it does
// without it, so that the 203 path can be seen.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }

namespace {

std::vector<std::string> ran;

[[noreturn]] void throw_halted(int code) { throw os::Halted{code}; }

class ProgramEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    ran.clear();
    os::reset_exit_procs();
    os::set_halt_handler(throw_halted);
    con::headless_reset();
  }
  void TearDown() override {
    os::reset_exit_procs();
    os::set_halt_handler(nullptr);
  }
  // Runs f, which must end the program; the exit code.
  template <typename F>
  int end_code(F f) {
    try {
      f();
    } catch (const os::Halted& h) {
      return h.code;
    }
    ADD_FAILURE() << "the program did not end";
    return -1;
  }
};

TEST_F(ProgramEnd, ExitProceduresRunNewestFirstOnce) {
  os::push_exit_proc([] { ran.push_back("a"); });
  os::push_exit_proc([] { ran.push_back("b"); });
  os::push_exit_proc([] { ran.push_back("dropped"); });
  os::pop_exit_proc();
  os::push_exit_proc([] { ran.push_back("c"); });
  EXPECT_EQ(end_code([] { os::halt(3); }), 3);
  EXPECT_EQ(ran, (std::vector<std::string>{"c", "b", "a"}));
  ran.clear();
  EXPECT_EQ(end_code([] { os::halt(0); }), 0);   // the chain is used up
  EXPECT_TRUE(ran.empty());
}

TEST_F(ProgramEnd, HaltFromAnExitProcedureFinishesTheChainWithoutRepeats) {
  os::push_exit_proc([] { ran.push_back("a"); });
  os::push_exit_proc([] {
    ran.push_back("b");
    os::halt(7);
  });
  os::push_exit_proc([] { ran.push_back("c"); });
  EXPECT_EQ(end_code([] { os::halt(1); }), 7);
  EXPECT_EQ(ran, (std::vector<std::string>{"c", "b", "a"}));
}

TEST_F(ProgramEnd, RuntimeErrorWritesItsLineAfterTheExitProceduresAndEndsWithCode4) {
  os::push_exit_proc([] {
    ran.push_back(con::row_text(1).substr(0, 7));   // the line is not there yet
    con::write_text("Bye");                          // leaves the cursor in column 4
  });
  EXPECT_EQ(end_code([] { os::runtime_error(101); }), os::kExitRuntime);
  EXPECT_EQ(ran, (std::vector<std::string>{std::string(7, ' ')}));
  EXPECT_EQ(con::row_text(1).substr(0, 3), "Bye");
  EXPECT_EQ(con::row_text(2).substr(0, 18), "Runtime error 101 ");

  con::headless_reset();                             // cursor in column 1: no empty line
  EXPECT_EQ(end_code([] { os::runtime_error(2); }), os::kExitRuntime);
  EXPECT_EQ(con::row_text(1).substr(0, 16), "Runtime error 2 ");
}

TEST_F(ProgramEnd, MemoryThatCannotBeHadIsRuntimeError203) {
  void* p = os::get_mem(4000);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(static_cast<unsigned char*>(p)[3999], 0);
  os::free_mem(p);
  EXPECT_EQ(end_code([] { os::get_mem(SIZE_MAX / 2); }), os::kExitRuntime);
  EXPECT_EQ(con::row_text(1).substr(0, 18), "Runtime error 203 ");
}

TEST(CommandLine, ArgumentsAsTypedAndEmptyWhenMissing) {
  char prog[] = "menuexec", a1[] = "main", a2[] = "two words";
  char* argv[] = {prog, a1, a2, nullptr};
  os::set_args(3, argv);
  EXPECT_EQ(os::arg_count(), 2);
  EXPECT_EQ(os::arg(1), "main");
  EXPECT_EQ(os::arg(2), "two words");
  EXPECT_EQ(os::arg(0), "");
  EXPECT_EQ(os::arg(3), "");
  os::set_args(1, argv);
  EXPECT_EQ(os::arg_count(), 0);
  EXPECT_EQ(os::arg(1), "");
}

TEST(Clock, VirtualClockMovesOnlyWhenAdvancedAndCarriesIntoTheDate) {
  struct Case {
    os::DateTime start;
    long long ms;
    os::DateTime after;
  } cases[] = {
      {{2026, 12, 31, 23, 59, 59, 500}, 600, {2027, 1, 1, 0, 0, 0, 100}},
      {{2024, 2, 28, 23, 59, 59, 0}, 1000, {2024, 2, 29, 0, 0, 0, 0}},
      {{2023, 2, 28, 23, 59, 59, 0}, 1000, {2023, 3, 1, 0, 0, 0, 0}},
      {{1999, 6, 15, 10, 20, 30, 0}, 0, {1999, 6, 15, 10, 20, 30, 0}},
      {{2026, 1, 1, 0, 0, 0, 0}, 40LL * 86400000 + 3723004, {2026, 2, 10, 1, 2, 3, 4}},
  };
  for (const Case& c : cases) {
    os::use_virtual_clock(c.start);
    EXPECT_TRUE(os::virtual_clock());
    os::advance_clock(c.ms);
    os::DateTime t = os::now();
    const os::DateTime& e = c.after;
    EXPECT_EQ(std::vector<int>({t.year, t.month, t.day, t.hour, t.minute, t.second, t.millis}),
              std::vector<int>({e.year, e.month, e.day, e.hour, e.minute, e.second, e.millis}))
        << c.start.year << "-" << c.start.month << "-" << c.start.day << " + " << c.ms;
  }
  os::use_real_clock();
  EXPECT_FALSE(os::virtual_clock());
  os::DateTime t = os::now();
  EXPECT_GE(t.year, 2024);
  EXPECT_TRUE(t.month >= 1 && t.month <= 12 && t.day >= 1 && t.day <= 31);
  EXPECT_TRUE(t.hour <= 23 && t.minute <= 59 && t.second <= 59 && t.millis <= 999);
}

}  // namespace

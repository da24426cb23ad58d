// The command-line options reader: long options in both value forms and anywhere before "--",
// help and version, the operands in order, and each kind of refusal with its one reason.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "os/os.h"

namespace {

const std::vector<os::LongOption> kOptions = {{"flag", false}, {"value", true}, {"value-two", true}};

struct Read {
  std::string why;       // the refusal, empty when none
  std::string seen;      // "which=value;" per option, in order
  std::string operands;  // joined with spaces
};

Read ReadArgs(std::vector<std::string> args, const std::string& refuse_value = "") {
  args.insert(args.begin(), "prog");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  Read r;
  std::vector<char*> operands;
  r.why = os::read_options(static_cast<int>(args.size()), argv.data(), kOptions,
                           [&](int which, const std::string& value) {
                             r.seen += std::to_string(which) + "=" + value + ";";
                             return value == refuse_value && !value.empty() ? "no " + value : std::string();
                           },
                           operands);
  for (char* o : operands) r.operands += (r.operands.empty() ? "" : " ") + std::string(o);
  return r;
}

TEST(Options, AcceptedFormsGiveEachOptionInOrderAndTheOperands) {
  struct Case {
    std::vector<std::string> args;
    std::string seen, operands;
  } cases[] = {
      {{}, "", ""},
      {{"MENU"}, "", "MENU"},
      {{"--flag", "MENU", "--value", "5"}, "0=;1=5;", "MENU"},  // options after an operand too
      {{"--value=5", "--value", "6"}, "1=5;1=6;", ""},          // repeated: each one
      {{"--value="}, "1=;", ""},                                // an empty value is a value
      {{"--value", "--flag"}, "1=--flag;", ""},                 // the next word is the value
      {{"--", "--flag", "-x"}, "", "--flag -x"},                // after "--" everything is operand
      {{"-", "A"}, "", "- A"},
      {{"-h", "--version"}, "-1=;-2=;", ""},
  };
  for (const Case& c : cases) {
    const Read r = ReadArgs(c.args);
    SCOPED_TRACE(::testing::PrintToString(c.args));
    EXPECT_EQ(r.why, "");
    EXPECT_EQ(r.seen, c.seen);
    EXPECT_EQ(r.operands, c.operands);
  }
}

TEST(Options, RefusalsNameTheArgument) {
  struct Case {
    std::vector<std::string> args;
    std::string why;
  } cases[] = {
      {{"--nope"}, "unknown option --nope"},
      {{"--nope=3"}, "unknown option --nope"},
      {{"-q"}, "unknown option -q"},
      {{"--val", "5"}, "unknown option --val"},      // a beginning of a name is not the name
      {{"--value-t=5"}, "unknown option --value-t"},
      {{"--value"}, "--value needs a value"},
      {{"--flag=1"}, "--flag takes no value"},
      {{"--help=1"}, "--help takes no value"},
      {{"--value", "bad"}, "no bad"},                 // the caller's own reason
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    EXPECT_EQ(ReadArgs(c.args, "bad").why, c.why);
  }
}

}  // namespace

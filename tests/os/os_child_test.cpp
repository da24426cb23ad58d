// Look-ups in a child: the answer is what the work returned in another process, and a child
// that cannot finish leaves the work to this one.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "os/os.h"

namespace {

TEST(ChildLookUp, TheAnswerComesFromAnotherProcess) {
  const std::string parent = std::to_string(getpid());
  os::ChildAnswer a = os::ask_child([] { return std::to_string(getpid()); });
  ASSERT_GT(a.pid, 0);
  const std::string got = os::take_answer(a);
  EXPECT_FALSE(got.empty());
  EXPECT_NE(got, parent);
  EXPECT_EQ(a.pid, -1);
  EXPECT_EQ(a.fd, -1);
}

TEST(ChildLookUp, LongAnswersArriveWhole) {
  os::ChildAnswer a = os::ask_child([] { return std::string(200000, 'x') + "end"; });
  const std::string got = os::take_answer(a);
  EXPECT_EQ(got.size(), 200003u);
  EXPECT_EQ(got.substr(got.size() - 3), "end");
}

TEST(ChildLookUp, AChildThatFailsLeavesTheWorkToThisProcess) {
  const pid_t parent = getpid();
  os::ChildAnswer a = os::ask_child([parent] {
    if (getpid() != parent) _exit(1);  // the child: as if the look-up had crashed
    return std::string("here");
  });
  EXPECT_EQ(os::take_answer(a), "here");
}

TEST(ChildLookUp, AnAnswerNeverAskedIsAskedWhenTaken) {
  const std::string parent = std::to_string(getpid());
  os::ChildAnswer a;
  a.work = [] { return std::to_string(getpid()); };
  const std::string got = os::take_answer(a);
  EXPECT_FALSE(got.empty());
  EXPECT_NE(got, parent);
  os::ChildAnswer none;
  EXPECT_EQ(os::take_answer(none), "");
}

}  // namespace

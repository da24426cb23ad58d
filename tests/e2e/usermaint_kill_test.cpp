// usermaint killed with SIGKILL at random moments of a scripted series of changes (adds, an
// edit, deletes, an add that reuses a freed record): every time both files pass keyedtool
// check, and the dictionary holds every change whose cycle had ended, and at most the one
// change that was being made besides.
#include <signal.h>

#include <chrono>
#include <map>
#include <random>
#include <vector>

#include "tests/e2e/usermaint_scene.h"

namespace {

using namespace vt::keys;
using namespace umscene;

struct User {
  std::string name;
  int level;
  bool operator==(const User& o) const { return name == o.name && level == o.level; }
};
using Model = std::map<std::string, User>;

struct Change {
  std::string keys;
  std::string deletedId;  // a delete: done when the box is gone and the id shows in its field
  void (*apply)(Model&);
};

std::string Pad(const std::string& s, size_t n) { return s + std::string(n - s.size(), ' '); }

std::vector<Change> Script() {
  std::vector<Change> changes;
  const char* ids[] = {"K01", "K02", "K03", "K04", "K05", "K06"};
  for (int i = 0; i < 6; ++i) {
    std::string name = "User " + std::to_string(i + 1);
    changes.push_back({std::string(kHome) + kCtrlHome + AddKeys(ids[i], name, std::to_string(10 + i)), "", nullptr});
  }
  changes[0].apply = [](Model& m) { m["K01     "] = {Pad("User 1", 30), 10}; };
  changes[1].apply = [](Model& m) { m["K02     "] = {Pad("User 2", 30), 11}; };
  changes[2].apply = [](Model& m) { m["K03     "] = {Pad("User 3", 30), 12}; };
  changes[3].apply = [](Model& m) { m["K04     "] = {Pad("User 4", 30), 13}; };
  changes[4].apply = [](Model& m) { m["K05     "] = {Pad("User 5", 30), 14}; };
  changes[5].apply = [](Model& m) { m["K06     "] = {Pad("User 6", 30), 15}; };
  // Edit K02 through every field.
  changes.push_back({std::string(kHome) + kCtrlHome + "K02" + kEnter + kCtrlHome + "Edited Two" + kEnter + kCtrlHome + "99" +
                         kEnter,
                     "", [](Model& m) { m["K02     "] = {Pad("Edited Two", 30), 99}; }});
  changes.push_back({std::string(kHome) + kCtrlHome + "K03" + kF5 + "Y" + kEnter, "K03     ",
                     [](Model& m) { m.erase("K03     "); }});
  // Takes the record K03 had, from the head of the free chain.
  changes.push_back({std::string(kHome) + kCtrlHome + AddKeys("K07", "User 7", "7"), "",
                     [](Model& m) { m["K07     "] = {Pad("User 7", 30), 7}; }});
  changes.push_back({std::string(kHome) + kCtrlHome + "K01" + kF5 + "Y" + kEnter, "K01     ",
                     [](Model& m) { m.erase("K01     "); }});
  changes.push_back({std::string(kHome) + kCtrlHome + "K05" + kF5 + "Y" + kEnter, "K05     ",
                     [](Model& m) { m.erase("K05     "); }});
  changes.push_back({std::string(kHome) + kCtrlHome + AddKeys("K08", "User 8", "8"), "",
                     [](Model& m) { m["K08     "] = {Pad("User 8", 30), 8}; }});
  return changes;
}

// Keys are handled in order, so a marker typed after change k shows in the id field only once
// the change's cycle has ended: alone in a new cycle's blank field after a save, over the first
// characters of the id that stays on the form after a delete. Each change has its own marker.
std::string Marker(size_t k) { return std::string("?") + static_cast<char>('A' + k); }

bool Done(const vt::Terminal& t, const Change& c, size_t k) {
  std::string want = c.deletedId.empty() ? Pad(Marker(k), 8) : Marker(k) + c.deletedId.substr(2);
  return !t.contains("WARNING") && t.text_at(11, 5, 8) == want;
}

Model Read(const vt::TempDir& dir) {
  Model m;
  for (auto& [id, u] : ReadUsers(dir)) m[id] = {u.UserName, u.SecurityLevel};
  return m;
}

TEST(UsermaintKill, EveryKillLeavesSoundFilesHoldingEveryEndedCycle) {
  const std::vector<Change> changes = Script();
  std::vector<Model> after(1);  // after[k]: the dictionary once changes 1..k have ended
  for (const Change& c : changes) {
    after.push_back(after.back());
    c.apply(after.back());
  }
  const int kRuns = 36;
  for (int run = 0; run < kRuns; ++run) {
    std::mt19937 rng(static_cast<unsigned>(run));
    int killAt = static_cast<int>(rng() % changes.size());  // the change in flight when killed
    int delayMs = static_cast<int>(rng() % 40);  // before the first change: how long it may run
    SCOPED_TRACE("run " + std::to_string(run) + ": kill during change " + std::to_string(killAt + 1));
    vt::TempDir dir;
    vt::Terminal t;
    ASSERT_TRUE(t.start(Usermaint(dir))) << t.error();
    ASSERT_TRUE(WaitNewCycle(t)) << t.dump();
    // The changes before the one killed run to their end; how long they take sets the range of
    // the kill moment, so that kills fall inside a change rather than after it.
    using Clock = std::chrono::steady_clock;
    Clock::duration longest{};
    int ended = 0;
    for (; ended < killAt; ++ended) {
      const size_t k = static_cast<size_t>(ended);
      Clock::time_point start = Clock::now();
      t.send(changes[k].keys + Marker(k));
      ASSERT_TRUE(t.wait_for([&] { return Done(t, changes[k], k); })) << t.dump();
      longest = std::max(longest, Clock::now() - start);
    }
    long long rangeUs = std::chrono::duration_cast<std::chrono::microseconds>(longest).count();
    if (rangeUs <= 0) rangeUs = 1000 * (delayMs + 1);
    Clock::time_point until = Clock::now() + std::chrono::microseconds(rng() % static_cast<unsigned>(rangeUs + 1));
    t.send(changes[static_cast<size_t>(killAt)].keys);
    while (Clock::now() < until && !t.exited()) t.pump(0);
    ASSERT_EQ(kill(t.pid(), SIGKILL), 0);
    ASSERT_TRUE(t.wait_exit()) << t.dump();
    EXPECT_TRUE(t.killed_by_signal());

    std::string out;
    EXPECT_TRUE(DictionarySound(dir, out)) << out;
    Model now = Read(dir);
    EXPECT_TRUE(now == after[static_cast<size_t>(ended)] || now == after[static_cast<size_t>(ended) + 1])
        << now.size() << " users, expected " << after[static_cast<size_t>(ended)].size() << " or "
        << after[static_cast<size_t>(ended) + 1].size();

    // And the next usermaint starts on those files and can go on changing them.
    vt::Terminal again;
    ASSERT_TRUE(again.start(Usermaint(dir))) << again.error();
    ASSERT_TRUE(WaitNewCycle(again)) << again.dump();
    again.send(AddKeys("AFTER", "After", "1") + Marker(0));
    ASSERT_TRUE(again.wait_for([&] { return again.text_at(11, 5, 8) == Pad(Marker(0), 8); })) << again.dump();
    EndProgram(again);
    EXPECT_TRUE(DictionarySound(dir, out)) << out;
    Model last = Read(dir);
    EXPECT_EQ(last.count("AFTER   "), 1u);
    // The executor agrees: the new user logs in, a user whose delete had ended does not.
    EXPECT_TRUE(LogsIn(dir, "after"));
    if (last.count("K03     ") == 0) {
      EXPECT_FALSE(LogsIn(dir, "k03"));
    }
  }
}

}  // namespace

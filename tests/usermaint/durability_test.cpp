// The program stopped dead before each record write of a series of changes in turn (the write
// fails, the keyed layer's fatal path ends the run, and no exit procedure closes anything, as
// after a kill): every time both files are sound, every key names a live record, and the users
// are those after all the changes of the cycles that had ended, plus at most the changes of the
// cycle that was running.
#include <cstdio>
#include <vector>

#include "console/console.h"
#include "os/os.h"
#include "tests/common/userdict.h"
#include "tests/usermaint/fixture.h"
#include "usermaint/usermaint.h"

namespace {

struct User {
  std::string name;
  int level;
  bool operator==(const User& o) const { return name == o.name && level == o.level; }
};
using Model = std::map<std::string, User>;

std::string Id(const std::string& s) { return s + std::string(8 - s.size(), ' '); }
std::string Name(const std::string& s) { return s + std::string(30 - s.size(), ' '); }

struct Step {
  std::string keys;
  bool endsCycle;  // a save ends the cycle; after a delete the form stays in it
  std::string id;
  User user;  // name empty: the step deletes id
};

using Durability = UsermaintTest;

TEST_F(Durability, AStopBeforeAnyWriteLeavesSoundFilesAndTheChangesOfEveryEndedCycle) {
  auto add = [](const std::string& id, const std::string& name, int level) {
    return Step{Keys({kHome, kCtrlHome, id, kEnter, "Y", kEnter, name, kEnter, kCtrlHome, std::to_string(level), kEnter}),
                true, Id(id), {Name(name), level}};
  };
  auto del = [](const std::string& id) {
    return Step{Keys({kHome, kCtrlHome, id, kF5, "Y", kEnter}), false, Id(id), {}};
  };
  // 25 users to start with, so that adds split pages and deletes merge them.
  std::vector<Step> steps = {
      add("N01", "New One", 1),
      Step{Keys({kHome, kCtrlHome, "U003", kEnter, kCtrlHome, "Edited", kEnter, kCtrlHome, "77", kEnter}), true,
           Id("U003"), {Name("Edited"), 77}},
      del("U010"), add("N02", "New Two", 2),  // takes the record U010 had
      del("U002"), del("U004"), del("U006"), add("N03", "New Three", 3),
      add("N04", "New Four", 4),
  };
  Model start;
  for (int i = 1; i <= 25; ++i) {
    char id[8];
    std::snprintf(id, sizeof id, "U%03d", i);
    start[Id(id)] = {Name("Name " + std::to_string(i)), i};
  }
  std::vector<Model> after{start};      // after[j]: the users once steps 1..j are done
  std::vector<size_t> cycleEnd{0};      // cycleEnd[c]: the steps done once c cycles have ended
  std::string keys;
  for (size_t j = 0; j < steps.size(); ++j) {
    Model m = after.back();
    if (steps[j].user.name.empty())
      m.erase(steps[j].id);
    else
      m[steps[j].id] = steps[j].user;
    after.push_back(m);
    if (steps[j].endsCycle) cycleEnd.push_back(j + 1);
    keys += steps[j].keys;
  }

  bool ranThrough = false;
  for (int n = 1; !ranThrough && n < 1000; ++n) {
    SCOPED_TRACE("stopped before write " + std::to_string(n));
    Fresh();
    Run(Keys({"U001", kEnter, "Y", kEnter, "x", kEnter, kCtrlHome, "1", kEnter}));  // scan dictionary and all
    ASSERT_EQ(std::remove("USERDTY.DAT"), 0);
    ASSERT_EQ(std::remove("USERDTY.IDX"), 0);
    {
      std::vector<UserRecord> records;
      for (auto& [id, u] : start) {
        UserRecord r;
        r.UserId = id;
        r.UserName = u.name;
        r.SecurityLevel = static_cast<uint8_t>(u.level);
        records.push_back(r);
      }
      dict::WriteRecords(kUserDataFile, kUserIndexFile, records);
    }

    RESET_USERMAINT();
    InitPageBuffer();
    con::headless_feed(keys);
    size_t cycles = 0;
    int code = -1;
    try {
      START_UP();
      os::reset_exit_procs();  // a stop closes nothing
      os::reset_io_counts();
      os::fail_nth(os::Op::Write, n);
      for (;;) {
        FORM_CYCLE();
        ++cycles;
      }
    } catch (const os::Halted& h) {
      code = h.code;
    }
    os::fail_nth(os::Op::Write, 0);
    ranThrough = os::io_counts().writes < n;  // the run never came to write n
    if (ranThrough) {
      EXPECT_EQ(code, con::kScriptEnded);
    }

    InitPageBuffer();
    Model now;
    for (auto& [id, u] : Users()) now[id] = {u.UserName, u.SecurityLevel};
    size_t lo = cycleEnd[std::min(cycles, cycleEnd.size() - 1)];
    size_t hi = ranThrough ? lo : cycleEnd[std::min(cycles + 1, cycleEnd.size() - 1)];
    bool matches = false;
    for (size_t j = lo; j <= hi; ++j) matches = matches || now == after[j];
    EXPECT_TRUE(matches) << cycles << " cycles ended; " << now.size() << " users";
    if (ranThrough) {
      for (auto& [id, u] : after.back())
        EXPECT_TRUE(now.count(id) && now[id] == u) << id << " '" << (now.count(id) ? now[id].name : "") << "'";
      EXPECT_EQ(now.size(), after.back().size());
    }
  }
  EXPECT_TRUE(ranThrough);
}

}  // namespace

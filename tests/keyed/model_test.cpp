// The tree against a model: seeded random AddKey, DeleteKey, FindKey, SearchKey, NextKey,
// PrevKey and ResetKey on three indexes open at once (sharing the page buffer), compared after
// every call with a std::set of entries and a modelled position, the checker after every
// change, and all three closed and reopened partway. A failure prints the seed and the last
// operations.
#include <cstdlib>
#include <deque>
#include <optional>
#include <random>
#include <set>
#include <sstream>

#include "keyed_fixture.h"

namespace {

struct Entry {
  std::string key;
  int32_t ref;
};

struct EntryOrder {
  bool dups;
  bool operator()(const Entry& a, const Entry& b) const {
    if (a.key != b.key) return a.key < b.key;  // char_traits<char>: unsigned bytes, shorter first
    return dups && a.ref < b.ref;
  }
};

// One index and its model.
struct Subject {
  const char* name;
  uint8_t keyLen;
  bool dups;
  int keySpace;     // distinct keys drawn from
  int addPercent;   // share of AddKey among the calls
  KeyIndex x;
  std::set<Entry, EntryOrder> model{EntryOrder{false}};
  std::optional<Entry> pos;
  int maxHeight = 0;
};

class ModelTest : public KeyedTest {
 protected:
  std::mt19937 rng_;
  std::deque<std::string> log_;

  int Pick(int n) { return static_cast<int>(rng_() % static_cast<unsigned>(n)); }

  std::string RandomKey(const Subject& s) {
    // Keys of the index's length, some longer (clipped) and some shorter (prefixes), with a
    // byte above 127 now and then.
    const int id = Pick(s.keySpace);
    std::string k = "k" + std::to_string(id * 7919 % 1000003);
    if (id % 11 == 0) k[0] = static_cast<char>(0xE1);
    if (id % 5 == 0) k += "-extra-long-tail";
    if (id % 7 == 0) k = k.substr(0, 2);
    return k;
  }

  void Note(const Subject& s, const std::string& op) {
    log_.push_back(std::string(s.name) + " " + op);
    if (log_.size() > 25) log_.pop_front();
  }
  std::string Log() const {
    std::ostringstream o;
    for (const std::string& l : log_) o << "  " << l << "\n";
    return o.str();
  }

  static std::optional<Entry> First(const Subject& s) {
    if (s.model.empty()) return std::nullopt;
    return *s.model.begin();
  }
  static std::optional<Entry> After(const Subject& s, const Entry& e) {
    auto it = s.model.upper_bound(e);
    if (it == s.model.end()) return std::nullopt;
    return *it;
  }
  static std::optional<Entry> Before(const Subject& s, const Entry& e) {
    auto it = s.model.lower_bound(e);
    if (it == s.model.begin()) return std::nullopt;
    return *std::prev(it);
  }
  static std::optional<Entry> AtOrAfter(const Subject& s, const Entry& e) {
    auto it = s.model.lower_bound(e);
    if (it == s.model.end()) return std::nullopt;
    return *it;
  }

  // One random call on s and its model; false (with a message) on the first difference.
  ::testing::AssertionResult Step(Subject& s) {
    const int roll = Pick(100);
    std::string key = RandomKey(s);
    std::string clipped = key.substr(0, s.keyLen);
    int32_t ref = 1 + Pick(50000);
    const int32_t refIn = ref;
    const std::string keyIn = key;
    bool wantOK = false;
    std::optional<Entry> deliver;  // entry the outputs must hold afterwards
    std::string op;
    if (roll < s.addPercent) {
      op = "AddKey(" + keyIn + ", " + std::to_string(refIn) + ")";
      AddKey(s.x, ref, key);
      wantOK = s.model.insert({clipped, refIn}).second;
      s.pos.reset();
    } else if (roll < s.addPercent + 15) {
      // Delete mostly keys that are there.
      if (!s.model.empty() && Pick(4) != 0) {
        auto it = s.model.begin();
        std::advance(it, Pick(static_cast<int>(std::min<size_t>(s.model.size(), 400))));
        key = it->key;
        clipped = key;
        ref = s.dups ? it->ref : ref;
      }
      op = "DeleteKey(" + key + ", " + std::to_string(ref) + ")";
      const int32_t given = ref;
      DeleteKey(s.x, ref, key);
      auto it = s.model.find({clipped, given});
      wantOK = it != s.model.end();
      if (wantOK) {
        deliver = Entry{clipped, it->ref};
        s.model.erase(it);
      }
      s.pos.reset();
    } else if (roll < s.addPercent + 25) {
      op = "FindKey(" + keyIn + ")";
      FindKey(s.x, ref, key);
      if (!s.dups) {
        auto it = s.model.find({clipped, 0});
        wantOK = it != s.model.end();
        if (wantOK) {
          deliver = Entry{clipped, it->ref};
          s.pos = *it;
        } else {
          s.pos = Before(s, {clipped, 0});
        }
      } else {
        s.pos = AtOrAfter(s, {clipped, 0});
        deliver = s.pos;
        wantOK = s.pos && s.pos->key == clipped;
      }
    } else if (roll < s.addPercent + 32) {
      op = "SearchKey(" + keyIn + ")";
      SearchKey(s.x, ref, key);
      s.pos = AtOrAfter(s, {clipped, 0});
      deliver = s.pos;
      wantOK = s.pos.has_value();
    } else if (roll < s.addPercent + 45) {
      op = "NextKey";
      NextKey(s.x, ref, key);
      s.pos = s.pos ? After(s, *s.pos) : First(s);
      deliver = s.pos;
      wantOK = s.pos.has_value();
    } else if (roll < s.addPercent + 55) {
      op = "PrevKey";
      PrevKey(s.x, ref, key);
      if (s.pos)
        s.pos = Before(s, *s.pos);
      else if (!s.model.empty())
        s.pos = *s.model.rbegin();
      deliver = s.pos;
      wantOK = s.pos.has_value();
    } else {
      op = "ResetKey";
      ResetKey(s.x);
      s.pos.reset();
      wantOK = AccessOK;  // unchanged
    }
    Note(s, op);
    if (AccessOK != wantOK) return ::testing::AssertionFailure() << op << ": AccessOK " << AccessOK;
    if (deliver && op != "AddKey" && op.rfind("DeleteKey", 0) != 0) {
      if (key != deliver->key || ref != deliver->ref)
        return ::testing::AssertionFailure() << op << ": delivered " << key << "/" << ref << ", model "
                                             << deliver->key << "/" << deliver->ref;
    } else if (op.rfind("DeleteKey", 0) == 0 && deliver) {
      if (ref != deliver->ref) return ::testing::AssertionFailure() << op << ": returned ref " << ref;
    } else if (op != "ResetKey" && op.rfind("DeleteKey", 0) != 0 && op.rfind("AddKey", 0) != 0) {
      // Nothing delivered: the outputs hold what they held, a searched key only clipped.
      const bool step = op == "NextKey" || op == "PrevKey";
      if (key != (step ? keyIn : clipped) || ref != refIn)
        return ::testing::AssertionFailure() << op << ": outputs changed to " << key << "/" << ref;
    }
    if (op.rfind("AddKey", 0) == 0 || op.rfind("DeleteKey", 0) == 0) {
      CheckResult c;
      CheckIndex(s.x, c);
      if (!c.Sound()) return ::testing::AssertionFailure() << op << ": " << c.Problems[0];
      if (c.Keys != static_cast<long>(s.model.size()))
        return ::testing::AssertionFailure() << op << ": " << c.Keys << " keys, model " << s.model.size();
      s.maxHeight = std::max(s.maxHeight, c.Height);
    }
    if (!PageBufferIsSound()) return ::testing::AssertionFailure() << op << ": page buffer unsound";
    return ::testing::AssertionSuccess();
  }

  void Run(uint32_t seed, int calls) {
    rng_.seed(seed);
    log_.clear();
    Subject subjects[] = {
        {"A(8)", 8, false, 30000, 62, {}, {}, {}},
        {"B(4,dups)", 4, true, 300, 40, {}, {}, {}},
        {"C(6)", 6, false, 2000, 40, {}, {}, {}},
    };
    for (Subject& s : subjects) {
      s.model = std::set<Entry, EntryOrder>(EntryOrder{s.dups});
      MakeIndex(s.x, std::string(s.name).substr(0, 1) + ".IDX", s.keyLen, s.dups);
    }
    // Keys added in order leave pages half full, the quickest way to four levels.
    Subject& a = subjects[0];
    for (int i = 0; i < 6000 && a.maxHeight < 4; ++i) {
      char buf[16];
      snprintf(buf, sizeof buf, "p%06d", i);
      std::string key = buf;
      int32_t ref = i + 1;
      AddKey(a.x, ref, key);
      ASSERT_TRUE(AccessOK);
      a.model.insert({key, i + 1});
      Note(a, "AddKey(" + key + ")");
      if (i % 16 != 15) continue;  // added in order: checked now and then on the way up
      CheckResult c;
      CheckIndex(a.x, c);
      ASSERT_TRUE(c.Sound()) << "seed " << seed << ", " << key << ": " << c.Problems[0];
      a.maxHeight = std::max(a.maxHeight, c.Height);
    }
    ASSERT_GE(a.maxHeight, 4);
    for (int i = 0; i < calls; ++i) {
      // A mostly, so that it grows to four levels.
      Subject& s = subjects[Pick(10) < 6 ? 0 : 1 + Pick(2)];
      ::testing::AssertionResult r = Step(s);
      ASSERT_TRUE(r) << "seed " << seed << ", call " << i << "\n" << Log();
      if (i == calls / 3 || i == 2 * calls / 3) {
        for (Subject& t : subjects) {
          CloseIndex(t.x);
          OpenIndex(t.x, std::string(t.name).substr(0, 1) + ".IDX", t.keyLen, t.dups);
          ASSERT_TRUE(AccessOK);
          t.pos.reset();
        }
        Note(subjects[0], "-- closed and reopened --");
      }
    }
    CheckResult c;
    CheckIndex(a.x, c);
    EXPECT_GE(c.Height, 4) << "seed " << seed << ": the random calls kept four levels";
    for (Subject& s : subjects) {
      // A whole walk agrees with the model.
      ResetKey(s.x);
      int32_t ref = 0;
      std::string key;
      auto it = s.model.begin();
      for (NextKey(s.x, ref, key); AccessOK; NextKey(s.x, ref, key), ++it) {
        ASSERT_NE(it, s.model.end());
        ASSERT_EQ(key, it->key);
        ASSERT_EQ(ref, it->ref);
      }
      ASSERT_EQ(it, s.model.end());
      CloseIndex(s.x);
    }
  }
};

TEST_F(ModelTest, RandomCallsAgreeWithTheModel) {
  std::vector<uint32_t> seeds = {1, 20261222};
  if (const char* env = std::getenv("KEYED_SEED")) seeds = {static_cast<uint32_t>(std::strtoul(env, nullptr, 10))};
  for (uint32_t seed : seeds) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    Run(seed, 7000);
    if (HasFatalFailure()) return;
  }
}

}  // namespace

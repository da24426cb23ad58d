// What the buffer's growth and the mapped reads must not change: the same random operations
// on a data file and two indexes leave the same bytes at every flush with both (a buffer that
// grows, files read through their mapping) and with neither (11 slots, a system call per read);
// another process's change to a file held open is seen by the next operation; a file cut short
// under its mapping is a read error, not a crash; a file opened again is read as it is then.
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <random>

#include "keyed_fixture.h"

namespace {

class CacheTest : public KeyedTest {
 protected:
  // Sets the layer up with (true) or without the buffer's growth and the mappings.
  static void Caching(bool on) {
    keyed::Buffer.MaxSlots = on ? kMaxSlots : BufferSlots;
    os::set_record_mapping(on);
    InitPageBuffer();
  }

  // Seeded adds, deletes, look-ups and rewrites of records with two indexes over them (one
  // with duplicates), flushing now and then and reopening once; the three files after each
  // flush, one after another.
  static std::vector<Bytes> Run(unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<Bytes> shots;
    RecordFile f;
    KeyIndex byId, byName;
    MakeFile(f, "C.DAT", 40);
    MakeIndex(byId, "C.IDX", 8, 0);
    MakeIndex(byName, "N.IDX", 5, 1);
    std::vector<std::pair<int32_t, int>> live;  // record, id
    auto snap = [&] {
      FlushFile(f);
      FlushIndex(byId);
      FlushIndex(byName);
      shots.push_back(ReadBytes("C.DAT"));
      shots.push_back(ReadBytes("C.IDX"));
      shots.push_back(ReadBytes("N.IDX"));
    };
    uint8_t rec[40] = {};
    for (int step = 1; step <= 6000; ++step) {
      const unsigned pick = rng() % 100;
      if (pick < 60 || live.size() < 50) {
        const int id = static_cast<int>(rng() % 200000);
        std::string key = Key8(id);
        int32_t r = 0;
        std::memset(rec, 0, sizeof rec);
        std::memcpy(rec + 4, key.data(), 8);
        AddRec(f, r, rec);
        int32_t ref = r;
        AddKey(byId, ref, key);
        if (!AccessOK) {
          DeleteRec(f, r);
          continue;
        }
        std::string name = key.substr(5, 3);
        ref = r;
        AddKey(byName, ref, name);
        live.push_back({r, id});
      } else if (pick < 85) {
        const size_t i = rng() % live.size();
        std::string key = Key8(live[i].second);
        int32_t ref = 0;
        DeleteKey(byId, ref, key);
        EXPECT_TRUE(AccessOK);
        std::string name = key.substr(5, 3);
        ref = live[i].first;
        DeleteKey(byName, ref, name);
        EXPECT_TRUE(AccessOK);
        DeleteRec(f, live[i].first);
        live[i] = live.back();
        live.pop_back();
      } else if (pick < 95) {
        const size_t i = rng() % live.size();
        std::string key = Key8(live[i].second);
        int32_t ref = 0;
        FindKey(byId, ref, key);
        EXPECT_TRUE(AccessOK);
        GetRec(f, ref, rec);
        rec[20] = static_cast<uint8_t>(step);
        PutRec(f, ref, rec);
      } else {
        int32_t ref = 0;
        std::string key;
        ResetKey(byName);
        for (int k = 0; k < 30; ++k) NextKey(byName, ref, key);
      }
      if (step % 700 == 0) snap();
      if (step == 3500) {
        CloseIndex(byName);
        CloseIndex(byId);
        CloseFile(f);
        shots.push_back(ReadBytes("C.DAT"));
        shots.push_back(ReadBytes("C.IDX"));
        shots.push_back(ReadBytes("N.IDX"));
        OpenFile(f, "C.DAT", 40);
        OpenIndex(byId, "C.IDX", 8, 0);
        OpenIndex(byName, "N.IDX", 5, 1);
      }
    }
    snap();
    CloseIndex(byName);
    CloseIndex(byId);
    CloseFile(f);
    return shots;
  }
};

TEST_F(CacheTest, TheSameOperationsLeaveTheSameBytesWithAndWithoutCaching) {
  for (unsigned seed : {1u, 2u}) {
    Caching(false);
    const std::vector<Bytes> plain = Run(seed);
    EXPECT_EQ(keyed::Buffer.SlotCount, BufferSlots);
    Caching(true);
    const std::vector<Bytes> cached = Run(seed);
    EXPECT_GT(keyed::Buffer.SlotCount, BufferSlots) << "the run made the buffer grow";
    ASSERT_EQ(plain.size(), cached.size());
    for (size_t i = 0; i < plain.size(); ++i)
      ASSERT_TRUE(plain[i] == cached[i]) << "seed " << seed << ", file " << i % 3 << " at flush " << i / 3;
  }
}

// The child changes the pair in place while the parent holds it open with its pages buffered;
// then the child replaces the index by a new file renamed over it, which the parent, holding
// the file it opened, does not see (as without caching).
TEST_F(CacheTest, AnotherProcessesChangeIsSeenByTheNextOperation) {
  RecordFile f;
  KeyIndex x;
  MakeFile(f, "U.DAT", 20);
  MakeIndex(x, "U.IDX", 8, 0);
  uint8_t rec[20] = {};
  for (int i = 1; i <= 5; ++i) {
    int32_t r = 0;
    rec[4] = static_cast<uint8_t>(i);
    AddRec(f, r, rec);
    std::string key = Key8(i);
    AddKey(x, r, key);
  }
  CloseIndex(x);
  CloseFile(f);

  OpenFile(f, "U.DAT", 20);
  OpenIndex(x, "U.IDX", 8, 0);
  for (int i = 1; i <= 5; ++i) {
    int32_t ref = 0;
    std::string key = Key8(i);
    FindKey(x, ref, key);
    ASSERT_TRUE(AccessOK);
    GetRec(f, ref, rec);
    ASSERT_EQ(rec[4], i);
  }

  auto inChild = [](const std::function<void()>& work) {
    const pid_t pid = fork();
    if (pid == 0) {
      int code = 0;
      try {
        work();
      } catch (...) {
        code = 1;
      }
      _exit(code);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };

  ASSERT_EQ(inChild([] {
              RecordFile cf;
              KeyIndex cx;
              OpenFile(cf, "U.DAT", 20);
              OpenIndex(cx, "U.IDX", 8, 0);
              int32_t ref = 3;
              std::string key = Key8(3);
              DeleteKey(cx, ref, key);
              ref = 3;
              key = Key8(9);
              AddKey(cx, ref, key);
              uint8_t r3[20] = {};
              r3[4] = 99;
              PutRec(cf, 3, r3);
              FlushFile(cf);
              FlushIndex(cx);
              CloseIndex(cx);
              CloseFile(cf);
            }),
            0);

  int32_t ref = 0;
  std::string key = Key8(9);
  FindKey(x, ref, key);
  EXPECT_TRUE(AccessOK) << "the key the other process added";
  EXPECT_EQ(ref, 3);
  key = Key8(3);
  FindKey(x, ref, key);
  EXPECT_FALSE(AccessOK) << "the key it deleted";
  GetRec(f, 3, rec);
  EXPECT_EQ(rec[4], 99) << "the record it rewrote";

  ASSERT_EQ(inChild([] {
              KeyIndex cx;
              MakeIndex(cx, "V.IDX", 8, 0);
              CloseIndex(cx);
              if (os::rename_file("V.IDX", "U.IDX") != 0) throw 1;
            }),
            0);
  key = Key8(9);
  FindKey(x, ref, key);
  EXPECT_TRUE(AccessOK) << "the index opened is still the one read";
  CloseIndex(x);
  CloseFile(f);
}

TEST_F(CacheTest, AFileCutShortUnderItsMappingIsAReadError) {
  RecordFile f;
  MakeFile(f, "T.DAT", 4000);
  uint8_t rec[4000] = {};
  int32_t r = 0;
  for (int i = 0; i < 4; ++i) AddRec(f, r, rec);
  ReadUntilMapped(f.File);
  GetRec(f, 4, rec);
  ASSERT_EQ(truncate("T.DAT", 4000), 0);
  const FatalOutcome o = ExpectFatal([&] { GetRec(f, 4, rec); });
  EXPECT_TRUE(o.halted);
  EXPECT_NE(o.report.find("100"), std::string::npos) << o.report;
  os::rec_close(f.File);
}

// A look-up searches the pages where the mapping holds them: an index cut short under it is a
// read error there too.
TEST_F(CacheTest, AnIndexCutShortUnderALookUpIsAReadError) {
  KeyIndex x;
  MakeIndex(x, "T.IDX", 8, 0);
  for (int i = 0; i < 400; ++i) {
    int32_t ref = i + 1;
    std::string key = Key8(i);
    AddKey(x, ref, key);
  }
  FlushIndex(x);
  ASSERT_GT(static_cast<long>(x.Root) * layout::PageBytes(8), 4096) << "the root lies past the first memory page";
  ReadUntilMapped(x.Pages.File);
  int32_t ref = 0;
  std::string key = Key8(7);
  FindKey(x, ref, key);
  ASSERT_TRUE(AccessOK);
  ASSERT_EQ(truncate("T.IDX", layout::PageBytes(8)), 0);
  const FatalOutcome o = ExpectFatal([&] {
    key = Key8(7);
    FindKey(x, ref, key);
  });
  EXPECT_TRUE(o.halted);
  EXPECT_NE(o.report.find("Error 100"), std::string::npos) << o.report;
  os::rec_close(x.Pages.File);
}

// A file opened again shows what it holds then, shorter or longer, written in place meanwhile.
TEST_F(CacheTest, AFileOpenedAgainIsReadAsItIsNow) {
  RecordFile f;
  MakeFile(f, "K.DAT", 4000);
  uint8_t rec[4000] = {};
  int32_t r = 0;
  for (int i = 1; i <= 4; ++i) {
    rec[0] = static_cast<uint8_t>(i);
    AddRec(f, r, rec);
  }
  GetRec(f, 4, rec);
  CloseFile(f);
  Bytes b = ReadBytes("K.DAT");
  b.resize(3 * 4000);  // records 1 and 2 left, the second rewritten
  b[2 * 4000] = 42;
  WriteBytes("K.DAT", b);  // the same file, cut and written again
  OpenFile(f, "K.DAT", 4000);
  ASSERT_TRUE(AccessOK);
  EXPECT_EQ(f.RecordCount, 3);
  GetRec(f, 2, rec);
  EXPECT_EQ(rec[0], 42);
  const FatalOutcome o = ExpectFatal([&] { GetRec(f, 4, rec); });
  EXPECT_NE(o.report.find("100"), std::string::npos) << o.report;
  os::rec_close(f.File);
  b.resize(6 * 4000);
  b[5 * 4000] = 7;
  WriteBytes("K.DAT", b);
  OpenFile(f, "K.DAT", 4000);
  GetRec(f, 5, rec);
  EXPECT_EQ(rec[0], 7);
  CloseFile(f);
}

}  // namespace

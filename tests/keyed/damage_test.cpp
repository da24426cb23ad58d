// Damaged files: each invariant of the layouts broken once by hand. Using the files ends the
// program through the fatal path with the damage code (never a crash, a hang or undefined
// behaviour), and the checker names the damage.
#include <cstring>

#include "damage_table.h"

namespace {

class DamageTest : public KeyedTest {
 protected:
  // Opens both files and uses them the way the programs do. Look-ups read pages where the
  // file's mapping holds them, the walks through the buffer: lookUpsFirst has the look-ups meet
  // the damage, in an index read often enough to be mapped.
  static void UseFiles(bool lookUpsFirst) {
    RecordFile f;
    KeyIndex x;
    OpenFile(f, "D.DAT", 95);
    OpenIndex(x, "D.IDX", 8, 0);
    if (lookUpsFirst && AccessOK) ReadUntilMapped(x.Pages.File);
    int32_t ref = 0;
    std::string key;
    auto lookUps = [&] {
      for (int i = 0; i < 800; i += 7) {
        key = Key8(i);
        FindKey(x, ref, key);
        key = Key8(i);
        SearchKey(x, ref, key);
      }
    };
    if (lookUpsFirst) lookUps();
    ResetKey(x);
    for (NextKey(x, ref, key); AccessOK; NextKey(x, ref, key)) {
    }
    for (PrevKey(x, ref, key); AccessOK; PrevKey(x, ref, key)) {
    }
    if (!lookUpsFirst) lookUps();
    Bytes rec(95, 'n');
    for (int i = 0; i < 60; ++i) {
      int32_t r = 0;
      AddRec(f, r, rec.data());
      key = Key8(1000 + i);
      AddKey(x, r, key);
      key = Key8(i * 5);
      DeleteKey(x, r, key);
    }
    FlushIndex(x);
    FlushFile(f);
    CloseIndex(x);
    CloseFile(f);
  }
};

TEST_F(DamageTest, EveryDamageIsFatalWithItsCodeAndFoundByTheChecker) {
  SoundPair sp;
  MakeSoundPair(sp);
  const Bytes dat = ReadBytes("D.DAT"), idx = ReadBytes("D.IDX");
  for (const Damage& row : DamageTable(sp)) {
    SCOPED_TRACE(row.what);
    WriteBytes("D.DAT", dat);
    WriteBytes("D.IDX", idx);
    Bytes b = ReadBytes(row.file);
    row.harm(b);
    WriteBytes(row.file, b);
    for (bool lookUpsFirst : {false, true}) {
      SCOPED_TRACE(lookUpsFirst ? "look-ups first" : "walks first");
      WriteBytes(row.file, b);
      FatalOutcome o = ExpectFatal([&] { UseFiles(lookUpsFirst); });
      ASSERT_TRUE(o.halted);
      EXPECT_EQ(o.code, os::kExitKeyedFatal);
      EXPECT_NE(o.report.find("\r\nError " + std::to_string(row.code)), std::string::npos) << o.report;
      EXPECT_NE(o.report.find(std::string("File: ") + row.file), std::string::npos) << o.report;
    }

    const bool index = std::string(row.file) == "D.IDX";
    RecordFile f;
    CheckResult c;
    if (OpenForCheck(f, row.file, index ? kDamagePage : 95, index, c)) {
      if (index) {
        KeyIndex x;
        x.Pages = f;
        x.KeyLength = 8;
        x.Root = f.RootRec;
        CheckIndex(x, c);
      } else {
        CheckDataFile(f, c);
      }
      os::rec_close(f.File);
    }
    EXPECT_FALSE(c.Sound());
  }
  WriteBytes("D.DAT", dat);
  WriteBytes("D.IDX", idx);
  UseFiles(false);  // the sound pair gets through
  UseFiles(true);
}

// A look-up searches the pages where the file's mapping holds them, with checks of its own: on
// every damaged index it ends as the same look-up through the buffer does, with the same report
// (the key's path runs through the root, the inner page and the leaf the rows damage).
TEST_F(DamageTest, ALookUpInTheMappingMeetsTheDamageAsOneThroughTheBuffer) {
  SoundPair sp;
  MakeSoundPair(sp);
  const Bytes idx = ReadBytes("D.IDX");
  auto lookUp = [this](bool mapped) {
    os::set_record_mapping(mapped);
    const FatalOutcome o = ExpectFatal([mapped] {
      KeyIndex x;
      OpenIndex(x, "D.IDX", 8, 0);
      if (mapped) ReadUntilMapped(x.Pages.File);
      int32_t ref = 0;
      std::string key = Key8(1);
      FindKey(x, ref, key);
      CloseIndex(x);
    });
    os::set_record_mapping(true);
    return o;
  };
  for (const Damage& row : DamageTable(sp)) {
    if (std::string(row.file) != "D.IDX") continue;
    SCOPED_TRACE(row.what);
    Bytes b = idx;
    row.harm(b);
    WriteBytes("D.IDX", b);
    const FatalOutcome buffered = lookUp(false);
    const FatalOutcome mapped = lookUp(true);
    // The reports past their first line, which gives the time.
    auto body = [](const std::string& r) { return r.substr(std::min(r.size(), r.find("\r\n"))); };
    EXPECT_EQ(mapped.halted, buffered.halted);
    EXPECT_EQ(body(mapped.report), body(buffered.report));
  }
}

// A damaged free chain does not stand in the way of readers (the opens do not walk it); the
// first record taken from it is refused as damage before anything is written.
TEST_F(DamageTest, AFreeChainIsCheckedWhenARecordIsTakenFromIt) {
  SoundPair sp;
  MakeSoundPair(sp);
  const Bytes dat = ReadBytes("D.DAT");
  struct Row {
    const char* what;
    int32_t at;      // the record whose link is changed
    int32_t link;    // the link it gets
    int32_t report;  // the record the report names
  } rows[] = {
      {"a cycle", 9, 31, 23},                   // 31, 23, 17, 9, 31, 23: longer than FreeTotal
      {"a link into a live record", 23, 5, 5},  // 31, 23, 5 (live; its first bytes link nowhere)
      {"a link past the end", 17, 41, 17},      // records 1..40
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Bytes b = dat;
    layout::PutI32(&b[static_cast<size_t>(row.at) * 95], row.link);
    WriteBytes("D.DAT", b);
    FatalOutcome o = ExpectFatal([] {
      RecordFile f;
      OpenFile(f, "D.DAT", 95);
      ASSERT_TRUE(AccessOK);
      Bytes rec(95, 0);
      GetRec(f, 12, rec.data());
      EXPECT_EQ(rec[5], 'U');
      int32_t r = 0;
      AddRec(f, r, rec.data());
      ADD_FAILURE() << "record " << r << " handed out";
    });
    ASSERT_TRUE(o.halted);
    EXPECT_NE(o.report.find("Error 1007: Data file is damaged"), std::string::npos) << o.report;
    EXPECT_NE(o.report.find("Error occured in procedure/function AddRec\r\n"), std::string::npos) << o.report;
    EXPECT_NE(o.report.find("Record: " + std::to_string(row.report) + "\r\n"), std::string::npos) << o.report;
    EXPECT_EQ(ReadBytes("D.DAT"), b) << "nothing written";
  }
}

}  // namespace

namespace {

// A free chain whose head is a live page that the buffer holds: the split that takes it for a
// new page is refused as damage, rather than holding the page twice in the buffer.
TEST_F(DamageTest, AFreeChainHeadThatIsALiveBufferedPage) {
  constexpr int kPage = layout::PageBytes(4);
  Bytes b(static_cast<size_t>(21) * kPage, 0);
  auto page = [&](int n) { return b.data() + static_cast<size_t>(n) * kPage; };
  auto entry = [&](int n, int i, int32_t ref, int32_t child, const char* key) {
    uint8_t* e = page(n) + layout::EntryOffset(4, i);
    layout::PutI32(e, ref);
    layout::PutI32(e + 4, child);
    e[8] = 4;
    std::memcpy(e + 9, key, 4);
  };
  char key[8];
  // Header: the chain runs 2 -> 20 -> end; page 2 is in fact the full leaf under the root,
  // its first four bytes (count 20, then a zero first child) reading as a link to page 20.
  layout::PutI32(page(0), 2);
  layout::PutI32(page(0) + 4, 2);
  layout::PutI32(page(0) + 8, 1);
  layout::PutI16(page(0) + 12, kPage);
  page(1)[0] = 1;  // root: [0100] over pages 2 and 3
  layout::PutI32(page(1) + 1, 2);
  entry(1, 1, 100, 3, "0100");
  page(2)[0] = 20;
  for (int i = 1; i <= 20; ++i) {
    snprintf(key, sizeof key, "%04d", i);
    entry(2, i, i, 0, key);
  }
  page(3)[0] = 10;
  for (int i = 1; i <= 10; ++i) {
    snprintf(key, sizeof key, "%04d", 100 + i);
    entry(3, i, 100 + i, 0, key);
  }
  layout::PutI32(page(20), -1);
  WriteBytes("L.IDX", b);

  KeyIndex x;
  OpenIndex(x, "L.IDX", 4, 0);
  ASSERT_TRUE(AccessOK);
  FatalOutcome o = ExpectFatal([&] {
    int32_t ref = 21;
    std::string k = "0021";
    AddKey(x, ref, k);
    ASSERT_TRUE(PageBufferIsSound());
  });
  ASSERT_TRUE(o.halted);
  EXPECT_NE(o.report.find("Error 1006: Index file is damaged"), std::string::npos) << o.report;
  EXPECT_NE(o.report.find("Record: 2\r\n"), std::string::npos) << o.report;
}

}  // namespace

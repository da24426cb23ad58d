// Damaged files: each invariant of the layouts broken once by hand. Using the files ends the
// program through the fatal path with the damage code (never a crash, a hang or undefined
// behaviour), and the checker names the damage.
#include "damage_table.h"

namespace {

class DamageTest : public KeyedTest {
 protected:
  // Opens both files and uses them the way the programs do.
  static void UseFiles() {
    RecordFile f;
    KeyIndex x;
    OpenFile(f, "D.DAT", 95);
    OpenIndex(x, "D.IDX", 8, 0);
    int32_t ref = 0;
    std::string key;
    ResetKey(x);
    for (NextKey(x, ref, key); AccessOK; NextKey(x, ref, key)) {
    }
    for (PrevKey(x, ref, key); AccessOK; PrevKey(x, ref, key)) {
    }
    for (int i = 0; i < 800; i += 7) {
      key = Key8(i);
      FindKey(x, ref, key);
      key = Key8(i);
      SearchKey(x, ref, key);
    }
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
    FatalOutcome o = ExpectFatal(UseFiles);
    ASSERT_TRUE(o.halted);
    EXPECT_EQ(o.code, 0);
    EXPECT_NE(o.report.find("\r\nError " + std::to_string(row.code)), std::string::npos) << o.report;
    EXPECT_NE(o.report.find(std::string("File: ") + row.file), std::string::npos) << o.report;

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
  UseFiles();  // the sound pair gets through
}

}  // namespace

// Damaged files: each invariant of the layouts broken once by hand. Using the files ends the
// program through the fatal path with the damage code (never a crash, a hang or undefined
// behaviour), and the checker names the damage.
#include "keyed_fixture.h"

namespace {

constexpr int kPage = 345;  // key length 8

class DamageTest : public KeyedTest {
 protected:
  // D.DAT: 40 records of 95 bytes, 5 of them free. D.IDX: 800 keys with a third deleted,
  // three levels and several free pages.
  void MakeSoundPair() {
    RecordFile f;
    KeyIndex x;
    MakeFile(f, "D.DAT", 95);
    MakeIndex(x, "D.IDX", 8, 0);
    Bytes rec(95, 'd');
    for (int i = 1; i <= 40; ++i) {
      int32_t r = 0;
      AddRec(f, r, rec.data());
    }
    for (int r : {4, 9, 17, 23, 31}) DeleteRec(f, r);
    for (int i = 0; i < 800; ++i) {
      int32_t r = (i * 37) % 800;
      std::string k = Key8(r);
      r = r % 39 + 1;
      AddKey(x, r, k);
    }
    for (int i = 0; i < 800; i += 3) {
      int32_t r = 0;
      std::string k = Key8(i);
      DeleteKey(x, r, k);
    }
    CheckResult c;
    CheckIndex(x, c);
    ASSERT_TRUE(c.Sound());
    ASSERT_EQ(c.Height, 3);
    ASSERT_GE(x.Pages.FreeTotal, 2);
    root_ = x.Root;
    PageImage p;
    ASSERT_TRUE(PeekPage(x, root_, p));
    inner_ = p.FirstChild;
    ASSERT_TRUE(PeekPage(x, inner_, p));
    leaf_ = p.FirstChild;
    freeHead_ = x.Pages.FreeHead;
    CloseIndex(x);
    CloseFile(f);
  }

  // Opens both files and uses them the way the programs do; true when it got through.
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

  int32_t root_ = 0, inner_ = 0, leaf_ = 0, freeHead_ = 0;
};

struct Damage {
  const char* what;
  const char* file;                  // the file damaged
  std::function<void(Bytes&)> harm;  // the damage
  int code;                          // the fatal code that follows
};

TEST_F(DamageTest, EveryDamageIsFatalWithItsCodeAndFoundByTheChecker) {
  MakeSoundPair();
  const int32_t root = root_, inner = inner_, leaf = leaf_, freeHead = freeHead_;
  auto at = [](int32_t page, int off) { return static_cast<size_t>(page) * kPage + static_cast<size_t>(off); };
  const Damage rows[] = {
      {"leaf with 21 entries", "D.IDX", [&](Bytes& b) { b[at(leaf, 0)] = 21; }, 1006},
      {"root with 255 entries", "D.IDX", [&](Bytes& b) { b[at(root, 0)] = 255; }, 1006},
      {"key longer than the key length", "D.IDX", [&](Bytes& b) { b[at(leaf, 5 + 8)] = 9; }, 1006},
      {"child beyond the end", "D.IDX", [&](Bytes& b) { layout::PutI32(&b[at(inner, 1)], 100000); }, 1006},
      {"negative child", "D.IDX", [&](Bytes& b) { layout::PutI32(&b[at(root, 5 + 4)], -3); }, 1006},
      {"child pointing at the root", "D.IDX", [&](Bytes& b) { layout::PutI32(&b[at(inner, 1)], root); }, 1006},
      {"leaf link in an inner page", "D.IDX", [&](Bytes& b) { layout::PutI32(&b[at(inner, 5 + 4)], 0); }, 1006},
      {"inner page with no entries", "D.IDX", [&](Bytes& b) { b[at(inner, 0)] = 0; }, 1006},
      {"leaf with 3 entries", "D.IDX", [&](Bytes& b) { b[at(leaf, 0)] = 3; }, 1006},
      {"RootRec beyond the end", "D.IDX", [&](Bytes& b) { layout::PutI32(&b[8], 5000); }, 1006},
      {"FreeHead beyond the end", "D.IDX", [&](Bytes& b) { layout::PutI32(&b[0], 5000); }, 1006},
      {"free page linking out of the file", "D.IDX",
       [&](Bytes& b) { layout::PutI32(&b[at(freeHead, 0)], 77777); }, 1006},
      {"free chain in a cycle", "D.IDX", [&](Bytes& b) { layout::PutI32(&b[at(freeHead, 0)], freeHead); }, 1006},
      {"FreeTotal too small", "D.IDX", [&](Bytes& b) { layout::PutI32(&b[4], 1); }, 1006},
      {"root on the free chain", "D.IDX", [&](Bytes& b) { layout::PutI32(&b[0], root); }, 1006},
      {"index cut short", "D.IDX", [&](Bytes& b) { b.resize(b.size() - 3 * kPage); }, 1006},
      {"index page size", "D.IDX", [&](Bytes& b) { layout::PutI16(&b[12], 365); }, 1004},
      {"data FreeHead 0", "D.DAT", [&](Bytes& b) { layout::PutI32(&b[0], 0); }, 1007},
      {"data free link out of the file", "D.DAT", [&](Bytes& b) { layout::PutI32(&b[31 * 95], 41); }, 1007},
      {"data free chain in a cycle", "D.DAT", [&](Bytes& b) { layout::PutI32(&b[9 * 95], 31); }, 1007},
      {"data FreeTotal negative", "D.DAT", [&](Bytes& b) { layout::PutI32(&b[4], -1); }, 1007},
      {"data record length", "D.DAT", [&](Bytes& b) { layout::PutI16(&b[12], 94); }, 1003},
      {"empty data file", "D.DAT", [&](Bytes& b) { b.clear(); }, 100},
  };
  const Bytes dat = ReadBytes("D.DAT"), idx = ReadBytes("D.IDX");
  for (const Damage& row : rows) {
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
    if (OpenForCheck(f, row.file, index ? kPage : 95, index, c)) {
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

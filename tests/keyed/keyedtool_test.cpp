// keyedtool as administrators run it: check on a sound pair and on each damaged file of the
// damage table (never changing them), dump in key order, rebuild reproducing the keys, and
// the exit codes.
#include <sys/wait.h>

#include <cstdio>

#include "damage_table.h"

namespace {

// Runs the built keyedtool as a child process in the test's directory and judges it by its exit
// code, its printed text and the bytes it leaves in the files. Where a test builds or alters files
// through the keyed layer itself, it closes them before the tool starts, because the child sees
// just what is on disk. Damage is made by patching raw bytes of a pair that was sound. The exit
// codes expected are 0 for success, 1 for damage or a job that failed, and 2 for arguments that
// are refused.
struct ToolRun {
  // Stays -1 when the tool could not be started or was ended by a signal, so neither case can pass
  // for one of the tool's own exit codes.
  int code = -1;
  std::string out;
};

// Joins stderr to stdout, so out holds error messages as well. The pipe is read to its end before
// pclose, which lets a long report drain instead of cutting the tool off while it still writes.
ToolRun Tool(const std::string& args) {
  ToolRun r;
  const std::string cmd = std::string(MENU_BIN_DIR) + "/tools/keyedtool/keyedtool " + args + " 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  if (p == nullptr) return r;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  const int status = pclose(p);
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

class KeyedtoolTest : public KeyedTest {};

TEST_F(KeyedtoolTest, ChecksASoundPairAndEachDamagedFileWithoutChangingThem) {
  SoundPair sp;
  MakeSoundPair(sp);
  ToolRun sound = Tool("check D.DAT 95 D.IDX 8");
  EXPECT_EQ(sound.code, 0) << sound.out;
  EXPECT_NE(sound.out.find("D.IDX: sound"), std::string::npos) << sound.out;
  EXPECT_EQ(Tool("check D.DAT 95").code, 0);

  // Both files are put back before each row, so every row shows the effect of its own damage and
  // nothing left by the row before.
  const Bytes dat = ReadBytes("D.DAT"), idx = ReadBytes("D.IDX");
  for (const Damage& row : DamageTable(sp)) {
    SCOPED_TRACE(row.what);
    WriteBytes("D.DAT", dat);
    WriteBytes("D.IDX", idx);
    Bytes b = ReadBytes(row.file);
    row.harm(b);
    WriteBytes(row.file, b);
    ToolRun r = Tool("check D.DAT 95 D.IDX 8");
    EXPECT_EQ(r.code, 1) << r.out;
    EXPECT_NE(r.out.find(std::string(row.file) + ": "), std::string::npos) << r.out;
    EXPECT_EQ(ReadBytes(row.file), b) << "check changes nothing";
    // KACCESS.ERR is what the layer's fatal path writes; its absence shows that the check reported
    // the damage without going through that path.
    EXPECT_FALSE(os::file_exists("KACCESS.ERR"));
  }
}

// Damage the layer's own operations need not meet on their way (they read only a path), which
// only a walk of the whole tree finds: each is reported and the check fails.
TEST_F(KeyedtoolTest, FindsTheInvariantsOnlyAWholeWalkCanSee) {
  SoundPair sp;
  MakeSoundPair(sp);
  const Bytes idx = ReadBytes("D.IDX");
  constexpr size_t kPage = kDamagePage;
  // Offset of entry i, counted from 1: a page starts with a count byte and a 4-byte first child,
  // then come 17-byte entries of record number (4), child (4), key length (1) and key (8). Entry 3
  // of page 2 starts at 2 * kPage + 5 + 34.
  auto entry = [](int32_t page, int i) { return static_cast<size_t>(page) * kPage + 5 + static_cast<size_t>(i - 1) * 17; };
  const int32_t sibling = I32At(idx, entry(sp.root, 1) + 4);  // the inner page after sp.inner
  // The harm functions keep to single facts: the swap moves the 9 bytes of length and key but
  // leaves the record numbers, and the last row adds one zeroed page that nothing links to.
  struct Row {
    const char* what;
    std::function<void(Bytes&)> harm;
    const char* problem;
  } rows[] = {
      {"two keys of a leaf swapped",
       [&](Bytes& b) { std::swap_ranges(&b[entry(sp.leaf, 1) + 8], &b[entry(sp.leaf, 1) + 17], &b[entry(sp.leaf, 2) + 8]); },
       "does not sort after entry 1"},
      {"a leaf key above its parent's bound",
       [&](Bytes& b) {
         // Byte 0 of a page is its entry count, so n is the leaf's last entry. Its key becomes
         // eight 0xFF bytes, the highest key of that length, while the length byte stays valid.
         const int n = b[static_cast<size_t>(sp.leaf) * kPage];
         std::fill(&b[entry(sp.leaf, n) + 9], &b[entry(sp.leaf, n) + 17], 0xFF);
       },
       "does not sort before its parent's bound"},
      {"a leaf reached twice, another lost",
       [&](Bytes& b) { layout::PutI32(&b[entry(sp.inner, 1) + 4], sp.leaf); }, "reached twice"},
      {"an inner page under an inner page", [&](Bytes& b) { layout::PutI32(&b[static_cast<size_t>(sp.inner) * kPage + 1], sibling); },
       "a leaf at depth"},
      {"a page neither in the tree nor on the free chain", [&](Bytes& b) { b.resize(b.size() + kPage, 0); },
       "+ header = "},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Bytes b = idx;
    row.harm(b);
    WriteBytes("D.IDX", b);
    ToolRun r = Tool("check D.DAT 95 D.IDX 8");
    EXPECT_EQ(r.code, 1) << r.out;
    EXPECT_NE(r.out.find(row.problem), std::string::npos) << r.out;
    EXPECT_EQ(ReadBytes("D.IDX"), b) << "check changes nothing";
  }
}

TEST_F(KeyedtoolTest, IndexEntriesMustReferToLiveRecords) {
  SoundPair sp;
  MakeSoundPair(sp);
  RecordFile f;
  OpenFile(f, "D.DAT", 95);
  // Only the record is freed. Its key stays in the index, so each file is well formed alone and
  // the fault shows only when the two are compared.
  DeleteRec(f, 12);
  CloseFile(f);
  ToolRun r = Tool("check D.DAT 95 D.IDX 8");
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.out.find("refers to record 12, which is a free record"), std::string::npos) << r.out;
}

TEST_F(KeyedtoolTest, DumpAndRebuildGiveTheKeysInOrder) {
  RecordFile f;
  KeyIndex x;
  MakeFile(f, "USERDTY.DAT", 95);
  MakeIndex(x, "USERDTY.IDX", 8, 0);
  const std::vector<std::string> ids = {"ZED     ", "ANN     ", "BOB\"\\   ", "\xE1" "X      ", "CAROL   "};
  for (const std::string& id : ids) {
    Bytes rec(95, 0);
    // The key field is a length byte at offset 4 followed by 8 key bytes, which is why the rebuild
    // below is given key length 8 and key offset 4.
    rec[4] = 8;
    std::copy(id.begin(), id.end(), rec.begin() + 5);
    int32_t r = 0;
    AddRec(f, r, rec.data());
    std::string k = id;
    AddKey(x, r, k);
  }
  // The key goes first because DeleteKey hands back the record number, here 5, that DeleteRec then
  // needs.
  int32_t gone = 0;
  std::string k = "CAROL   ";
  DeleteKey(x, gone, k);
  DeleteRec(f, gone);
  CloseIndex(x);
  CloseFile(f);

  ToolRun dump = Tool("dump USERDTY.IDX 8");
  EXPECT_EQ(dump.code, 0);
  // The numbers are record numbers in order of adding, so ZED is 1 although it sorts third. Quotes
  // and backslashes are escaped, and byte E1 is printed as \xE1 and sorts last.
  EXPECT_EQ(dump.out, "\"ANN     \" 2\n\"BOB\\\"\\\\   \" 3\n\"ZED     \" 1\n\"\\xE1X      \" 4\n");
  // With the data file each line carries its record in hex: 95 bytes, the id at offset 4.
  ToolRun records = Tool("dump USERDTY.DAT 95 USERDTY.IDX 8");
  EXPECT_EQ(records.code, 0) << records.out;
  const size_t eol = records.out.find('\n');
  ASSERT_NE(eol, std::string::npos);
  const std::string first = records.out.substr(0, eol);
  EXPECT_EQ(first.rfind("\"ANN     \" 2 ", 0), 0u) << first;
  EXPECT_EQ(first.size(), std::string("\"ANN     \" 2 ").size() + 2 * 95);
  // Two hex digits per byte put offset 4 at digit 8 of the record; 18 digits cover the length byte
  // 08 and the 8 key bytes, "ANN" and five blanks.
  EXPECT_EQ(first.substr(first.size() - 2 * 95 + 8, 18), "08414E4E2020202020") << first;
  const Bytes before = ReadBytes("USERDTY.IDX");
  unlink("USERDTY.IDX");
  ToolRun rebuild = Tool("rebuild USERDTY.DAT 95 USERDTY.IDX 8 4");
  EXPECT_EQ(rebuild.code, 0) << rebuild.out;
  EXPECT_EQ(Tool("dump USERDTY.IDX 8").out, dump.out);
  // Stricter than comparing dumps, as it also covers the header and how the entries lie in the
  // page.
  EXPECT_EQ(ReadBytes("USERDTY.IDX"), before) << "the same steps give the same pages";
  EXPECT_EQ(Tool("check USERDTY.DAT 95 USERDTY.IDX 8").code, 0);
}

TEST_F(KeyedtoolTest, RebuildReproducesALargeIndexAndRefusesDuplicates) {
  SoundPair sp;
  MakeSoundPair(sp);
  ToolRun r = Tool("rebuild D.DAT 95 U.IDX 8 4");
  ASSERT_EQ(r.code, 0) << r.out;
  EXPECT_NE(r.out.find("35 keys"), std::string::npos) << r.out;
  EXPECT_EQ(Tool("check D.DAT 95 U.IDX 8").code, 0);
  // Two records with one key: the rebuild stops and the old index stays.
  RecordFile f;
  OpenFile(f, "D.DAT", 95);
  Bytes rec(95);
  GetRec(f, 1, rec.data());
  // Record 2 becomes a copy of record 1, key included.
  PutRec(f, 2, rec.data());
  CloseFile(f);
  const Bytes old = ReadBytes("U.IDX");
  ToolRun clash = Tool("rebuild D.DAT 95 U.IDX 8 4");
  EXPECT_EQ(clash.code, 1);
  EXPECT_EQ(ReadBytes("U.IDX"), old);
  EXPECT_FALSE(os::file_exists("U.IDX.new"));
}

TEST_F(KeyedtoolTest, ArgumentsAndHelp) {
  // None of these files exist here, and a missing file gives 1, so a 2 shows the arguments were
  // refused first. Key offset 2 lies within the first 4 bytes, where a freed record keeps its
  // chain link, and offset 95 is past the end of a 95-byte record.
  const char* bad[] = {"", "frob", "check", "check D.DAT", "check D.DAT 13", "check D.DAT 95 D.IDX",
                       "check D.DAT 95 D.IDX 0", "check D.DAT 95 D.IDX 8 twice", "dump D.IDX 256",
                       "rebuild D.DAT 95 D.IDX 8 2", "rebuild D.DAT 95 D.IDX 8 95"};
  for (const char* args : bad) EXPECT_EQ(Tool(args).code, 2) << args;
  ToolRun help = Tool("--help");
  EXPECT_EQ(help.code, 0);
  for (const char* word : {"check DATAFILE RECLEN", "dump INDEXFILE KEYLEN", "rebuild DATAFILE"})
    EXPECT_NE(help.out.find(word), std::string::npos) << word;
  EXPECT_EQ(Tool("check NONE.DAT 95").code, 1);
}

}  // namespace

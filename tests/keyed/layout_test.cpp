// Byte layouts of data files and index files, and the data file operations' effects on them.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "keyed_fixture.h"

namespace {

// Pins the bytes that the keyed layer puts on disk and the moments at which it puts them there.
// The tests drive the layer through its own calls, then read the files back raw and compare fixed
// offsets, so a change of format fails here even if the layer still reads its own files. Both
// kinds of file begin with a header that takes up one whole record or page, so record n starts at
// n times the record length. Headers and index pages may be newer in memory than on disk until a
// flush or close, and several tests depend on which of the two they look at.
Bytes Record(int len, uint8_t fill) { return Bytes(static_cast<size_t>(len), fill); }

class LayoutTest : public KeyedTest {};

TEST_F(LayoutTest, NewDataFileIsOneZeroFilledHeaderRecord) {
  RecordFile f;
  MakeFile(f, "USERDTY.DAT", 95);
  ASSERT_TRUE(AccessOK);
  EXPECT_EQ(f.RecordCount, 1);
  Bytes b = ReadBytes("USERDTY.DAT");
  ASSERT_EQ(b.size(), 95u);
  // The header's fields are the newest freed record (-1 for none), the number of freed records,
  // the root page, which a data file leaves 0, and the record length in 16 bits. Together they
  // fill 14 bytes.
  EXPECT_EQ(I32At(b, 0), -1);
  EXPECT_EQ(I32At(b, 4), 0);
  EXPECT_EQ(I32At(b, 8), 0);
  EXPECT_EQ(layout::GetI16(b.data() + 12), 95);
  EXPECT_TRUE(std::all_of(b.begin() + 14, b.end(), [](uint8_t c) { return c == 0; }));
  CloseFile(f);
}

// Records appended one by one wait in a run, and reach the file before anything could look for
// them there: an index page written (it may name them), a read of their file, a flush. A run
// whose descriptor is closed behind the layer's back is written before the close, never into
// the file that the descriptor's number stands for next.
TEST_F(LayoutTest, AppendedRecordsReachTheFileBeforeAnythingLooksForThem) {
  RecordFile f;
  KeyIndex x;
  MakeFile(f, "U.DAT", 95);
  MakeIndex(x, "U.IDX", 8, 0);
  int32_t r = 0;
  auto add = [&](uint8_t fill) {
    AddRec(f, r, Record(95, fill).data());
    std::string key = Key8(fill);
    AddKey(x, r, key);
  };
  add(1);
  add(2);
  FlushIndex(x);
  Bytes b = ReadBytes("U.DAT");
  ASSERT_EQ(b.size(), 3u * 95) << "written before the index page naming them";
  EXPECT_EQ(b[2 * 95 + 50], 2);
  add(3);
  Bytes rec(95);
  GetRec(f, 3, rec.data());
  EXPECT_EQ(rec[50], 3);
  EXPECT_EQ(ReadBytes("U.DAT").size(), 4u * 95) << "written before a read of their file";
  add(4);
  FlushFile(f);
  EXPECT_EQ(ReadBytes("U.DAT").size(), 5u * 95) << "written by the flush";

  add(5);
  const int gone = f.File.fd;
  os::rec_close(f.File);
  EXPECT_EQ(ReadBytes("U.DAT").size(), 6u * 95) << "written before the close";
  const int other = open("W.BIN", O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_EQ(other, gone) << "the descriptor's number is taken again";
  EXPECT_TRUE(HasRecordLength("U.IDX", layout::PageBytes(8)));
  struct stat st;
  ASSERT_EQ(fstat(other, &st), 0);
  EXPECT_EQ(st.st_size, 0) << "nothing went into the next file of that number";
  close(other);
  CloseIndex(x);
}

// AddRecs takes the free chain's records one by one and writes the rest at the end in one go:
// the file and the record numbers are those of as many AddRecs, whether the chain runs out in
// the middle of the run, covers it, or is empty.
TEST_F(LayoutTest, AddRecsLeavesTheFileOfAsManyAddRecs) {
  for (int freed : {0, 3, 12}) {
    SCOPED_TRACE(std::to_string(freed) + " records free");
    Bytes files[2];
    std::vector<int32_t> refs[2];
    for (int way = 0; way < 2; ++way) {
      RecordFile f;
      MakeFile(f, "USERDTY.DAT", 95);
      int32_t r = 0;
      for (int i = 1; i <= 12; ++i) AddRec(f, r, Record(95, static_cast<uint8_t>(i)).data());
      for (int i = 0; i < freed; ++i) DeleteRec(f, 1 + i * 5 % 12);  // a chain out of file order
      Bytes run;
      for (int i = 0; i < 9; ++i) {
        Bytes rec = Record(95, static_cast<uint8_t>(0x40 + i));
        run.insert(run.end(), rec.begin(), rec.end());
      }
      refs[way].resize(9);
      if (way == 0) {
        AddRecs(f, 9, run.data(), refs[way].data());
      } else {
        for (int i = 0; i < 9; ++i) AddRec(f, refs[way][static_cast<size_t>(i)], run.data() + i * 95);
      }
      CloseFile(f);
      files[way] = ReadBytes("USERDTY.DAT");
    }
    EXPECT_EQ(refs[0], refs[1]);
    EXPECT_TRUE(files[0] == files[1]);
  }
}

TEST_F(LayoutTest, NewIndexGetsItsRootPageOnlyAtTheFlush) {
  KeyIndex x;
  MakeIndex(x, "USERDTY.IDX", 8, 0);
  // A page for 8-byte keys is 5 bytes plus 20 entries of 17, which makes 345. The header fills a
  // page of its own, so the file has this size before it holds any key.
  ASSERT_EQ(ReadBytes("USERDTY.IDX").size(), 345u);
  int32_t ref = 7;
  std::string key = "ABC     ";
  AddKey(x, ref, key);
  ASSERT_TRUE(AccessOK);
  EXPECT_EQ(ReadBytes("USERDTY.IDX").size(), 345u) << "the new root lives only in the buffer";
  FlushIndex(x);
  Bytes b = ReadBytes("USERDTY.IDX");
  // Header page plus root page, 2 * 345.
  ASSERT_EQ(b.size(), 690u);
  EXPECT_EQ(I32At(b, 8), 1) << "RootRec names page 1";
  EXPECT_EQ(layout::GetI16(b.data() + 12), 345);
  const size_t page = 345;
  EXPECT_EQ(b[page + 0], 1) << "ItemCount";
  EXPECT_EQ(I32At(b, page + 1), 0) << "FirstChild of a leaf";
  EXPECT_EQ(I32At(b, page + 5), 7) << "RecordRef";
  EXPECT_EQ(I32At(b, page + 9), 0) << "Child";
  EXPECT_EQ(b[page + 13], 8) << "key length byte";
  EXPECT_EQ(std::string(b.begin() + page + 14, b.begin() + page + 22), "ABC     ");
  CloseIndex(x);
}

// With 255-byte keys an entry is 4 + 4 + 1 + 255 = 264 bytes and a page 5 + 20 * 264 = 5285. A
// short key still takes a full entry; only its length byte tells how much of it counts.
TEST_F(LayoutTest, KeyLength255PagesAreTheExpandedForm) {
  KeyIndex x;
  MakeIndex(x, "BIG.IDX", 255, 0);
  std::string key(300, 'Q');
  int32_t ref = 12;
  AddKey(x, ref, key);
  EXPECT_EQ(key.size(), 255u) << "clipped in place";
  // "A" sorts before the run of Q, so the key added second becomes entry 1, with record 13, and
  // the clipped key moves to entry 2.
  key = "A";
  ref = 13;
  AddKey(x, ref, key);
  CloseIndex(x);
  Bytes b = ReadBytes("BIG.IDX");
  ASSERT_EQ(b.size(), 2u * 5285);
  const size_t page = 5285;
  EXPECT_EQ(b[page], 2);
  // Entry 2 sits 264 bytes after entry 1, as in the buffer's expanded page.
  EXPECT_EQ(I32At(b, page + 5), 13);
  EXPECT_EQ(b[page + 5 + 8], 1);
  EXPECT_EQ(I32At(b, page + 5 + 264), 12);
  EXPECT_EQ(b[page + 5 + 264 + 8], 255);
}

// Record lengths 14..8192 are accepted; outside them the file is made and the program ends.
TEST_F(LayoutTest, RecordLengthLimits) {
  // The lower limit is the size of the header's fields: a header is one record long, and 13 bytes
  // could not hold the 14.
  struct Row {
    uint16_t len;
    int code;  // 0 = accepted
  } rows[] = {{14, 0}, {13, 1001}, {8192, 0}, {8193, 1000}, {0, 1001}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.len);
    // Without this, a file left by the previous row would satisfy the check that the create came
    // first.
    unlink("LEN.DAT");
    if (row.code == 0) {
      RecordFile f;
      MakeFile(f, "LEN.DAT", row.len);
      EXPECT_TRUE(AccessOK);
      CloseFile(f);
      EXPECT_EQ(ReadBytes("LEN.DAT").size(), row.len);
      RecordFile g;
      OpenFile(g, "LEN.DAT", row.len);
      EXPECT_TRUE(AccessOK);
      CloseFile(g);
      continue;
    }
    FatalOutcome o = ExpectFatal([&] {
      RecordFile f;
      MakeFile(f, "LEN.DAT", row.len);
    });
    EXPECT_TRUE(o.halted);
    EXPECT_EQ(o.code, os::kExitKeyedFatal);
    EXPECT_NE(o.report.find("Error " + std::to_string(row.code) + ": "), std::string::npos) << o.report;
    EXPECT_TRUE(os::file_exists("LEN.DAT")) << "the create came first";
  }
}

TEST_F(LayoutTest, FreeChainRunsFromTheNewestFreedRecord) {
  RecordFile f;
  MakeFile(f, "F.DAT", 20);
  for (int i = 1; i <= 5; ++i) {
    int32_t r = 0;
    Bytes rec = Record(20, static_cast<uint8_t>('0' + i));
    AddRec(f, r, rec.data());
    EXPECT_EQ(r, i);
  }
  // Freeing 5 and then 3 gives the chain 3, 5, end: each freed record takes the old head as its
  // link and becomes the new head.
  DeleteRec(f, 5);
  DeleteRec(f, 3);
  EXPECT_EQ(f.FreeHead, 3);
  EXPECT_EQ(f.FreeTotal, 2);
  Bytes before = ReadBytes("F.DAT");
  EXPECT_EQ(I32At(before, 0), -1) << "the header on disk is stale until a flush";
  FlushFile(f);
  Bytes b = ReadBytes("F.DAT");
  EXPECT_EQ(I32At(b, 0), 3);
  EXPECT_EQ(I32At(b, 4), 2);
  EXPECT_EQ(I32At(b, 3 * 20), 5) << "record 3 links to record 5";
  EXPECT_EQ(I32At(b, 5 * 20), -1) << "record 5 ends the chain";
  EXPECT_EQ(b[4 * 20], '4') << "a live record is untouched";
  int32_t r = 0;
  Bytes rec = Record(20, 'x');
  std::vector<int32_t> got;
  for (int i = 0; i < 3; ++i) {
    AddRec(f, r, rec.data());
    got.push_back(r);
  }
  // The freed records are used up first, newest first, and only then does the file grow by record
  // 6.
  EXPECT_EQ(got, (std::vector<int32_t>{3, 5, 6}));
  EXPECT_EQ(f.FreeHead, -1);
  EXPECT_EQ(f.FreeTotal, 0);
  CloseFile(f);
  Bytes after = ReadBytes("F.DAT");
  EXPECT_EQ(after.size(), 7u * 20);
  // A caller can't keep data in the first 4 bytes of a record, since they are not stored when a
  // freed record is reused.
  EXPECT_EQ(I32At(after, 3 * 20), 5) << "a reused record keeps the chain's next link in its first 4 bytes";
  EXPECT_EQ(after[3 * 20 + 4], 'x') << "the rest is the caller's record";
}

// A record number that would break the free chain for good is refused as damage.
TEST_F(LayoutTest, DeleteRecRefusesTheHeaderRecordsOutsideAndTheChainsHead) {
  RecordFile f;
  MakeFile(f, "G.DAT", 20);
  Bytes rec = Record(20, 'g');
  int32_t r = 0;
  for (int i = 0; i < 3; ++i) AddRec(f, r, rec.data());
  DeleteRec(f, 2);
  // With records 1 to 3 in the file, 0 is the header, -1 and 4 lie outside, and 2 is already the
  // chain's head. Freeing 2 again would link it to itself, and the chain would never end.
  for (int32_t bad : {0, -1, 4, 2}) {
    SCOPED_TRACE(bad);
    FatalOutcome o = ExpectFatal([&] { DeleteRec(f, bad); });
    EXPECT_TRUE(o.halted);
    EXPECT_NE(o.report.find("Error 1007: Data file is damaged"), std::string::npos) << o.report;
    EXPECT_NE(o.report.find("Record: " + std::to_string(bad) + "\r\n"), std::string::npos) << o.report;
  }
  // The refusals come before any change, so the chain is the same as after the one valid delete.
  EXPECT_EQ(f.FreeHead, 2);
  EXPECT_EQ(f.FreeTotal, 1);
  CloseFile(f);
}

TEST_F(LayoutTest, GetRecPutRecRoundTripAndMissingFileIsQuiet) {
  RecordFile f;
  OpenFile(f, "NONE.DAT", 95);
  EXPECT_FALSE(AccessOK);
  EXPECT_EQ(AccessError, 2);
  EXPECT_EQ(con::headless_bells(), 0) << "nothing shown";
  MakeFile(f, "R.DAT", 30);
  Bytes a = Record(30, 'a'), b = Record(30, 0);
  int32_t r = 0;
  AddRec(f, r, a.data());
  // Changing the last byte shows that PutRec writes the record to its full length; b starts as
  // zeros, so equality shows that GetRec filled all of it.
  a[29] = 'z';
  PutRec(f, r, a.data());
  GetRec(f, r, b.data());
  EXPECT_EQ(a, b);
  CloseFile(f);
}

// A header is written back only when it changed, and a commit only follows writes.
TEST_F(LayoutTest, FlushWritesOnlyWhatChanged) {
  RecordFile f;
  MakeFile(f, "S.DAT", 40);
  Bytes rec = Record(40, 'r');
  int32_t r = 0;
  AddRec(f, r, rec.data());
  os::reset_io_counts();
  FlushFile(f);
  EXPECT_EQ(os::io_counts().writes, 0) << "appending leaves the header as it was";
  EXPECT_EQ(os::io_counts().commits, 1) << "but the record is made durable";
  // The second append gives the flush a record to commit, and the delete changes the free head and
  // total, which are header fields.
  AddRec(f, r, rec.data());
  DeleteRec(f, 1);
  os::reset_io_counts();
  FlushFile(f);
  EXPECT_EQ(os::io_counts().writes, 1) << "the header";
  EXPECT_EQ(os::io_counts().commits, 1);
  // Nothing was written since the last flush, so neither count moves, and the close below adds no
  // write either.
  FlushFile(f);
  EXPECT_EQ(os::io_counts().writes, 1) << "the same header is not written again";
  EXPECT_EQ(os::io_counts().commits, 1);
  Bytes before = ReadBytes("S.DAT");
  CloseFile(f);
  EXPECT_EQ(os::io_counts().writes, 1);
  EXPECT_EQ(ReadBytes("S.DAT"), before);
}

// The executor's log-in only looks a user up: it writes nothing, so it works on files it may
// only read and never puts an old header over another program's changes.
TEST_F(LayoutTest, LookingUpNeverWrites) {
  {
    RecordFile f;
    KeyIndex x;
    MakeFile(f, "USERDTY.DAT", 95);
    MakeIndex(x, "USERDTY.IDX", 8, 0);
    Bytes rec = Record(95, 'u');
    // A page holds at most 20 entries at this key length, so 50 keys need more than one page and
    // the lookup has to descend from the root.
    for (int i = 0; i < 50; ++i) {
      int32_t r = 0;
      AddRec(f, r, rec.data());
      std::string k = Key8(i);
      AddKey(x, r, k);
    }
    CloseIndex(x);
    CloseFile(f);
  }
  // The mode bits don't bind a run as root, so the write count and the byte comparisons below are
  // what prove the point there.
  chmod("USERDTY.DAT", 0444);
  chmod("USERDTY.IDX", 0444);
  Bytes dat = ReadBytes("USERDTY.DAT"), idx = ReadBytes("USERDTY.IDX");
  // Reset after the set-up has closed its files, so that only the look-up's own writes are
  // counted.
  os::reset_io_counts();
  RecordFile f;
  KeyIndex x;
  OpenFile(f, "USERDTY.DAT", 95);
  ASSERT_TRUE(AccessOK);
  OpenIndex(x, "USERDTY.IDX", 8, 0);
  ASSERT_TRUE(AccessOK);
  int32_t ref = 0;
  std::string key = Key8(33);
  FindKey(x, ref, key);
  ASSERT_TRUE(AccessOK);
  Bytes rec(95);
  GetRec(f, ref, rec.data());
  // The flushes and closes belong to the test: with nothing changed they must not write a header
  // or a page back.
  FlushIndex(x);
  FlushFile(f);
  CloseIndex(x);
  CloseFile(f);
  EXPECT_EQ(os::io_counts().writes, 0);
  EXPECT_EQ(ReadBytes("USERDTY.DAT"), dat);
  EXPECT_EQ(ReadBytes("USERDTY.IDX"), idx);
}

TEST_F(LayoutTest, KeysOrderAsUnsignedBytesShorterFirst) {
  KeyIndex x;
  MakeIndex(x, "O.IDX", 10, 0);
  // Compared as signed bytes, E1 would be negative and sort first. The literal is split because A
  // is a hex digit and would otherwise be read as part of the escape.
  const std::vector<std::string> sorted = {"AB", "ABC", "ABD", "Zz", "z", "\xE1" "A"};
  std::vector<std::string> shuffled = {"\xE1" "A", "ABD", "z", "AB", "Zz", "ABC"};
  int32_t ref = 1;
  // The loop works on a copy because AddKey takes its key by reference and may clip it.
  for (std::string k : shuffled) {
    AddKey(x, ref, k);
    ++ref;
  }
  std::vector<std::string> walk;
  // Drops the position, so the first NextKey delivers the lowest key; the walk ends when NextKey
  // clears AccessOK.
  ResetKey(x);
  std::string key;
  for (NextKey(x, ref, key); AccessOK; NextKey(x, ref, key)) walk.push_back(key);
  EXPECT_EQ(walk, sorted);
  CloseIndex(x);
}

}  // namespace

// Record numbers are 32-bit and signed: a file already holding 2^31 - 1 records (sparse here)
// takes no further record, and one holding more is damaged; neither wraps to a negative number.
TEST_F(LayoutTest, RecordNumbersNeverWrapPastTheLargest) {
  struct Row {
    const char* what;
    // Counts the header too, as RecordCount does, so one more record would bring the count to
    // 2^31, beyond a signed 32-bit number. It is 64 bits wide because the second row is that value
    // and because the size in bytes is computed from it.
    int64_t records;
    const char* error;
    std::function<void(RecordFile&)> run;
  } rows[] = {
      {"AddRec on a full file", INT32_MAX, "Error 1009: File has too many records",
       [](RecordFile& f) {
         Bytes rec = Record(14, 'x');
         int32_t r = 0;
         AddRec(f, r, rec.data());
       }},
      {"a file with one record more", int64_t{INT32_MAX} + 1, "Error 1007: Data file is damaged", [](RecordFile&) {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    {
      // Makes a valid header first, so that the size alone is what the layer can object to.
      RecordFile f;
      MakeFile(f, "BIG.DAT", 14);
      CloseFile(f);
    }
    // Extends the file to about 30 GB as a hole that reads as zeros, which needs a file system
    // with sparse files.
    ASSERT_EQ(truncate("BIG.DAT", static_cast<off_t>(row.records * 14)), 0);
    // Declared outside the lambda so that it outlives the halt: the exception skips any CloseFile,
    // and the descriptor has to be closed by hand below if the open got that far.
    RecordFile f;
    FatalOutcome o = ExpectFatal([&] {
      OpenFile(f, "BIG.DAT", 14);
      row.run(f);
    });
    ASSERT_TRUE(o.halted);
    EXPECT_NE(o.report.find(std::string("\r\n") + row.error + "\r\n"), std::string::npos) << o.report;
    struct stat st;
    ASSERT_EQ(stat("BIG.DAT", &st), 0);
    EXPECT_EQ(st.st_size, row.records * 14) << "nothing appended";
    if (f.File.fd >= 0) os::rec_close(f.File);
    unlink("BIG.DAT");
  }
}

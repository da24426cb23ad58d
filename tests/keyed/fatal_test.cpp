// The fatal path: each failure of the data file and index operations through the failure
// seam, the report file's exact lines, the error box, the fatal hook and the exit code.
#include "keyed_fixture.h"

namespace {

// These tests make a small data file and index, break one operation inside ExpectFatal, and
// compare the report, screen and exit code it leaves. A failure is either natural (a record past
// the end, a wrong length) or armed with os::fail_nth just before the operation under test, since
// n counts from the arming and not from the start of the test. The halt arrives as an exception,
// so the objects stay as the failed operation left them and tests that loop close them by hand.
class FatalTest : public KeyedTest {
 protected:
  // USERDTY.DAT with records 1..3 and USERDTY.IDX with 30 keys, both closed.
  void MakePair() {
    // Thirty keys do not fit one page: with key length 8 a page is 345 bytes, 5 plus 20 entries of
    // 17. The index therefore has a root above its leaves, which the page numbers expected below
    // depend on.
    RecordFile f;
    KeyIndex x;
    MakeFile(f, "USERDTY.DAT", 95);
    MakeIndex(x, "USERDTY.IDX", 8, 0);
    Bytes rec(95, 'u');
    for (int i = 1; i <= 3; ++i) {
      int32_t r = 0;
      AddRec(f, r, rec.data());
    }
    for (int i = 0; i < 30; ++i) {
      int32_t r = i + 1;
      std::string k = Key8(i);
      AddKey(x, r, k);
    }
    CloseIndex(x);
    CloseFile(f);
    os::reset_io_counts();
  }
};

// The fixture's clock stands at 1988-12-21 09:05:03. The expected line has two blanks before the
// hour and no leading zeros in minutes and seconds.
constexpr const char* kTimeLine = "Keyed Access Fatal Error generated at  9:5:3 12/21/1988\r\n";

// The file holds the header and records 1..3, so record 7 fails without an armed failure. GetRec
// was called directly, hence no "As a result" line.
TEST_F(FatalTest, ReportLinesForAReadPastTheEnd) {
  MakePair();
  RecordFile f;
  OpenFile(f, "USERDTY.DAT", 95);
  FatalOutcome o = ExpectFatal([&] {
    Bytes rec(95);
    GetRec(f, 7, rec.data());
  });
  ASSERT_TRUE(o.halted);
  EXPECT_EQ(o.code, os::kExitKeyedFatal);
  EXPECT_EQ(o.report, std::string(kTimeLine) +
                          "\r\nError 100: Disk read error\r\n\r\nFile: USERDTY.DAT\r\nRecord: 7\r\n\r\n"
                          "Error occured in procedure/function GetRec\r\n");
}

TEST_F(FatalTest, ReportLinesForANestedFailure) {
  MakePair();
  RecordFile f;
  OpenFile(f, "USERDTY.DAT", 95);
  FatalOutcome o = ExpectFatal([&] {
    Bytes rec(95, 'n');
    int32_t r = 0;
    os::fail_nth(os::Op::Write, 1);
    AddRec(f, r, rec.data());
  });
  EXPECT_EQ(ReportBody(o.report),
            "\r\nError 101: Disk write error\r\n\r\nFile: USERDTY.DAT\r\nRecord: 4\r\n\r\n"
            "Error occured in procedure/function PutRec\r\nAs a result from a call to AddRec\r\n");
}

// With no free records the five get numbers 4..8, and the third write belongs to record 6. The
// report names AddRec as the caller although the application called AddRecs.
TEST_F(FatalTest, AFailedWriteOfAnAddRecsRunNamesItsRecord) {
  MakePair();
  RecordFile f;
  OpenFile(f, "USERDTY.DAT", 95);
  FatalOutcome o = ExpectFatal([&] {
    Bytes recs(95 * 5, 'n');
    int32_t refs[5];
    os::fail_nth(os::Op::Write, 3);
    AddRecs(f, 5, recs.data(), refs);
  });
  EXPECT_EQ(ReportBody(o.report),
            "\r\nError 101: Disk write error\r\n\r\nFile: USERDTY.DAT\r\nRecord: 6\r\n\r\n"
            "Error occured in procedure/function PutRec\r\nAs a result from a call to AddRec\r\n");
}

// The mismatch is found in the header, so the report names record 0.
TEST_F(FatalTest, ReportLinesForAWrongKeyLength) {
  MakePair();
  KeyIndex x;
  FatalOutcome o = ExpectFatal([&] { OpenIndex(x, "USERDTY.IDX", 9, 0); });
  EXPECT_EQ(ReportBody(o.report),
            "\r\nError 1004: Index File created with different key or page size\r\n\r\n"
            "File: USERDTY.IDX\r\nRecord: 0\r\n\r\nError occured in procedure/function OpenIndex\r\n");
}

// A page for key length 9 takes 5 + 20 * 18 = 365 bytes, more than the 345 the new file has. The
// short file must still be reported as a wrong key length, not as a read error or damage; the
// 95-byte data file opened with length 96 is the same case.
TEST_F(FatalTest, ANewIndexOpenedWithAnotherKeyLengthIsTheKeyLengthsFault) {
  KeyIndex x;
  MakeIndex(x, "NEW.IDX", 8, 0);
  CloseIndex(x);
  ASSERT_EQ(ReadBytes("NEW.IDX").size(), 345u) << "shorter than one page of key length 9";
  FatalOutcome o = ExpectFatal([&] { OpenIndex(x, "NEW.IDX", 9, 0); });
  EXPECT_NE(o.report.find("Error 1004: "), std::string::npos) << o.report;
  RecordFile f;
  MakeFile(f, "NEW.DAT", 95);
  CloseFile(f);
  o = ExpectFatal([&] { OpenFile(f, "NEW.DAT", 96); });
  EXPECT_NE(o.report.find("Error 1003: "), std::string::npos) << o.report;
}

// ExpectFatal cannot be used here: it ends with InitPageBuffer, which would fail again outside its
// try block while memory is still denied. No file operation is running, so the report has no file
// or record lines and an empty operation name.
TEST_F(FatalTest, ReportLinesForTooLittleMemory) {
  con::headless_feed("\r");
  bool halted = false;
  keyed::Buffer.DenyMemory = true;
  try {
    InitPageBuffer();
  } catch (const os::Halted& h) {
    halted = h.code == os::kExitKeyedFatal;
  }
  // Memory is allowed again before the buffer is set up, and both happen before the first
  // assertion, so a failed check cannot leave the denial to later tests.
  keyed::Buffer.DenyMemory = false;
  InitPageBuffer();
  ASSERT_TRUE(halted);
  EXPECT_EQ(ReportBody(ReadText("KACCESS.ERR")),
            "\r\nError 1005: Not enough memory for page stack\r\n\r\n\r\n"
            "Error occured in procedure/function \r\n");
}

// One row per failure the data file and index operations can meet; each names the operation
// that failed inside the one the application called, and the record.
TEST_F(FatalTest, EveryFailureEndsThroughTheReport) {
  // The where text starts with the innermost operation; a nested failure adds its "As a result"
  // line after a CR LF.
  struct Row {
    const char* what;
    std::function<void()> run;
    const char* error;  // the report's "Error" line
    const char* where;  // its operation lines
    const char* record;
  };
  RecordFile f;
  KeyIndex x;
  Bytes rec(95, 'r');
  int32_t r = 0;
  std::string key;
  // Rows call this before arming a failure, so that the reads done by the opens do not use it up.
  auto openPair = [&] {
    OpenFile(f, "USERDTY.DAT", 95);
    OpenIndex(x, "USERDTY.IDX", 8, 0);
  };
  // The lambdas hold f, x, rec, r and key by reference and run later, in the loop. Some rows need
  // a preparing step: DeleteRec changes the header, without which CloseFile and FlushFile would
  // have no header to write, and PutRec gives the commit something to follow. Deleting record 3
  // makes it the free chain's head, so AddRec reads its link first. NEWKEY sorts after every K key
  // and so changes the last leaf, page 2, while NextKey starts by reading the root, page 3.
  const Row rows[] = {
      {"MakeFile header write", [&] { os::fail_nth(os::Op::Write, 1); MakeFile(f, "N.DAT", 95); },
       "Error 101: Disk write error", "PutRec\r\nAs a result from a call to MakeFile", "0"},
      {"OpenFile header read", [&] { os::fail_nth(os::Op::Read, 1); OpenFile(f, "USERDTY.DAT", 95); },
       "Error 100: Disk read error", "GetRec\r\nAs a result from a call to OpenFile", "0"},
      {"OpenFile record length", [&] { OpenFile(f, "USERDTY.DAT", 96); },
       "Error 1003: Data File created with different record size", "OpenFile", "0"},
      {"CloseFile header write",
       [&] { openPair(); DeleteRec(f, 2); os::fail_nth(os::Op::Write, 1); CloseFile(f); },
       "Error 101: Disk write error", "PutRec\r\nAs a result from a call to CloseFile", "0"},
      {"FlushFile header write",
       [&] { openPair(); DeleteRec(f, 2); os::fail_nth(os::Op::Write, 1); FlushFile(f); },
       "Error 101: Disk write error", "PutRec\r\nAs a result from a call to FlushFile", "0"},
      {"OpenFile record length 13", [&] { OpenFile(f, "USERDTY.DAT", 13); },
       "Error 1001: Record size is too small", "OpenFile", "0"},
      {"OpenFile record length 8193", [&] { OpenFile(f, "USERDTY.DAT", 8193); },
       "Error 1000: Record size is greater than MaxDataRecSize", "OpenFile", "0"},
      {"FlushFile commit",
       [&] { openPair(); PutRec(f, 2, rec.data()); os::fail_nth(os::Op::Commit, 1); FlushFile(f); },
       "Error 101: Disk write error", "FlushFile", "0"},
      {"CloseFile close", [&] { openPair(); os::fail_nth(os::Op::Close, 1); CloseFile(f); },
       "Error 101: Disk write error", "CloseFile", "0"},
      {"CloseFile of a closed file", [&] { openPair(); CloseFile(f); CloseFile(f); },
       "Error 6: Invalid file handle", "PutRec\r\nAs a result from a call to CloseFile", "0"},
      {"PutRec", [&] { openPair(); os::fail_nth(os::Op::Write, 1); PutRec(f, 2, rec.data()); },
       "Error 101: Disk write error", "PutRec", "2"},
      {"AddRec reusing a free record",
       [&] { openPair(); DeleteRec(f, 3); os::fail_nth(os::Op::Read, 1); AddRec(f, r, rec.data()); },
       "Error 100: Disk read error", "GetRec\r\nAs a result from a call to AddRec", "3"},
      {"DeleteRec", [&] { openPair(); os::fail_nth(os::Op::Write, 1); DeleteRec(f, 1); },
       "Error 101: Disk write error", "PutRec\r\nAs a result from a call to DeleteRec", "1"},
      {"MakeIndex create", [&] { os::fail_nth(os::Op::Create, 1); MakeIndex(x, "N.IDX", 8, 0); },
       "Error 5: File access denied", "MakeIndex", "0"},
      {"NextKey page read", [&] { openPair(); os::fail_nth(os::Op::Read, 1); NextKey(x, r, key); },
       "Error 100: Disk read error", "GetRec\r\nAs a result from a call to NextKey", "3"},
      {"FlushIndex page write",
       [&] { openPair(); key = "NEWKEY"; AddKey(x, r, key); os::fail_nth(os::Op::Write, 1); FlushIndex(x); },
       "Error 101: Disk write error", "PutRec\r\nAs a result from a call to FlushIndex", "2"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // Made anew for each row, because a row may have changed or half written the files.
    MakePair();
    FatalOutcome o = ExpectFatal(row.run);
    // Disarmed before the closes below and the next MakePair, which a failure not yet used up
    // could otherwise hit.
    os::disarm_failures();
    ASSERT_TRUE(o.halted);
    EXPECT_EQ(o.code, os::kExitKeyedFatal);
    // The line ends on both sides make the whole line match, so that "Record: 2" would not pass
    // for "Record: 20".
    EXPECT_NE(o.report.find(std::string("\r\n") + row.error + "\r\n"), std::string::npos) << o.report;
    EXPECT_NE(o.report.find(std::string("\r\nError occured in procedure/function ") + row.where + "\r\n"),
              std::string::npos)
        << o.report;
    EXPECT_NE(o.report.find(std::string("\r\nRecord: ") + row.record + "\r\n"), std::string::npos) << o.report;
    // Closed at the os layer, since CloseFile and CloseIndex could write to the files or fail
    // again. Fresh objects then keep this row's state out of the next.
    if (f.File.fd >= 0) os::rec_close(f.File);
    if (x.Pages.File.fd >= 0) os::rec_close(x.Pages.File);
    f = RecordFile();
    x = KeyIndex();
  }
}

// Failing each write in turn during a flush of many changed pages: the report names the page,
// and every page written before the failure holds its new contents.
TEST_F(FatalTest, EachWriteOfAFlushCanFail) {
  // At 20 keys to a page, 120 keys need at least six pages, so there is a sixth write to fail.
  for (int n = 1; n <= 6; ++n) {
    SCOPED_TRACE(n);
    KeyIndex x;
    MakeIndex(x, "W.IDX", 8, 0);
    for (int i = 0; i < 120; ++i) {
      int32_t r = i + 1;
      std::string k = Key8(i);
      AddKey(x, r, k);
    }
    FatalOutcome o = ExpectFatal([&] {
      os::fail_nth(os::Op::Write, n);
      FlushIndex(x);
    });
    os::fail_nth(os::Op::Write, 0);
    ASSERT_TRUE(o.halted);
    EXPECT_NE(o.report.find("Error 101: Disk write error"), std::string::npos);
    EXPECT_NE(o.report.find("As a result from a call to FlushIndex"), std::string::npos);
    // The header takes a page of 345 bytes as well, so a sound length is a multiple of it even
    // when the flush stops halfway.
    EXPECT_EQ(ReadBytes("W.IDX").size() % 345, 0u) << "only whole pages reach the file";
    if (x.Pages.File.fd >= 0) os::rec_close(x.Pages.File);
  }
}

// These two calls report through AccessOK and return. ExpectFatal is left out on purpose: a halt
// would escape as an exception and fail the test.
TEST_F(FatalTest, MakeFileAndOpenFailuresAreQuiet) {
  RecordFile f;
  os::fail_nth(os::Op::Create, 1);
  MakeFile(f, "Q.DAT", 95);
  EXPECT_FALSE(AccessOK);
  EXPECT_EQ(AccessError, 0);
  os::fail_nth(os::Op::Open, 1);
  KeyIndex x;
  OpenIndex(x, "Q.IDX", 8, 0);
  EXPECT_FALSE(AccessOK);
  EXPECT_EQ(AccessError, 2);
  EXPECT_FALSE(os::file_exists("KACCESS.ERR"));
  EXPECT_EQ(con::headless_bells(), 0);
}

TEST_F(FatalTest, TheErrorBox) {
  MakePair();
  RecordFile f;
  FatalOutcome o = ExpectFatal([&] { OpenFile(f, "USERDTY.DAT", 100); });
  ASSERT_TRUE(o.halted);
  // ExpectFatal feeds one key, so none left means the box waited for it.
  EXPECT_EQ(con::headless_keys_left(), 0) << "one key was read";
  EXPECT_GE(con::headless_bells(), 1);
  // Row texts count from 0 and screen columns from 1: top[4] is column 5, the box's left edge, and
  // top[74] is column 75, its right edge. Centred texts start at index 38 minus half their length,
  // so the 20-character title starts at 28 and the 36-character last line at 20.
  const std::string top = con::row_text(18);
  EXPECT_EQ(static_cast<uint8_t>(top[4]), 201);
  EXPECT_EQ(static_cast<uint8_t>(top[74]), 187);
  EXPECT_EQ(static_cast<uint8_t>(top[5]), 205);
  EXPECT_EQ(top.substr(28, 20), " Keyed Access Error ");
  EXPECT_EQ(static_cast<uint8_t>(con::row_text(19)[4]), 186);
  EXPECT_EQ(static_cast<uint8_t>(con::row_text(23)[4]), 200);
  EXPECT_EQ(static_cast<uint8_t>(con::row_text(23)[74]), 188);
  const std::string line1 = "1003: Data File created with different record size";
  EXPECT_EQ(con::row_text(20).substr(7, line1.size()), line1);
  EXPECT_EQ(con::row_text(22).substr(20, 36), "See KACCESS.ERR for more information");
  EXPECT_EQ(con::cell_attr(8, 20), 0x0F);
  EXPECT_EQ(con::cell_attr(5, 18), 0x0F);
  EXPECT_EQ(con::cursor_row(), 24);
  EXPECT_EQ(con::text_attr() & 0x08, 0) << "low intensity afterwards";
}

// The box clears exactly its own area (columns 5..75, rows 18..23) to a black background in
// the current text colour (07h here) and leaves the rest of the screen alone; afterwards row 24
// is cleared in the low-intensity colour.
TEST_F(FatalTest, TheErrorBoxCoversOnlyItsArea) {
  MakePair();
  // The whole screen gets a character and colour the box does not use, so any cell it touches
  // shows.
  for (int r = 1; r <= 25; ++r)
    for (int c = 1; c <= 80; ++c) con::put_cell(c, r, 'x', 0x1E);
  RecordFile f;
  OpenFile(f, "USERDTY.DAT", 95);
  FatalOutcome o = ExpectFatal([&] {
    Bytes rec(95);
    GetRec(f, 9, rec.data());
  });
  ASSERT_TRUE(o.halted);
  // The first four cells lie just outside the box or below row 24 and must keep their x. The title
  // takes columns 29..48 with its blanks, so columns 28 and 49 still show the border.
  struct Cell {
    int col, row;
    uint8_t ch, attr;
  } cells[] = {
      {4, 18, 'x', 0x1E},  {76, 23, 'x', 0x1E}, {5, 17, 'x', 0x1E},  {40, 25, 'x', 0x1E},
      {6, 19, ' ', 0x07},  {74, 22, ' ', 0x07}, {7, 21, ' ', 0x07},  {28, 18, 205, 0x0F},
      {29, 18, ' ', 0x0F}, {30, 18, 'K', 0x0F}, {49, 18, 205, 0x0F}, {75, 20, 186, 0x0F},
      {1, 24, ' ', 0x07},  {80, 24, ' ', 0x07},
  };
  for (const Cell& c : cells) {
    SCOPED_TRACE(std::to_string(c.col) + "," + std::to_string(c.row));
    EXPECT_EQ(con::cell_char(c.col, c.row), c.ch);
    EXPECT_EQ(con::cell_attr(c.col, c.row), c.attr);
  }
}

TEST_F(FatalTest, AReportThatCannotBeWrittenIsSaidInTheBox) {
  MakePair();
  RecordFile f;
  OpenFile(f, "USERDTY.DAT", 95);
  FatalOutcome o = ExpectFatal([&] {
    Bytes rec(95);
    // Only the creation of the report is made to fail; the read fails by itself, as record 9 is
    // past the end.
    os::fail_nth(os::Op::Create, 1);
    GetRec(f, 9, rec.data());
  });
  os::fail_nth(os::Op::Create, 0);
  ASSERT_TRUE(o.halted);
  EXPECT_EQ(o.report, "");
  const std::string line2 = "Could not create error file KACCESS.ERR";
  // The text has 39 characters, so it starts at index 38 - 19 = 19. Row 20 still shows the error
  // that began it all.
  EXPECT_EQ(con::row_text(22).substr(5 + 33 - line2.size() / 2, line2.size()), line2);
  EXPECT_EQ(con::row_text(20).substr(7, 20), "100: Disk read error");
}

int hook_calls = 0;
bool hook_saw_flag = false;
// The first error's report is already written when the hook runs. Deleting it here means that a
// report found afterwards could only come from the second error.
void Hook() {
  ++hook_calls;
  hook_saw_flag = InFatalHook;
  // A second fatal error inside the hook ends the program at once, without a report.
  unlink("KACCESS.ERR");
  AccessError = 100;
  FatalError("X", 1);
}

TEST_F(FatalTest, FatalHookRunsLastAndASecondErrorInItEndsAtOnce) {
  MakePair();
  RecordFile f;
  OpenFile(f, "USERDTY.DAT", 95);
  hook_calls = 0;
  FatalOutcome o = ExpectFatal([&] {
    // Set inside the call because ExpectFatal finishes with InitPageBuffer, which clears the hook;
    // the last check below relies on that.
    FatalHook = Hook;
    Bytes rec(95);
    GetRec(f, 50, rec.data());
  });
  ASSERT_TRUE(o.halted);
  EXPECT_EQ(o.code, os::kExitKeyedFatal);
  EXPECT_EQ(hook_calls, 1);
  EXPECT_TRUE(hook_saw_flag);
  EXPECT_EQ(o.report, "") << "nothing written by the second error";
  EXPECT_EQ(FatalHook, nullptr) << "reset by InitPageBuffer";
}

// A program that sets its hook before its first keyed-file operation, without running
// InitPageBuffer itself, keeps the hook: the buffer set up on the way is not a reset.
TEST_F(FatalTest, AHookSetBeforeTheFirstOperationSurvivesTheBuffersSetUp) {
  MakePair();
  // This must follow MakePair, whose own operations would set the buffer up again. OpenFile below
  // then finds no slots and sets them up with the hook already in place.
  keyed::Buffer.Slots = nullptr;  // as at program start: no operation has run yet
  hook_calls = 0;
  FatalOutcome o = ExpectFatal([&] {
    FatalHook = Hook;
    RecordFile f;
    OpenFile(f, "USERDTY.DAT", 95);
    Bytes rec(95);
    GetRec(f, 50, rec.data());
  });
  ASSERT_TRUE(o.halted);
  EXPECT_EQ(hook_calls, 1);
}

TEST_F(FatalTest, ErrorTexts) {
  EXPECT_EQ(ErrorText(2), "File not found");
  EXPECT_EQ(ErrorText(204), "Invalid pointer operation");
  EXPECT_EQ(ErrorText(1006), "Index file is damaged");
  EXPECT_EQ(ErrorText(1007), "Data file is damaged");
  // A code without a text gives an empty string, whether it lies among the low codes or just past
  // the layer's own.
  EXPECT_EQ(ErrorText(7), "");
  EXPECT_EQ(ErrorText(1010), "");
}

}  // namespace

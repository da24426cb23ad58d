// The CSV reader takes a file a piece at a time: a record that the end of a piece cuts anywhere
// (inside a doubled quote, between CR and LF, inside a quoted line break, in a run of blank
// lines, in an unclosed quote) reads as it would whole, with its line, and again after a rewind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "menuctl/menuctl.h"
#include "tests/menuctl/run.h"

namespace {

using namespace ctltest;
using Fields = std::vector<std::string>;

struct Read {
  int got;
  int line;
  Fields fields;
};

std::vector<Read> ReadAll(menuctl::CsvReader& r) {
  std::vector<Read> all;
  menuctl::CsvRecord rec;
  for (;;) {
    const int got = menuctl::NextCsvRecord(r, rec);
    if (got == 0) break;
    all.push_back({got, rec.Line, got > 0 ? rec.Fields : Fields{}});
    if (got < 0) break;
  }
  return all;
}

TEST(CsvReader, ARecordCutByTheEndOfAPieceReadsAsAWholeOne) {
  struct Case {
    const char* row;  // a record, and what follows it up to the next
    Fields fields;    // what it reads as; none: a quote that is not closed
    int lines;        // line breaks in row
  };
  const Case cases[] = {
      {"\"a \"\"b\"\", c\",x\r\n", {"a \"b\", c", "x"}, 1},
      {"\"two\r\nlines\",\"\"\n", {"two\r\nlines", ""}, 2},
      {"plain,z\r\n\r\n\n\r\n", {"plain", "z"}, 4},
      {"\"open,x\nend,1\n", {}, 0},
  };
  Scratch d;
  const std::string file = d.file("cut.csv");
  for (const Case& c : cases) {
    const std::string row = c.row;
    // The row starts `back` bytes before the end of the first piece, for every byte of it.
    for (size_t back = 0; back <= row.size() + 1; ++back) {
      SCOPED_TRACE(testing::Message() << "row " << testing::PrintToString(row) << " starting " << back
                                      << " bytes before the end of a piece");
      const std::string pad(menuctl::kCsvPiece - back - 3, 'x');
      Spill(file, "p," + pad + "\n" + row + "end,1\n");
      std::vector<Read> want = {{1, 1, {"p", pad}}};
      if (c.fields.empty())
        want.push_back({-1, 2, {}});
      else
        want.insert(want.end(), {{1, 2, c.fields}, {1, 2 + c.lines, {"end", "1"}}});
      menuctl::CsvReader r;
      ASSERT_TRUE(menuctl::OpenCsv(r, file, ','));
      for (int reading = 0; reading < 2; ++reading) {
        const std::vector<Read> got = ReadAll(r);
        ASSERT_EQ(got.size(), want.size()) << "reading " << reading;
        for (size_t k = 0; k < want.size(); ++k) {
          EXPECT_EQ(got[k].got, want[k].got) << k;
          EXPECT_EQ(got[k].line, want[k].line) << k;
          EXPECT_TRUE(got[k].fields == want[k].fields) << k;
        }
        menuctl::RewindCsv(r);
      }
      menuctl::CloseCsv(r);
    }
  }
}

TEST(CsvReader, ARecordLongerThanTwoPiecesAndAByteOrderMark) {
  Scratch d;
  const std::string longField(menuctl::kCsvPiece * 5 / 2, 'y');
  Spill(d.file("long.csv"), "\xEF\xBB\xBFid;notes\na;\"" + longField + "\n\"\nb;\xEF\xBB\xBF\n");
  menuctl::CsvReader r;
  ASSERT_TRUE(menuctl::OpenCsv(r, d.file("long.csv"), ';'));
  const std::vector<Read> got = ReadAll(r);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_TRUE(got[0].fields == Fields({"id", "notes"}));
  EXPECT_TRUE(got[1].fields == Fields({"a", longField + "\n"}));
  // Only a mark at the very start is skipped.
  EXPECT_EQ(got[2].line, 4);
  EXPECT_TRUE(got[2].fields == Fields({"b", "\xEF\xBB\xBF"}));
  menuctl::CloseCsv(r);
  EXPECT_FALSE(menuctl::OpenCsv(r, d.file("none.csv"), ';'));
}

}  // namespace

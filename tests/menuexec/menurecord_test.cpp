// The menu definition record's bytes: a record laid out by hand from the file format (offsets
// 0-4 the level and colours, strings of capacity 80, 80, 80 and 255 at 5, 86, 167 and 248) reads
// into the right fields, and packing those fields gives the same 504 bytes back.
#include <cstring>

#include "tests/menuexec/fixture.h"

namespace {

void PutString(uint8_t* rec, int offset, int cap, const std::string& s) {
  rec[offset] = static_cast<uint8_t>(s.size());
  std::memset(rec + offset + 1, ' ', static_cast<size_t>(cap));
  std::memcpy(rec + offset + 1, s.data(), s.size());
}

TEST(MenuRecordBytes, HandMadeRecordReadsBackAndPacksToTheSameBytes) {
  uint8_t rec[kMenuRecordSize];
  rec[0] = 200;  // level, then text, box, highlight and shadow colours
  rec[1] = 30;
  rec[2] = 1;
  rec[3] = 15;
  rec[4] = 8;
  PutString(rec, 5, 80, "Title");
  PutString(rec, 86, 80, "Description");
  PutString(rec, 167, 80, "PROG.EXE");
  PutString(rec, 248, 255, std::string(255, 'H'));

  MenuRecord r;
  UnpackMenuRecord(rec, r);
  EXPECT_EQ(r.SecurityLevel, 200);
  EXPECT_EQ(r.TextColor, 30);
  EXPECT_EQ(r.MenuColor, 1);
  EXPECT_EQ(r.HighlightColor, 15);
  EXPECT_EQ(r.ShadowColor, 8);
  EXPECT_EQ(r.MenuTitle, "Title");
  EXPECT_EQ(r.Description, "Description");
  EXPECT_EQ(r.ProgramName, "PROG.EXE");
  EXPECT_EQ(r.HelpMessage, std::string(255, 'H'));

  uint8_t packed[kMenuRecordSize];
  PackMenuRecord(r, packed);
  for (int i = 0; i < kMenuRecordSize; ++i) EXPECT_EQ(packed[i], rec[i]) << "byte " << i;
}

TEST(MenuRecordBytes, StringsLongerThanTheirFieldsAreCutWhenPacked) {
  MenuRecord r;
  r.Description = std::string(90, 'D');
  r.HelpMessage = std::string(300, 'H');
  uint8_t packed[kMenuRecordSize];
  PackMenuRecord(r, packed);
  EXPECT_EQ(packed[86], 80);
  EXPECT_EQ(packed[167], 0);  // the next field is untouched by the long one
  EXPECT_EQ(packed[248], 255);
}

}  // namespace

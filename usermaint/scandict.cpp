// The scan dictionary of a new installation: one layout, "USERDTY ", for the user id pick-list.
// Column 1 is the user id (record positions 6..13, the id's characters), column 2 the user name
// (positions 16..45). The heading names the columns above them: a list line starts at column 2
// with one blank before each column and two after it.
#include "os/os.h"
#include "usermaint/scanrec.h"
#include "usermaint/usermaint.h"

void MAKE_SCAN_DICTIONARY() {
  if (os::file_exists(kScanDataFile) || os::file_exists(kScanIndexFile)) return;
  RecordFile f;
  MakeFile(f, kScanDataFile, kScanRecordSize);
  if (!AccessOK) return;  // no pick list then; F2 says so
  KeyIndex x;
  MakeIndex(x, kScanIndexFile, kScanKeyLength, kScanDuplicates);
  struct Column {
    const char* key;
    int16_t start, width;
  } columns[] = {{"USERDTY 01", 6, 8}, {"USERDTY 02", 16, 30}};
  for (const Column& c : columns) {
    ScanRecord s;
    s.KeyText = c.key;
    s.ColumnStart = c.start;
    s.ColumnWidth = c.width;
    s.Title = "USER DICTIONARY";
    s.Heading = "  USER ID    USER NAME";
    uint8_t rec[kScanRecordSize];
    PackScanRecord(s, rec);
    int32_t ref = 0;
    AddRec(f, ref, rec);
    std::string key = c.key;
    AddKey(x, ref, key);
  }
  FlushFile(f);
  FlushIndex(x);
  CloseFile(f);
  CloseIndex(x);
}

// The scan dictionary: prepared layouts that tell the record pick-list which bytes of a listed
// file's records to show, under which title and heading.
//
// SCANDTY.DAT holds 182-byte records, one per column of a layout; SCANDTY.IDX indexes them by a
// 10-character key: the 8-character layout name (blank-padded) and two characters that order
// the columns ("01", "02", ...). Record layout:
//
//   offset size field        contents
//   0      4    Status       int32, owned by the keyed-file layer
//   4      11   KeyText      string, capacity 10: the record's own key (never read by the list)
//   15     1    -            zero
//   16     2    ColumnStart  int16: 1-based position of the column's first byte in the listed record
//   18     2    ColumnWidth  int16: bytes shown
//   20     81   Title        string, capacity 80: the window title (taken from a layout's last record)
//   101    81   Heading      string, capacity 80: the line above the list (likewise)
#pragma once

#include <cstdint>
#include <string>

constexpr int kScanRecordSize = 182;
constexpr int kScanKeyLength = 10;
constexpr int kScanDuplicates = 0;
constexpr const char* kScanDataFile = "SCANDTY.DAT";
constexpr const char* kScanIndexFile = "SCANDTY.IDX";

struct ScanRecord {
  int32_t Status = 0;
  std::string KeyText;      // at most 10
  int16_t ColumnStart = 0;
  int16_t ColumnWidth = 0;
  std::string Title;        // at most 80
  std::string Heading;      // at most 80
};

void PackScanRecord(const ScanRecord& s, uint8_t out[kScanRecordSize]);
// Length bytes above a field's capacity (a damaged file) are cut to the capacity.
void UnpackScanRecord(const uint8_t in[kScanRecordSize], ScanRecord& s);

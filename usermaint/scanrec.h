// The scan dictionary: prepared layouts that tell the record pick-list which bytes of a listed
// file's records to show, under which title and heading.
//
// SCANDTY.DAT holds 182-byte records, one per column of a layout; SCANDTY.IDX indexes them by a
// 10-character key: the 8-character layout name (blank-padded) and two characters that order
// the columns ("01", "02", ...). The record layout is the table below.
#pragma once

#include <cstdint>
#include <string>

#include "console/recbytes.h"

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

namespace recbytes {
// The scan record, 182 bytes.
inline constexpr Member<ScanRecord> kScanLayout[] = {
    I32(0, &ScanRecord::Status),        // owned by the keyed-file layer
    Str(4, 10, &ScanRecord::KeyText),   // the record's own key (never read by the list)
    Filler<ScanRecord>(15, 1),          // zero
    I16(16, &ScanRecord::ColumnStart),  // 1-based position of the column's first byte in the listed record
    I16(18, &ScanRecord::ColumnWidth),  // bytes shown
    Str(20, 80, &ScanRecord::Title),    // the window title (taken from a layout's last record)
    Str(101, 80, &ScanRecord::Heading), // the line above the list (likewise)
};
static_assert(Tiles(kScanLayout, kScanRecordSize), "the scan record's fields fill it exactly");
}  // namespace recbytes

void PackScanRecord(const ScanRecord& s, uint8_t out[kScanRecordSize]);
// Length bytes above a field's capacity (a damaged file) are cut to the capacity.
void UnpackScanRecord(const uint8_t in[kScanRecordSize], ScanRecord& s);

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

namespace scanrec {
using recbytes::Field;
constexpr Field kStatus{0, 4};                       // int32, owned by the keyed-file layer
constexpr Field kKeyText{4, recbytes::StrWidth(10)}; // the record's own key (never read by the list)
constexpr Field kPad{15, 1};                         // zero
constexpr Field kColumnStart{16, 2};  // int16: 1-based position of the column's first byte in the listed record
constexpr Field kColumnWidth{18, 2};  // int16: bytes shown
constexpr Field kTitle{20, recbytes::StrWidth(80)};    // the window title (taken from a layout's last record)
constexpr Field kHeading{101, recbytes::StrWidth(80)}; // the line above the list (likewise)
static_assert(recbytes::Follows(kKeyText, kStatus) && recbytes::Follows(kPad, kKeyText) &&
              recbytes::Follows(kColumnStart, kPad) && recbytes::Follows(kColumnWidth, kColumnStart) &&
              recbytes::Follows(kTitle, kColumnWidth) && recbytes::Follows(kHeading, kTitle),
              "scan record fields follow one another");
static_assert(recbytes::End(kHeading) == kScanRecordSize, "the last field ends the scan record");
}  // namespace scanrec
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

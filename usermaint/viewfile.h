// The record pick-list: eight records of a caller's keyed file at a time, in index order, in a
// window; the user pages and scrolls, and Enter copies one column of the highlighted record into
// the caller's variable. What is shown comes from a layout in the scan dictionary (scanrec.h).
#pragma once

#include <cstdint>
#include <string>

#include "keyed/keyed.h"

constexpr int kMaxLayoutColumns = 25;
constexpr int kListLineWidth = 58;  // sum over the columns of (ColumnWidth + 3)

// One layout as read from the scan dictionary.
struct ViewLayout {
  int Count = 0;                              // columns read, 0..kMaxLayoutColumns + 1
  int16_t Start[kMaxLayoutColumns + 2] = {};  // 1-based, columns 1..Count
  int16_t Width[kMaxLayoutColumns + 2] = {};
  std::string Title;
  std::string Heading;
};

// True when the layout can be drawn inside the window and read inside a record of recordLength
// bytes, and column (1..Count) names one of its columns.
bool LAYOUT_FITS(const ViewLayout& layout, int recordLength, int column);

// Shows the list of file / index from the first key at or after startKey, with the layout whose
// name is the first 8 characters of name. On Enter, result's characters (its length unchanged)
// become the bytes of the given column of the highlighted record; on Esc result is unchanged.
// The caller's handles are copied: its own index position is untouched, and both files are
// flushed first. A scan dictionary that cannot be opened, or a layout that does not fit, gives a
// warning box and no list; a layout name without columns returns at once.
void VIEW_FILE(const RecordFile& file, const KeyIndex& index, const std::string& name,
               const std::string& startKey, std::string& result, int column);

// VIEW_FILE: the record pick-list over a caller's keyed file, driven by a scan dictionary layout.
//
// The list works on copies of the caller's handles. Invariant while the list runs: the copy's
// current index position stands on the highlighted record, and Buffer holds that record.
// "The last step" is AccessOK after the most recent search or step of the index copy.
#include "usermaint/viewfile.h"

#include <cstring>
#include <memory>

#include "console/console.h"
#include "console/keys.h"
#include "toolkit/message.h"
#include "toolkit/screen.h"
#include "toolkit/windows.h"
#include "usermaint/scanrec.h"

namespace {

constexpr int kFirstRow = 3;   // list rows 3..10 of the output area (screen rows 9..16)
constexpr int kLastRow = 10;
constexpr int kBufferSize = MaxDataRecSize;

// Working state of one call.
struct ViewState {
  RecordFile File;          // copies of the caller's handles
  KeyIndex Index;
  ViewLayout Layout;
  uint8_t Buffer[kBufferSize + 1];  // positions 1..8192: the highlighted record, blanks behind
  std::string Key;          // current key of the index copy
  int32_t Ref = 0;          // current data reference
  int Row = kFirstRow;      // highlighted row, 3..10 (11 only on the way into next page)
  bool Top = false;         // the page begins at the file's first record
  bool Bottom = false;      // the end of the file has been reached on this page
  bool Stop = false;        // a line-down step found no next record
};

const char* const kHelpPieces[] = {
    "     <<< HOW TO VIEW A FILE >>> #CR#",
    " #CR# UP/DOWN ARROW...Up/Down One Line",
    " #CR# HOME/END........Top/Bottom of Page",
    " #CR# PGUP/PGDN.......Previous/Next Page",
    " #CR# ^PGUP/^PGDN.....Beginning/End of File",
};

const char* const kNoScanDictionary =
    "Sorry, no pick list is available: the SCAN DICTIONARY files SCANDTY.DAT and SCANDTY.IDX "
    "could not be opened.";
const char* const kBadLayout =
    "Sorry, no pick list is available: the layout in the SCAN DICTIONARY does not fit this "
    "file or the pick list window.";

void Warn(const std::string& text) {
  POP_MESSAGE(20, 12, 60, 20, 15, 4, "* WARNING *", text);
  WAIT_AND_CLOSE();
}

void HeadingColours() {
  if (COLOR_SCREEN()) {
    con::set_text_color(11);
    con::set_background(5);
  } else {
    REVERSE_VIDEO();
  }
}
void ListColours() {
  if (COLOR_SCREEN()) {
    con::set_text_color(0);
    con::set_background(5);
  } else {
    REVERSE_VIDEO();
  }
}
void HighlightColours() {
  if (COLOR_SCREEN()) {
    con::set_text_color(5);
    con::set_background(0);
  } else {
    NORMAL_VIDEO();
  }
}

// Record bytes are shown as characters, whatever they are: they go straight into the cells, so
// a CR or BS in a record never moves the cursor.
void PutBytesAt(int col, int row, const uint8_t* p, int n) {
  int l, t, r, b;
  con::get_window(l, t, r, b);
  uint8_t attr = con::text_attr();
  for (int i = 0; i < n && l + col - 1 + i <= r; ++i) con::put_cell(l + col - 1 + i, t + row - 1, p[i], attr);
}

void GetRecord(ViewState& v) {
  std::memset(v.Buffer + 1, ' ', kBufferSize);
  GetRec(v.File, v.Ref, v.Buffer + 1);
}

void DrawLine(ViewState& v, int row) {
  static const uint8_t kBlanks[2] = {' ', ' '};
  int col = 2;
  for (int c = 1; c <= v.Layout.Count; ++c) {
    PutBytesAt(col, row, kBlanks, 1);
    col += 1;
    PutBytesAt(col, row, v.Buffer + v.Layout.Start[c], v.Layout.Width[c]);
    col += v.Layout.Width[c];
    PutBytesAt(col, row, kBlanks, 2);
    col += 2;
  }
  con::move_cursor(col, row);
}

void NextPage(ViewState& v) {
  // On to the first record after the page.
  for (int r = v.Row; r <= kLastRow && AccessOK; ++r) {
    GetRecord(v);
    NextKey(v.Index, v.Ref, v.Key);
  }
  // The cleared area and the heading.
  HeadingColours();
  con::clear_window();
  std::string heading = v.Layout.Heading.substr(0, kListLineWidth);
  PutBytesAt(1, 2, reinterpret_cast<const uint8_t*>(heading.data()), static_cast<int>(heading.size()));
  ListColours();
  // The page's lines.
  std::string first = v.Key;
  for (int r = kFirstRow; AccessOK && r <= kLastRow; ++r) {
    GetRecord(v);
    DrawLine(v, r);
    NextKey(v.Index, v.Ref, v.Key);
  }
  // Fewer lines than the page holds: the file ends on this page.
  if (!AccessOK) v.Bottom = true;
  // Back to the page's first record, noting whether any record comes before it.
  v.Key = first;
  SearchKey(v.Index, v.Ref, v.Key);
  GetRecord(v);
  PrevKey(v.Index, v.Ref, v.Key);
  if (!AccessOK) {
    v.Top = true;
    ResetKey(v.Index);
    NextKey(v.Index, v.Ref, v.Key);
  } else {
    NextKey(v.Index, v.Ref, v.Key);
    v.Top = false;
  }
  // The first line highlighted.
  HighlightColours();
  DrawLine(v, kFirstRow);
  ListColours();
  v.Row = kFirstRow;
}

void PrevPage(ViewState& v) {
  // Back to the page's first record.
  for (int r = v.Row; r >= kFirstRow + 1 && AccessOK; --r) {
    GetRecord(v);
    PrevKey(v.Index, v.Ref, v.Key);
  }
  // Eight more.
  for (int r = kLastRow; r >= kFirstRow && AccessOK; --r) {
    GetRecord(v);
    PrevKey(v.Index, v.Ref, v.Key);
  }
  // Fewer than eight records before the page: start at the first record.
  if (!AccessOK) {
    v.Top = true;
    ResetKey(v.Index);
    NextKey(v.Index, v.Ref, v.Key);
  }
  v.Row = kLastRow + 1;
  v.Bottom = false;
  NextPage(v);
}

void LineUp(ViewState& v) {
  ListColours();
  DrawLine(v, v.Row);
  PrevKey(v.Index, v.Ref, v.Key);
  if (AccessOK) {
    GetRecord(v);
    if (--v.Row < kFirstRow) {
      v.Row = kFirstRow;
      // Scroll the list rows 3..10 (screen rows 9..16) down by one.
      con::set_window(11, 9, 69, 16);
      con::move_cursor(1, 1);
      con::insert_line();
      con::set_window(11, 7, 69, 17);
      v.Bottom = false;
    }
  } else {
    NextKey(v.Index, v.Ref, v.Key);
    GetRecord(v);
    v.Top = true;
  }
  HighlightColours();
  DrawLine(v, v.Row);
  ListColours();
}

void LineDown(ViewState& v) {
  ListColours();
  DrawLine(v, v.Row);
  NextKey(v.Index, v.Ref, v.Key);
  if (AccessOK) {
    GetRecord(v);
    if (++v.Row > kLastRow) {
      v.Row = kLastRow;
      // Rows 4..11 move up by one.
      con::move_cursor(1, kFirstRow);
      con::delete_line();
      v.Top = false;
    }
  } else {
    PrevKey(v.Index, v.Ref, v.Key);
    GetRecord(v);
    v.Bottom = true;
    v.Stop = true;
  }
  HighlightColours();
  DrawLine(v, v.Row);
  ListColours();
}

void FirstPage(ViewState& v) {
  ResetKey(v.Index);
  NextKey(v.Index, v.Ref, v.Key);
  PrevPage(v);
}

void LastPage(ViewState& v) {
  ResetKey(v.Index);
  v.Row = kFirstRow;
  PrevPage(v);
}

void TopOfPage(ViewState& v) {
  while (AccessOK && v.Row > kFirstRow) {
    int before = v.Row;
    LineUp(v);
    con::pause_ms(10);
    if (v.Row == before) break;  // the first record of the file: nothing above it
  }
}

void BottomOfPage(ViewState& v) {
  v.Stop = false;
  while (AccessOK && v.Row < kLastRow && !v.Stop) {
    LineDown(v);
    con::pause_ms(10);
  }
}

void HelpBox() {
  std::string text;
  for (const char* piece : kHelpPieces) text += piece;
  if (COLOR_SCREEN())
    POP_MESSAGE(40, 2, 78, 12, 0, 3, "FILE VIEW HELP", text);
  else
    POP_MESSAGE(40, 2, 78, 12, 0, 15, "FILE VIEW HELP", text);
  WAIT_AND_CLOSE();
}

// Steps 2-3 of the entry: the layout's columns, title and heading. Stops reading after one
// column more than a layout may have, so that an oversized layout is seen and refused.
void ReadLayout(RecordFile& scanFile, KeyIndex& scanIndex, const std::string& name, ViewLayout& layout) {
  std::string layoutName = name.substr(0, 8);
  std::string key = layoutName + "00";
  int32_t ref = 0;
  SearchKey(scanIndex, ref, key);
  layout.Count = 1;
  uint8_t rec[kScanRecordSize];
  while (AccessOK && key.substr(0, 8) == layoutName && layout.Count <= kMaxLayoutColumns + 1) {
    GetRec(scanFile, ref, rec);
    ScanRecord s;
    UnpackScanRecord(rec, s);
    layout.Title = s.Title;
    layout.Heading = s.Heading;
    layout.Start[layout.Count] = s.ColumnStart;
    layout.Width[layout.Count] = s.ColumnWidth;
    NextKey(scanIndex, ref, key);
    ++layout.Count;
  }
  --layout.Count;
}

}  // namespace

bool LAYOUT_FITS(const ViewLayout& layout, int recordLength, int column) {
  if (layout.Count < 1 || layout.Count > kMaxLayoutColumns) return false;
  if (column < 1 || column > layout.Count) return false;
  int line = 0;
  for (int c = 1; c <= layout.Count; ++c) {
    int start = layout.Start[c], width = layout.Width[c];
    if (start < 1 || width < 0 || start + width - 1 > recordLength) return false;
    line += width + 3;
  }
  return line <= kListLineWidth;
}

void VIEW_FILE(const RecordFile& file, const KeyIndex& index, const std::string& name,
               const std::string& startKey, std::string& result, int column) {
  // The state is large (the record buffer); one per call, freed on every way out.
  auto v = std::make_unique<ViewState>();
  // Copies of the caller's handles, their files made current on disk first.
  v->File = file;
  v->Index = index;
  FlushFile(v->File);
  FlushIndex(v->Index);
  // The scan dictionary and the layout of that name.
  RecordFile scanFile;
  KeyIndex scanIndex;
  // The list only reads the scan dictionary. Files of another record or page length would be
  // fatal in the keyed layer; they are refused here like missing ones.
  bool fileOpen = false, indexOpen = false;
  if (HasRecordLength(kScanDataFile, kScanRecordSize)) {
    OpenFileRead(scanFile, kScanDataFile, kScanRecordSize);
    fileOpen = AccessOK;
  }
  if (fileOpen && HasRecordLength(kScanIndexFile, IndexRecordLength(kScanKeyLength))) {
    OpenIndexRead(scanIndex, kScanIndexFile, kScanKeyLength, kScanDuplicates);
    indexOpen = AccessOK;
  }
  if (!fileOpen || !indexOpen) {
    if (fileOpen) CloseFile(scanFile);
    Warn(kNoScanDictionary);
    return;
  }
  ReadLayout(scanFile, scanIndex, name, v->Layout);
  if (v->Layout.Count == 0) {
    // No layout of that name: nothing to show, no warning.
    CloseFile(scanFile);
    CloseIndex(scanIndex);
    return;
  }
  if (!LAYOUT_FITS(v->Layout, file.RecordLength, column)) {
    CloseFile(scanFile);
    CloseIndex(scanIndex);
    Warn(kBadLayout);
    return;
  }
  // The list window.
  MAKE_WINDOW(10, 6, 70, 18, 0, COLOR_SCREEN() ? 5 : 15, true, TRIM(v->Layout.Title));
  std::memset(v->Buffer, ' ', sizeof v->Buffer);
  // The start: the first key at or after startKey, else the file's first.
  v->Key = startKey;
  SearchKey(v->Index, v->Ref, v->Key);
  if (!AccessOK) {
    ResetKey(v->Index);
    NextKey(v->Index, v->Ref, v->Key);
  }
  if (AccessOK) {
    // The first page, then keys until Enter or Esc.
    v->Top = true;
    v->Bottom = false;
    v->Row = kLastRow + 1;
    NextPage(*v);
    for (;;) {
      SET_CURSOR(0);
      int k = con::read_key();
      if (k == key::kEnter) {
        int p = v->Layout.Start[column];
        for (size_t i = 0; i < result.size() && p + static_cast<int>(i) <= kBufferSize; ++i)
          result[i] = static_cast<char>(v->Buffer[p + i]);
        break;
      }
      if (k == key::kEsc) break;
      if (k != 0) continue;
      switch (con::read_key()) {
        case key::kUp: LineUp(*v); break;
        case key::kDown: LineDown(*v); break;
        case key::kHome: TopOfPage(*v); break;
        case key::kEnd: BottomOfPage(*v); break;
        case key::kPgUp: if (!v->Top) PrevPage(*v); break;
        case key::kPgDn: if (!v->Bottom) NextPage(*v); break;
        case key::kCtrlPgUp: FirstPage(*v); break;
        case key::kCtrlPgDn: LastPage(*v); break;
        case key::kF1: HelpBox(); break;
        default: break;
      }
    }
  }
  RESTORE_WINDOW();
  // The copy's pages leave the buffer with it; the caller's handles were never moved.
  CloseFile(scanFile);
  CloseIndex(scanIndex);
}

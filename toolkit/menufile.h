// The menu definition file record, shared by the executor (which reads menus) and the menu
// editor (which writes them).
//
// A menu definition file is N records of exactly 504 bytes, no header, no trailer; a trailing
// piece shorter than a record is never read. Strings are one length byte and then the field's
// capacity in characters; the bytes behind the length carry no meaning. The layout is the table
// below.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "console/recbytes.h"

constexpr int kMenuRecordSize = 504;

struct MenuRecord {
  uint8_t SecurityLevel = 0;
  uint8_t TextColor = 0;
  uint8_t MenuColor = 0;
  uint8_t HighlightColor = 0;
  uint8_t ShadowColor = 0;
  std::string MenuTitle;    // at most 80 characters
  std::string Description;  // at most 80
  std::string ProgramName;  // at most 80
  std::string HelpMessage;  // at most 255
};

namespace recbytes {
// The menu record, 504 bytes.
inline constexpr Member<MenuRecord> kMenuLayout[] = {
    U8(0, &MenuRecord::SecurityLevel),   // lowest user level that may use the item (unsigned)
    U8(1, &MenuRecord::TextColor),       // colour of the item texts (16+ blinks)
    U8(2, &MenuRecord::MenuColor),       // background of the menu box (low 3 bits count)
    U8(3, &MenuRecord::HighlightColor),  // title and highlighted item
    U8(4, &MenuRecord::ShadowColor),     // the box's shadow
    Str(5, 80, &MenuRecord::MenuTitle),
    Str(86, 80, &MenuRecord::Description),
    Str(167, 80, &MenuRecord::ProgramName),
    Str(248, 255, &MenuRecord::HelpMessage),
};
static_assert(Tiles(kMenuLayout, kMenuRecordSize), "the menu record's fields fill it exactly");
}  // namespace recbytes

// Bytes behind a string's length are written as blanks. Strings longer than their capacity are
// cut to it.
void PackMenuRecord(const MenuRecord& r, uint8_t out[kMenuRecordSize]);
// A length byte above the field's capacity (a damaged file) is cut to the capacity.
void UnpackMenuRecord(const uint8_t in[kMenuRecordSize], MenuRecord& r);

// Writes the records as the whole menu file name through a temporary file that replaces it
// (see menusave.cpp). 0 when saved; otherwise the error (the operating system's number, 101 for
// a failed write) and any old file of that name is as it was.
int SaveMenuFile(const std::string& name, const std::vector<MenuRecord>& records);
// The name a save writes to before it renames the file over the old one: the menu's own name
// with ".$$$" behind it (in the same directory, and never a name of the DOS form).
std::string MenuTempName(const std::string& name);


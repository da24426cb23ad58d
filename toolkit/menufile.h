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

namespace menurec {
using recbytes::Field;
using recbytes::StrWidth;
constexpr Field kSecurityLevel{0, 1};            // lowest user level that may use the item (unsigned)
constexpr Field kTextColor{1, 1};                // colour of the item texts (16+ blinks)
constexpr Field kMenuColor{2, 1};                // background of the menu box (low 3 bits count)
constexpr Field kHighlightColor{3, 1};           // title and highlighted item
constexpr Field kShadowColor{4, 1};              // the box's shadow
constexpr Field kMenuTitle{5, StrWidth(80)};
constexpr Field kDescription{86, StrWidth(80)};
constexpr Field kProgramName{167, StrWidth(80)};
constexpr Field kHelpMessage{248, StrWidth(255)};
static_assert(recbytes::Follows(kTextColor, kSecurityLevel) && recbytes::Follows(kMenuColor, kTextColor) &&
              recbytes::Follows(kHighlightColor, kMenuColor) && recbytes::Follows(kShadowColor, kHighlightColor) &&
              recbytes::Follows(kMenuTitle, kShadowColor) && recbytes::Follows(kDescription, kMenuTitle) &&
              recbytes::Follows(kProgramName, kDescription) && recbytes::Follows(kHelpMessage, kProgramName),
              "menu record fields follow one another");
static_assert(recbytes::End(kHelpMessage) == kMenuRecordSize, "the last field ends the menu record");
}  // namespace menurec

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


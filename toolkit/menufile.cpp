// Packing and unpacking of menu definition records (layout in menufile.h).
#include "toolkit/menufile.h"

using namespace recbytes;
using namespace menurec;

void PackMenuRecord(const MenuRecord& r, uint8_t out[kMenuRecordSize]) {
  PutU8(out, kSecurityLevel, r.SecurityLevel);
  PutU8(out, kTextColor, r.TextColor);
  PutU8(out, kMenuColor, r.MenuColor);
  PutU8(out, kHighlightColor, r.HighlightColor);
  PutU8(out, kShadowColor, r.ShadowColor);
  PutStr(out, kMenuTitle, r.MenuTitle);
  PutStr(out, kDescription, r.Description);
  PutStr(out, kProgramName, r.ProgramName);
  PutStr(out, kHelpMessage, r.HelpMessage);
}

void UnpackMenuRecord(const uint8_t in[kMenuRecordSize], MenuRecord& r) {
  r.SecurityLevel = GetU8(in, kSecurityLevel);
  r.TextColor = GetU8(in, kTextColor);
  r.MenuColor = GetU8(in, kMenuColor);
  r.HighlightColor = GetU8(in, kHighlightColor);
  r.ShadowColor = GetU8(in, kShadowColor);
  r.MenuTitle = GetStr(in, kMenuTitle);
  r.Description = GetStr(in, kDescription);
  r.ProgramName = GetStr(in, kProgramName);
  r.HelpMessage = GetStr(in, kHelpMessage);
}

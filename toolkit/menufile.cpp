// Packing and unpacking of menu definition records and of the length-prefixed record strings.
#include "toolkit/menufile.h"

#include <cstring>

std::string GetPString(const uint8_t* p, int cap) {
  int len = p[0];
  if (len > cap) len = cap;
  return std::string(reinterpret_cast<const char*>(p + 1), static_cast<size_t>(len));
}

void PutPString(uint8_t* p, int cap, const std::string& s) {
  size_t len = s.size() > static_cast<size_t>(cap) ? static_cast<size_t>(cap) : s.size();
  p[0] = static_cast<uint8_t>(len);
  std::memset(p + 1, ' ', static_cast<size_t>(cap));
  std::memcpy(p + 1, s.data(), len);
}

void PackMenuRecord(const MenuRecord& r, uint8_t out[kMenuRecordSize]) {
  out[0] = r.SecurityLevel;
  out[1] = r.TextColor;
  out[2] = r.MenuColor;
  out[3] = r.HighlightColor;
  out[4] = r.ShadowColor;
  PutPString(out + 5, 80, r.MenuTitle);
  PutPString(out + 86, 80, r.Description);
  PutPString(out + 167, 80, r.ProgramName);
  PutPString(out + 248, 255, r.HelpMessage);
}

void UnpackMenuRecord(const uint8_t in[kMenuRecordSize], MenuRecord& r) {
  r.SecurityLevel = in[0];
  r.TextColor = in[1];
  r.MenuColor = in[2];
  r.HighlightColor = in[3];
  r.ShadowColor = in[4];
  r.MenuTitle = GetPString(in + 5, 80);
  r.Description = GetPString(in + 86, 80);
  r.ProgramName = GetPString(in + 167, 80);
  r.HelpMessage = GetPString(in + 248, 255);
}

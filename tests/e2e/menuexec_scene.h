// What the executor's scenes share: a directory with menus written by the test, the real
// menuexec started there in an 80 x 25 pseudo-terminal, and readers for the menu screen.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/common/vtscreen.h"
#include "toolkit/menufile.h"

namespace scene {

// Menu colours of the test menus: items yellow on blue, title and highlight white, grey shadow.
constexpr int kText = 14, kBox = 1, kHigh = 15, kShadow = 8;

inline MenuRecord Item(const std::string& description, const std::string& program,
                       const std::string& help = "", int level = 0) {
  MenuRecord r;
  r.SecurityLevel = static_cast<uint8_t>(level);
  r.TextColor = kText;
  r.MenuColor = kBox;
  r.HighlightColor = kHigh;
  r.ShadowColor = kShadow;
  r.MenuTitle = "Sample Menu";
  r.Description = description;
  r.ProgramName = program;
  r.HelpMessage = help;
  return r;
}

inline void WriteMenu(const vt::TempDir& dir, const std::string& name,
                      const std::vector<MenuRecord>& items) {
  std::string bytes;
  uint8_t buf[kMenuRecordSize];
  for (const MenuRecord& r : items) {
    PackMenuRecord(r, buf);
    bytes.append(reinterpret_cast<const char*>(buf), kMenuRecordSize);
  }
  dir.write(name, bytes);
}

inline vt::Spawn Executor(const vt::TempDir& dir, std::vector<std::string> args) {
  vt::Spawn s;
  s.argv = {std::string(MENU_BIN_DIR) + "/menuexec/menuexec"};
  for (std::string& a : args) s.argv.push_back(a);
  s.cwd = dir.path;
  return s;
}

// The column where a centred text of that length starts.
inline int Centre(const std::string& s) { return (80 - static_cast<int>(s.size())) / 2 + 2; }

// True once the menu screen is up: its page number and item `item` in the highlight colour.
inline bool MenuShown(const vt::Terminal& t, int depth, const std::string& item_text,
                      int item) {
  std::string page = depth < 10 ? "Page " + std::to_string(depth) : "Page" + std::to_string(depth);
  vt::Cell c = t.cell(Centre(item_text), 8 + item);
  return t.text_at(71, 4, 6) == page && t.text_at(Centre(item_text), 8 + item,
                                                  static_cast<int>(item_text.size())) ==
                                             item_text &&
         c.fg == kHigh && c.bg == kBox;
}

// The screen as it looks, without the clock fields, which change by themselves: character,
// foreground (not for a blank, where it does not show), background and blink of every cell.
inline std::string ScreenWithoutClock(const vt::Terminal& t) {
  std::string d;
  for (int r = 1; r <= 25; ++r) {
    for (int c = 1; c <= 80; ++c) {
      if (r == 2 && ((c >= 3 && c <= 10) || (c >= 71 && c <= 78))) {
        d += "~~~";
        continue;
      }
      vt::Cell x = t.cell(c, r);
      d += static_cast<char>(x.ch);
      d += x.ch == ' ' ? '*' : static_cast<char>('a' + x.fg + 2);
      d += static_cast<char>('a' + x.bg + 2 + (x.blink ? 20 : 0));
    }
    d += '\n';
  }
  return d;
}

}  // namespace scene

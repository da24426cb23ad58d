// Menu definition files as TOML text, and menuctl's menu export and import.
//
// The text holds the menu-wide fields of the first record once, then one [[item]] table per
// record in file order:
//
//   title = "Main menu"          MenuTitle        at most 80 characters
//   text_color = 15              TextColor        0-99 (the editor's two digits; 16+ blinks)
//   menu_color = 1               MenuColor        0-9 (its one digit)
//     (refused as menumaint refuses them: text in the background's colour, or a highlight in
//     the text's colour and blink)
//   highlight_color = 14         HighlightColor   0-99
//   shadow_color = 8             ShadowColor      0-99
//   [[item]]
//   description = "Payroll"      Description      at most 80, not blank
//   level = 10                   SecurityLevel    0-255
//   program = "PAYROLL"          ProgramName      at most 80
//   help = "..."                 HelpMessage      at most 255 (optional: empty)
//
// An item whose record carries other menu-wide values than the first (no file the editor writes)
// repeats them in its own table. Bytes are the characters the screen shows for them.
//
// menumaint stores its fields padded with blanks to the width of its form (title 60, description
// 45, program 24, help 240): those trailing blanks are storage, not text. The export leaves them
// out and the import pads a shorter string to that width again, so a menu of either tool exports
// to the same text and a menumaint file comes back byte for byte. A string that the padding would
// not give back (an all-blank field of 80 that the form never visited) is written whole.
#include <cstdio>
#include <sstream>

#include <toml++/toml.h>

#include "os/os.h"
#include "menuctl/menuctl.h"

namespace menuctl {

namespace {

std::string Quote(const std::string& bytes) {
  std::string out = "\"";
  for (unsigned char c : bytes) {
    if (c == '"')
      out += "\\\"";
    else if (c == '\\')
      out += "\\\\";
    else if (c == 0)
      out += "\\u0000";
    else
      out += BytesToUtf8(std::string(1, static_cast<char>(c)));
  }
  return out + "\"";
}

constexpr size_t kTitleWidth = 60, kDescriptionWidth = 45, kProgramWidth = 24, kHelpWidth = 240;

std::string Padded(std::string s, size_t width) {
  if (s.size() < width) s.resize(width, ' ');
  return s;
}

// The text of a stored string: without the padding when the import's padding gives it back.
std::string Unpadded(const std::string& stored, size_t width) {
  const size_t end = stored.find_last_not_of(' ');
  const std::string text = end == std::string::npos ? "" : stored.substr(0, end + 1);
  return Padded(text, width) == stored ? text : stored;
}

struct Fields {
  const char* title = "title";
  const char* text = "text_color";
  const char* menu = "menu_color";
  const char* high = "highlight_color";
  const char* shadow = "shadow_color";
};

void PutMenuWide(std::ostringstream& o, const MenuRecord& r) {
  Fields f;
  o << f.title << " = " << Quote(Unpadded(r.MenuTitle, kTitleWidth)) << "\n";
  o << f.text << " = " << int(r.TextColor) << "\n";
  o << f.menu << " = " << int(r.MenuColor) << "\n";
  o << f.high << " = " << int(r.HighlightColor) << "\n";
  o << f.shadow << " = " << int(r.ShadowColor) << "\n";
}

bool SameMenuWide(const MenuRecord& a, const MenuRecord& b) {
  return a.MenuTitle == b.MenuTitle && a.TextColor == b.TextColor && a.MenuColor == b.MenuColor &&
         a.HighlightColor == b.HighlightColor && a.ShadowColor == b.ShadowColor;
}

// The checks of one parsed table, collecting "line N: reason" for each broken limit.
struct Reader {
  std::vector<std::string>& errors;
  const std::string& source;

  void Fail(const toml::source_region& where, const std::string& why) {
    errors.push_back(source + ":" + std::to_string(where.begin.line) + ": " + why);
  }

  bool String(const toml::table& t, const char* key, size_t cap, bool required, std::string& out) {
    const toml::node* n = t.get(key);
    if (n == nullptr) {
      if (required) Fail(t.source(), std::string("\"") + key + "\" is missing");
      return !required;
    }
    const auto* s = n->as_string();
    if (s == nullptr) {
      Fail(n->source(), std::string("\"") + key + "\" must be a string");
      return false;
    }
    std::string why;
    if (!Utf8ToBytes(s->get(), out, why)) {
      Fail(n->source(), std::string("\"") + key + "\": " + why);
      return false;
    }
    if (out.size() > cap) {
      Fail(n->source(), std::string("\"") + key + "\" is " + std::to_string(out.size()) +
                            " characters long, at most " + std::to_string(cap) + " fit");
      return false;
    }
    return true;
  }

  bool Number(const toml::table& t, const char* key, int lo, int hi, bool required, uint8_t& out) {
    const toml::node* n = t.get(key);
    if (n == nullptr) {
      if (required) Fail(t.source(), std::string("\"") + key + "\" is missing");
      return !required;
    }
    const auto* v = n->as_integer();
    if (v == nullptr || v->get() < lo || v->get() > hi) {
      Fail(n->source(), std::string("\"") + key + "\" must be a whole number from " + std::to_string(lo) + " to " +
                            std::to_string(hi));
      return false;
    }
    // 0x1F, 0o37 and 0b11111 are whole numbers to TOML; a level or colour is written in
    // decimal everywhere else, and a script that wrote another base meant something else.
    if (v->flags() != toml::value_flags::none) {
      Fail(n->source(), std::string("\"") + key + "\" must be written in decimal");
      return false;
    }
    out = static_cast<uint8_t>(v->get());
    return true;
  }

  // The menu-wide fields of t into r (all required at the top, each optional in an item).
  bool MenuWide(const toml::table& t, bool required, MenuRecord& r) {
    Fields f;
    bool ok = String(t, f.title, 80, required, r.MenuTitle);
    ok &= Number(t, f.text, 0, 99, required, r.TextColor);
    ok &= Number(t, f.menu, 0, 9, required, r.MenuColor);
    ok &= Number(t, f.high, 0, 99, required, r.HighlightColor);
    ok &= Number(t, f.shadow, 0, 99, required, r.ShadowColor);
    return ok;
  }

  bool OnlyKeys(const toml::table& t, std::initializer_list<const char*> keys) {
    bool ok = true;
    for (const auto& [k, v] : t) {
      bool known = false;
      for (const char* name : keys) known |= k.str() == name;
      if (!known) {
        Fail(v.source(), "unknown key \"" + std::string(k.str()) + "\"");
        ok = false;
      }
    }
    return ok;
  }
};

}  // namespace

int ReadMenuFile(const std::string& name, std::vector<MenuRecord>& records) {
  records.clear();
  os::RecFile f;
  int err = os::rec_open_read(f, name, kMenuRecordSize);
  if (err != 0) return err;
  uint32_t count = 0;
  err = os::rec_size(f, count);
  uint8_t raw[kMenuRecordSize];
  for (uint32_t i = 0; err == 0 && i < count; ++i) {
    err = os::rec_read(f, raw);
    if (err != 0) break;
    records.emplace_back();
    UnpackMenuRecord(raw, records.back());
  }
  os::rec_close(f);
  return err;
}

std::string MenuToToml(const std::vector<MenuRecord>& records) {
  std::ostringstream o;
  const MenuRecord first = records.empty() ? MenuRecord() : records.front();
  PutMenuWide(o, first);
  for (const MenuRecord& r : records) {
    o << "\n[[item]]\n";
    o << "description = " << Quote(Unpadded(r.Description, kDescriptionWidth)) << "\n";
    o << "level = " << int(r.SecurityLevel) << "\n";
    o << "program = " << Quote(Unpadded(r.ProgramName, kProgramWidth)) << "\n";
    o << "help = " << Quote(Unpadded(r.HelpMessage, kHelpWidth)) << "\n";
    if (!SameMenuWide(r, first)) PutMenuWide(o, r);
  }
  return o.str();
}

bool TomlToMenu(const std::string& text, const std::string& source, std::vector<MenuRecord>& records,
                std::vector<std::string>& errors, std::vector<std::string>& warnings) {
  records.clear();
  toml::table doc;
  try {
    doc = toml::parse(text, source);
  } catch (const toml::parse_error& e) {
    errors.push_back(source + ":" + std::to_string(e.source().begin.line) + ": " + std::string(e.description()));
    return false;
  }
  Reader rd{errors, source};
  MenuRecord top;
  rd.OnlyKeys(doc, {"title", "text_color", "menu_color", "highlight_color", "shadow_color", "item"});
  const toml::node* items = doc.get("item");
  const toml::array* list = items ? items->as_array() : nullptr;
  if (items != nullptr && (list == nullptr || !list->is_array_of_tables())) {
    rd.Fail(items->source(), "\"item\" must be tables: [[item]]");
    return false;
  }
  // An empty menu needs nothing else; a menu with items needs its title and colours.
  rd.MenuWide(doc, list != nullptr && !list->empty(), top);
  if (list != nullptr) {
    if (list->size() > static_cast<size_t>(kMaxMenuItems))
      rd.Fail((*list)[kMaxMenuItems].source(), "a menu holds at most " + std::to_string(kMaxMenuItems) +
                                                   " items, as many as menuexec's box shows");
    else if (list->size() > static_cast<size_t>(kEditorItems))
      warnings.push_back(source + ": " + std::to_string(list->size()) + " items: menumaint shows only the first " +
                         std::to_string(kEditorItems) + " and keeps at most 12 when it saves the menu");
    for (const toml::node& n : *list) {
      const toml::table& t = *n.as_table();
      MenuRecord r = top;
      rd.OnlyKeys(t, {"description", "level", "program", "help", "title", "text_color", "menu_color",
                      "highlight_color", "shadow_color"});
      if (rd.String(t, "description", 80, true, r.Description) && r.Description.find_first_not_of(' ') == std::string::npos)
        rd.Fail(t.get("description")->source(),
                "\"description\" is blank (the menu would end there: menumaint drops this item and every one after it)");
      rd.Number(t, "level", 0, 255, true, r.SecurityLevel);
      rd.String(t, "program", 80, true, r.ProgramName);
      rd.String(t, "help", 255, false, r.HelpMessage);
      rd.MenuWide(t, false, r);
      r.MenuTitle = Padded(r.MenuTitle, kTitleWidth);
      r.Description = Padded(r.Description, kDescriptionWidth);
      r.ProgramName = Padded(r.ProgramName, kProgramWidth);
      r.HelpMessage = Padded(r.HelpMessage, kHelpWidth);
      records.push_back(r);
    }
  }
  // The executor draws with the first record's colours; menumaint refuses to save these two.
  if (errors.empty() && !records.empty()) {
    const MenuRecord& r = records.front();
    const toml::node* at = list->front().as_table()->get("text_color");
    const toml::source_region where = (at != nullptr ? at : doc.get("text_color"))->source();
    if ((r.TextColor & 15) == (r.MenuColor & 7))
      rd.Fail(where, "the text colour is the menu colour, so the menu could not be read");
    else if ((r.HighlightColor & 15) == (r.TextColor & 15) && (r.HighlightColor >= 16) == (r.TextColor >= 16))
      rd.Fail(where, "the highlight colour is the text colour, so the chosen item could not be seen");
  }
  return errors.empty();
}

// The same fields as one JSON document: the keys of the TOML text, the items under "items".
std::string MenuToJson(const std::vector<MenuRecord>& records) {
  auto wide = [](toml::table& t, const MenuRecord& r) {
    Fields f;
    t.insert(f.title, BytesToUtf8(Unpadded(r.MenuTitle, kTitleWidth)));
    t.insert(f.text, int(r.TextColor));
    t.insert(f.menu, int(r.MenuColor));
    t.insert(f.high, int(r.HighlightColor));
    t.insert(f.shadow, int(r.ShadowColor));
  };
  const MenuRecord first = records.empty() ? MenuRecord() : records.front();
  toml::table doc;
  wide(doc, first);
  toml::array items;
  for (const MenuRecord& r : records) {
    toml::table t{{"description", BytesToUtf8(Unpadded(r.Description, kDescriptionWidth))},
                  {"level", int(r.SecurityLevel)},
                  {"program", BytesToUtf8(Unpadded(r.ProgramName, kProgramWidth))},
                  {"help", BytesToUtf8(Unpadded(r.HelpMessage, kHelpWidth))}};
    if (!SameMenuWide(r, first)) wide(t, r);
    items.push_back(std::move(t));
  }
  doc.insert("items", std::move(items));
  std::ostringstream o;
  o << toml::json_formatter{doc} << "\n";
  return o.str();
}

int MenuExport(const std::string& menuFile, bool json) {
  std::vector<MenuRecord> records;
  const int err = ReadMenuFile(menuFile, records);
  if (err != 0) {
    std::fprintf(stderr, "menuctl: cannot read %s (%s)\n", menuFile.c_str(), ErrorName(err).c_str());
    return kFailed;
  }
  const std::string text = json ? MenuToJson(records) : MenuToToml(records);
  std::fwrite(text.data(), 1, text.size(), stdout);
  return std::fflush(stdout) == 0 ? kOk : kRunTime;
}

int MenuImport(const std::string& textFile, const std::string& menuFile) {
  const size_t slash = menuFile.find_last_of("/\\");
  WarnRootInOthersDir(slash == std::string::npos ? "." : menuFile.substr(0, slash + 1));
  std::string text;
  if (os::read_input_file(textFile, text) != 0) {
    std::fprintf(stderr, "menuctl: cannot read %s: %s\n", textFile.c_str(), os::noted_reason().c_str());
    return kFailed;
  }
  std::vector<MenuRecord> records;
  std::vector<std::string> errors, warnings;
  const bool ok = TomlToMenu(text, textFile, records, errors, warnings);
  for (const std::string& w : warnings) std::fprintf(stderr, "menuctl: warning: %s\n", w.c_str());
  if (!ok) {
    for (const std::string& e : errors) std::fprintf(stderr, "menuctl: %s\n", e.c_str());
    std::fprintf(stderr, "menuctl: %s not written\n", menuFile.c_str());
    return kFailed;
  }
  if (os::other_file_exists(menuFile)) {
    std::fprintf(stderr, "menuctl: %s is not a regular file or a link to one; nothing changed\n", menuFile.c_str());
    return kFailed;
  }
  if (os::check_owner_can_be_kept(menuFile) != 0) {
    std::fprintf(stderr, "menuctl: %s: %s; nothing changed\n", menuFile.c_str(), os::noted_reason().c_str());
    return kFailed;
  }
  const int err = SaveMenuFile(menuFile, records);
  if (err != 0) {
    const std::string why = os::noted_file().empty() ? "" : ": " + os::noted_reason();
    std::fprintf(stderr, "menuctl: cannot write %s (%s%s); it is as it was\n", menuFile.c_str(),
                 ErrorName(err).c_str(), why.c_str());
    return kRunTime;
  }
  AuditMenuSave(menuFile, records.size());
  std::printf("%s: %zu items written\n", menuFile.c_str(), records.size());
  return kOk;
}

}  // namespace menuctl

// The user dictionary as CSV (RFC 4180): one header line "id,name,level", then one line per
// user. Fields are quoted when they hold a comma, a quote, a line break or a blank at either end;
// a quote inside a quoted field is doubled. A cell that a spreadsheet would take for a formula
// is written with a ' in front (see CsvFormulaSafe). Ids are stored upper case; names are stored as
// usermaint stores them (30 characters, blank-padded), so trailing blanks carry no meaning.
#include <set>

#include "menuctl/menuctl.h"
#include "toolkit/userrec.h"

namespace menuctl {

namespace {

constexpr size_t kNameLength = 30;  // usermaint's entry width

// Splits text into records of fields; false (with the line) at a quote that is not closed.
struct CsvRecord {
  int Line;
  std::vector<std::string> Fields;
};

bool SplitCsv(const std::string& text, std::vector<CsvRecord>& out, int& badLine) {
  size_t i = 0;
  int line = 1;
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) i = 3;  // a byte order mark some editors write
  while (i < text.size()) {
    CsvRecord rec{line, {}};
    std::string field;
    bool ended = false;
    while (!ended) {
      field.clear();
      if (i < text.size() && text[i] == '"') {
        ++i;
        for (;;) {
          if (i >= text.size()) {
            badLine = rec.Line;
            return false;
          }
          if (text[i] == '"') {
            if (i + 1 < text.size() && text[i + 1] == '"') {
              field += '"';
              i += 2;
              continue;
            }
            ++i;
            break;
          }
          if (text[i] == '\n') ++line;
          field += text[i++];
        }
      }
      while (i < text.size() && text[i] != ',' && text[i] != '\n' && !(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n'))
        field += text[i++];
      rec.Fields.push_back(field);
      if (i >= text.size()) {
        ended = true;
      } else if (text[i] == ',') {
        ++i;
      } else {
        i += text[i] == '\r' ? 2 : 1;
        ++line;
        ended = true;
      }
    }
    // A blank line is no record.
    if (!(rec.Fields.size() == 1 && rec.Fields[0].empty())) out.push_back(rec);
  }
  return true;
}

bool Printable(const std::string& s) {
  for (unsigned char c : s)
    if (c < 32 || c > 126) return false;
  return true;
}

std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

}  // namespace

namespace {

// Cells that a spreadsheet would run as a formula (OWASP's list of first characters).
bool StartsLikeAFormula(const std::string& s, size_t from) {
  while (from < s.size() && s[from] == '\'') ++from;
  return from < s.size() && std::string("=+-@\t\r").find(s[from]) != std::string::npos;
}

}  // namespace

// A cell that starts with a formula character, after any quote marks ('), gets one more quote
// mark in front; the import takes exactly that one away, so every cell comes back as it was.
std::string CsvFormulaSafe(const std::string& cell) { return StartsLikeAFormula(cell, 0) ? "'" + cell : cell; }

std::string CsvFormulaPlain(const std::string& cell) {
  return !cell.empty() && cell[0] == '\'' && StartsLikeAFormula(cell, 1) ? cell.substr(1) : cell;
}

std::string CsvField(const std::string& s) {
  const bool quote = s.find_first_of(",\"\r\n") != std::string::npos || (!s.empty() && (s.front() == ' ' || s.back() == ' '));
  if (!quote) return s;
  std::string out = "\"";
  for (char c : s) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

bool ParseUsersCsv(const std::string& text, std::vector<CsvUser>& users, std::vector<std::string>& errors) {
  users.clear();
  std::vector<CsvRecord> recs;
  int badLine = 0;
  if (!SplitCsv(text, recs, badLine)) {
    errors.push_back("line " + std::to_string(badLine) + ": a quoted field is not closed");
    return false;
  }
  if (recs.empty() || recs[0].Fields.size() != 3 || Lower(recs[0].Fields[0]) != "id" ||
      Lower(recs[0].Fields[1]) != "name" || Lower(recs[0].Fields[2]) != "level") {
    errors.push_back("line 1: the first line must be the header id,name,level");
    return false;
  }
  std::set<std::string> seen;
  for (size_t k = 1; k < recs.size(); ++k) {
    const CsvRecord& r = recs[k];
    auto bad = [&](const std::string& why) { errors.push_back("line " + std::to_string(r.Line) + ": " + why); };
    if (r.Fields.size() != 3) {
      bad("expected 3 fields (id,name,level), found " + std::to_string(r.Fields.size()));
      continue;
    }
    const std::string id = CsvFormulaPlain(r.Fields[0]);
    CsvUser u;
    u.Line = r.Line;
    bool ok = true;
    if (id.find_first_not_of(' ') == std::string::npos) {
      bad("the id is blank");
      ok = false;
    } else if (!Printable(id)) {
      bad("the id holds a character outside printable ASCII");
      ok = false;
    } else if (id.size() > static_cast<size_t>(kUserKeyLength)) {
      bad("the id \"" + id + "\" is longer than 8 characters");
      ok = false;
    } else {
      u.Key = UserKey(id);
      if (!seen.insert(u.Key).second) {
        bad("the id \"" + id + "\" is there twice");
        ok = false;
      }
    }
    std::string why;
    if (!Utf8ToBytes(CsvFormulaPlain(r.Fields[1]), u.Name, why)) {
      bad("the name: " + why);
      ok = false;
    } else if (!u.Name.empty() && (u.Name.find_first_of(std::string("\0\x7f", 2)) != std::string::npos ||
                                    [&] {
                                      for (unsigned char c : u.Name)
                                        if (c < 32) return true;
                                      return false;
                                    }())) {
      bad("the name holds a control character");
      ok = false;
    } else if (u.Name.size() > kNameLength) {
      bad("the name is " + std::to_string(u.Name.size()) + " characters long, at most 30 fit");
      ok = false;
    } else {
      u.Name.resize(kNameLength, ' ');
    }
    const std::string& lv = r.Fields[2];
    if (lv.empty() || lv.size() > 3 || lv.find_first_not_of("0123456789") != std::string::npos || std::stoi(lv) > 255) {
      bad("the level \"" + lv + "\" is not a number from 0 to 255");
      ok = false;
    } else {
      u.Level = static_cast<uint8_t>(std::stoi(lv));
    }
    if (ok) users.push_back(u);
  }
  return errors.empty();
}

}  // namespace menuctl

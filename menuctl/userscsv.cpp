// The user dictionary as CSV (RFC 4180): one header line naming the columns (id, name and level,
// in any order), then one line per user. Fields are quoted when they hold the delimiter, a quote,
// a line break or a blank at either end; a quote inside a quoted field is doubled. Ids are stored
// upper case; names are stored as usermaint stores them (30 characters, blank-padded), so
// trailing blanks carry no meaning.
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

bool SplitCsv(const std::string& text, char delim, std::vector<CsvRecord>& out, int& badLine) {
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
      while (i < text.size() && text[i] != delim && text[i] != '\n' && !(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n'))
        field += text[i++];
      rec.Fields.push_back(field);
      if (i >= text.size()) {
        ended = true;
      } else if (text[i] == delim) {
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

std::string CsvField(const std::string& s, char delim) {
  const bool quote = s.find_first_of(std::string(1, delim) + "\"\r\n") != std::string::npos || (!s.empty() && (s.front() == ' ' || s.back() == ' '));
  if (!quote) return s;
  std::string out = "\"";
  for (char c : s) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

bool CheckUserId(const std::string& id, std::string& key, std::string& why) {
  if (id.find_first_not_of(' ') == std::string::npos) {
    why = "the id is blank";
  } else if (!Printable(id)) {
    why = "the id holds a character outside printable ASCII";
  } else if (id.size() > static_cast<size_t>(kUserKeyLength)) {
    why = "the id \"" + id + "\" is longer than 8 characters";
  } else {
    key = UserKey(id);
    return true;
  }
  return false;
}

bool CheckUserName(const std::string& text, std::string& stored, std::string& why) {
  std::string bytes;
  if (!Utf8ToBytes(text, bytes, why)) {
    why = "the name: " + why;
    return false;
  }
  for (unsigned char c : bytes)
    if (c < 32 || c == 0x7f) {
      why = "the name holds a control character";
      return false;
    }
  if (bytes.size() > kNameLength) {
    why = "the name is " + std::to_string(bytes.size()) + " characters long, at most 30 fit";
    return false;
  }
  bytes.resize(kNameLength, ' ');
  stored = bytes;
  return true;
}

bool CheckUserLevel(const std::string& lv, uint8_t& level, std::string& why) {
  if (lv.empty() || lv.size() > 3 || lv.find_first_not_of("0123456789") != std::string::npos || std::stoi(lv) > 255) {
    why = "the level \"" + lv + "\" is not a number from 0 to 255";
    return false;
  }
  level = static_cast<uint8_t>(std::stoi(lv));
  return true;
}

bool ParseUsersCsv(const std::string& text, const CsvOptions& opt, std::vector<CsvUser>& users,
                   std::vector<std::string>& errors) {
  users.clear();
  std::vector<CsvRecord> recs;
  int badLine = 0;
  if (!SplitCsv(text, opt.Delimiter, recs, badLine)) {
    errors.push_back("line " + std::to_string(badLine) + ": a quoted field is not closed");
    return false;
  }
  if (recs.empty()) {
    errors.push_back("line 1: the first line must be the header naming the columns id, name and level");
    return false;
  }
  // The header names the columns; a column of another name is refused unless told to ignore it.
  const char* kNames[3] = {"id", "name", "level"};
  int column[3] = {-1, -1, -1};
  std::vector<std::string> others;
  const std::vector<std::string>& head = recs[0].Fields;
  for (size_t c = 0; c < head.size(); ++c) {
    const std::string name = Lower(head[c]);
    int k = 0;
    while (k < 3 && name != kNames[k]) ++k;
    if (k == 3) {
      others.push_back("\"" + head[c] + "\"");
    } else if (column[k] >= 0) {
      errors.push_back("line 1: the column " + name + " is there twice");
    } else {
      column[k] = static_cast<int>(c);
    }
  }
  for (int k = 0; k < 3; ++k)
    if (column[k] < 0) errors.push_back(std::string("line 1: the header has no column ") + kNames[k]);
  if (!others.empty() && !opt.IgnoreColumns) {
    std::string list;
    for (const std::string& o : others) list += (list.empty() ? "" : ", ") + o;
    errors.push_back("line 1: unknown column" + std::string(others.size() == 1 ? " " : "s ") + list +
                     " (--ignore-columns ignores them)");
  }
  if (!errors.empty()) return false;
  std::set<std::string> seen;
  for (size_t k = 1; k < recs.size(); ++k) {
    const CsvRecord& r = recs[k];
    auto bad = [&](const std::string& why) { errors.push_back("line " + std::to_string(r.Line) + ": " + why); };
    if (r.Fields.size() != head.size()) {
      bad("expected " + std::to_string(head.size()) + " fields, as the header has, found " +
          std::to_string(r.Fields.size()));
      continue;
    }
    CsvUser u;
    u.Line = r.Line;
    bool ok = true;
    std::string why;
    const std::string& id = r.Fields[column[0]];
    if (!CheckUserId(id, u.Key, why)) {
      bad(why);
      ok = false;
    } else if (!seen.insert(u.Key).second) {
      bad("the id \"" + id + "\" is there twice");
      ok = false;
    }
    if (!CheckUserName(r.Fields[column[1]], u.Name, why)) {
      bad(why);
      ok = false;
    }
    if (!CheckUserLevel(r.Fields[column[2]], u.Level, why)) {
      bad(why);
      ok = false;
    }
    if (ok) users.push_back(u);
  }
  return errors.empty();
}

}  // namespace menuctl

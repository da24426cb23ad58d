// The user dictionary as CSV (RFC 4180): one header line naming the columns (id, name and level,
// in any order), then one line per user. Fields are quoted when they hold the delimiter, a quote,
// a line break or a blank at either end; a quote inside a quoted field is doubled. Ids are stored
// upper case; names are stored as usermaint stores them (30 characters, blank-padded), so
// trailing blanks carry no meaning.
#include <algorithm>
#include <cstdlib>
#include <cstring>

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

// Reads the text one record at a time, so that a large file is never held as fields too.
struct CsvReader {
  const std::string& text;
  char delim;
  size_t i = 0;
  int line = 1;

  // 1 and the next record, 0 at the end, -1 at a quote that is not closed (rec.Line its line).
  int Next(CsvRecord& rec) {
    if (i == 0 && text.compare(0, 3, "\xEF\xBB\xBF") == 0) i = 3;  // a byte order mark some editors write
    while (i < text.size()) {
      rec.Line = line;
      rec.Fields.clear();
      std::string field;
      bool ended = false;
      while (!ended) {
        field.clear();
        if (i < text.size() && text[i] == '"') {
          ++i;
          for (;;) {
            if (i >= text.size()) return -1;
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
        const size_t from = i;
        while (i < text.size() && text[i] != delim && text[i] != '\n' &&
               !(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n'))
          ++i;
        field.append(text, from, i - from);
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
      if (!(rec.Fields.size() == 1 && rec.Fields[0].empty())) return 1;
    }
    return 0;
  }
};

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
  bool quote = !s.empty() && (s.front() == ' ' || s.back() == ' ');
  for (size_t i = 0; i < s.size() && !quote; ++i) quote = s[i] == delim || s[i] == '"' || s[i] == '\r' || s[i] == '\n';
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
  CsvReader reader{text, opt.Delimiter};
  CsvRecord head;
  const int first = reader.Next(head);
  if (first < 0) {
    errors.push_back("line " + std::to_string(head.Line) + ": a quoted field is not closed");
    return false;
  }
  if (first == 0) {
    errors.push_back("line 1: the first line must be the header naming the columns id, name and level");
    return false;
  }
  // The header names the columns; a column of another name is refused unless told to ignore it.
  const char* kNames[3] = {"id", "name", "level"};
  int column[3] = {-1, -1, -1};
  std::vector<std::string> others;
  const size_t columns = head.Fields.size();
  for (size_t c = 0; c < columns; ++c) {
    const std::string name = Lower(head.Fields[c]);
    int k = 0;
    while (k < 3 && name != kNames[k]) ++k;
    if (k == 3) {
      others.push_back("\"" + head.Fields[c] + "\"");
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
  // Ids seen, as 8 bytes and the line: sorted at the end to find the ids given twice (a set of
  // strings would cost some 60 bytes a row).
  std::vector<std::pair<uint64_t, int>> seen;
  std::vector<std::pair<int, std::string>> twice;
  CsvRecord r;
  for (int got = reader.Next(r); got != 0; got = reader.Next(r)) {
    if (got < 0) {
      errors.push_back("line " + std::to_string(r.Line) + ": a quoted field is not closed");
      return false;
    }
    auto bad = [&](const std::string& why) { errors.push_back("line " + std::to_string(r.Line) + ": " + why); };
    if (r.Fields.size() != columns) {
      bad("expected " + std::to_string(columns) + " fields, as the header has, found " +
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
    } else {
      uint64_t k = 0;
      std::memcpy(&k, u.Key.data(), sizeof k);
      seen.emplace_back(k, r.Line);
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
  std::sort(seen.begin(), seen.end());
  for (size_t k = 1; k < seen.size(); ++k)
    if (seen[k].first == seen[k - 1].first) twice.emplace_back(seen[k].second, "");
  if (!twice.empty()) {
    // The faults in line order, the ids given twice among them.
    std::vector<std::pair<int, std::string>> all;
    for (const std::string& e : errors) all.emplace_back(std::atoi(e.c_str() + 5), e);
    // The ids as typed, from a second reading of those lines.
    std::sort(twice.begin(), twice.end());
    CsvReader again{text, opt.Delimiter};
    size_t next = 0;
    for (int got = again.Next(r); got > 0 && next < twice.size(); got = again.Next(r))
      while (next < twice.size() && twice[next].first == r.Line)
        twice[next++].second = "line " + std::to_string(r.Line) + ": the id \"" + r.Fields[column[0]] + "\" is there twice";
    for (auto& t : twice) all.push_back(t);
    std::stable_sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    errors.clear();
    for (auto& [line, text] : all) errors.push_back(text);
  }
  return errors.empty();
}

}  // namespace menuctl

// The user dictionary as CSV (RFC 4180): one header line naming the columns (id, name and level,
// in any order), then one line per user. Fields are quoted when they hold the delimiter, a quote,
// a line break or a blank at either end; a quote inside a quoted field is doubled. A cell that a
// spreadsheet would take for a formula is written with a ' in front (see CsvFormulaSafe). Ids are
// stored upper case; names are stored as usermaint stores them (30 characters, blank-padded), so
// trailing blanks carry no meaning.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "menuctl/menuctl.h"
#include "toolkit/userrec.h"

namespace menuctl {

namespace {

constexpr size_t kNameLength = 30;  // usermaint's entry width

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

namespace {

// The header's columns into csv; false with the faults in errors.
bool TakeHeader(UsersCsv& csv, const CsvRecord& head, const CsvOptions& opt, std::vector<std::string>& errors) {
  // The header names the columns; a column of another name is refused unless told to ignore it.
  const char* kNames[3] = {"id", "name", "level"};
  int* column = csv.Column;
  std::vector<std::string> others;
  csv.Columns = head.Fields.size();
  for (size_t c = 0; c < csv.Columns; ++c) {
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
  // A list written with another delimiter reads as one column, or as a few whose names hold the
  // delimiter it was written with: that is said once, with the option that reads it.
  if (column[0] < 0 && column[1] < 0 && column[2] < 0) {
    std::string line = "line 1: the header does not hold the columns id, name and level";
    for (char c : std::string(";,\t|"))
      if (c != opt.Delimiter && head.Fields.size() < 3) {
        std::string all;
        for (const std::string& f : head.Fields) all += f;
        if (all.find(c) == std::string::npos) continue;
        line += c == '\t' ? " (it holds tabs: --delimiter $'\\t' reads them)"
                          : std::string(" (it holds '") + c + "': --delimiter '" + c + "' reads it)";
        break;
      }
    errors.push_back(line);
    return false;
  }
  for (int k = 0; k < 3; ++k)
    if (column[k] < 0) errors.push_back(std::string("line 1: the header has no column ") + kNames[k]);
  if (!others.empty() && !opt.IgnoreColumns) {
    std::string list;
    for (const std::string& o : others) list += (list.empty() ? "" : ", ") + o;
    errors.push_back("line 1: unknown column" + std::string(others.size() == 1 ? " " : "s ") + list +
                     " (--ignore-columns ignores them)");
  }
  return errors.empty();
}

// The checks of one row into u: false with each fault in errors (when given); idOk says whether
// the id passed.
bool TakeRow(const UsersCsv& csv, const CsvRecord& r, CsvUser& u, std::vector<std::string>* errors, bool& idOk) {
  idOk = false;
  auto bad = [&](const std::string& why) {
    if (errors != nullptr) errors->push_back("line " + std::to_string(r.Line) + ": " + why);
  };
  if (r.Fields.size() != csv.Columns) {
    bad("expected " + std::to_string(csv.Columns) + " fields, as the header has, found " +
        std::to_string(r.Fields.size()));
    return false;
  }
  u.Line = r.Line;
  bool ok = true;
  std::string why;
  if (CheckUserId(CsvFormulaPlain(r.Fields[csv.Column[0]]), u.Key, why)) {
    idOk = true;
  } else {
    bad(why);
    ok = false;
  }
  if (!CheckUserName(CsvFormulaPlain(r.Fields[csv.Column[1]]), u.Name, why)) {
    bad(why);
    ok = false;
  }
  if (!CheckUserLevel(r.Fields[csv.Column[2]], u.Level, why)) {
    bad(why);
    ok = false;
  }
  return ok;
}

}  // namespace

uint64_t KeyNumber(const std::string& key) {
  uint64_t n = 0;
  for (size_t i = 0; i < 8; ++i) n = n << 8 | (i < key.size() ? static_cast<unsigned char>(key[i]) : 0);
  return n;
}

std::string KeyOfNumber(uint64_t id) {
  std::string key(8, ' ');
  for (int i = 7; i >= 0; --i, id >>= 8) key[static_cast<size_t>(i)] = static_cast<char>(id & 0xFF);
  return key;
}

bool OpenUsersCsv(const std::string& name, const CsvOptions& opt, UsersCsv& csv) {
  return OpenCsv(csv.Reader, name, opt.Delimiter);
}

bool CheckUsersCsv(UsersCsv& csv, const CsvOptions& opt, const std::function<void(uint32_t n, const CsvUser& u)>& row,
                   std::vector<CsvKey>& keys, std::vector<std::string>& errors) {
  keys.clear();
  CsvReader& reader = csv.Reader;
  CsvRecord head;
  const int first = NextCsvRecord(reader, head);
  if (first < 0) {
    errors.push_back("line " + std::to_string(head.Line) + ": a quoted field is not closed");
    return false;
  }
  if (first == 0) {
    errors.push_back("line 1: the first line must be the header naming the columns id, name and level");
    csv.HeaderRefused = true;
    return false;
  }
  if (!TakeHeader(csv, head, opt, errors)) {
    csv.HeaderRefused = true;
    return false;
  }
  // The ids, as numbers with their rows and lines: sorted at the end to find the ids given twice
  // (a set of strings would cost some 60 bytes a row).
  std::vector<std::pair<int, std::string>> twice;
  CsvRecord& r = csv.Record;
  CsvUser u;
  uint32_t n = 0;
  for (int got = NextCsvRecord(reader, r); got != 0; got = NextCsvRecord(reader, r), ++n) {
    if (got < 0) {
      errors.push_back("line " + std::to_string(r.Line) + ": a quoted field is not closed");
      return false;
    }
    bool idOk = false;
    const bool ok = TakeRow(csv, r, u, &errors, idOk);
    if (idOk) keys.push_back({KeyNumber(u.Key), n, r.Line});
    if (ok) row(n, u);
  }
  if (reader.Failed) return false;
  std::sort(keys.begin(), keys.end(), [](const CsvKey& a, const CsvKey& b) { return a.Id != b.Id ? a.Id < b.Id : a.Row < b.Row; });
  for (size_t k = 1; k < keys.size(); ++k)
    if (keys[k].Id == keys[k - 1].Id) twice.emplace_back(keys[k].Line, "");
  if (!twice.empty()) {
    // The faults in line order, the ids given twice among them.
    std::vector<std::pair<int, std::string>> all;
    for (const std::string& e : errors) all.emplace_back(std::atoi(e.c_str() + 5), e);
    // The ids as typed, from a second reading of those lines.
    std::sort(twice.begin(), twice.end());
    RewindCsv(reader);
    size_t next = 0;
    for (int got = NextCsvRecord(reader, r); got > 0 && next < twice.size(); got = NextCsvRecord(reader, r))
      while (next < twice.size() && twice[next].first == r.Line)
        twice[next++].second = "line " + std::to_string(r.Line) + ": the id \"" + r.Fields[csv.Column[0]] + "\" is there twice";
    for (auto& t : twice) all.push_back(t);
    std::stable_sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    errors.clear();
    for (auto& [line, text] : all) errors.push_back(text);
  }
  return errors.empty();
}

void RewindUsersCsv(UsersCsv& csv) {
  RewindCsv(csv.Reader);
  NextCsvRecord(csv.Reader, csv.Record);
}

int NextUsersCsvRow(UsersCsv& csv, CsvUser& u) {
  const int got = NextCsvRecord(csv.Reader, csv.Record);
  if (got <= 0) return csv.Reader.Failed ? -1 : got;
  bool idOk = false;
  return TakeRow(csv, csv.Record, u, nullptr, idOk) ? 1 : -1;
}

}  // namespace menuctl

// Writing asciicast v2 lines (asciicast.h): JSON escaping and UTF-8 checking of what a program
// wrote to its terminal or was typed into it.
#include "toolkit/asciicast.h"

#include <cstdio>

namespace cast {

namespace {

const char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD in UTF-8

// The length of the sequence that byte c starts (0: c cannot start one).
int sequence_length(unsigned char c) {
  if (c < 0x80) return 1;
  if (c >= 0xC2 && c <= 0xDF) return 2;
  if (c >= 0xE0 && c <= 0xEF) return 3;
  if (c >= 0xF0 && c <= 0xF4) return 4;
  return 0;
}

// Whether b may come at position i (1-based) of the sequence that lead starts: the ranges of
// RFC 3629, which leave out overlong forms, surrogates and what lies beyond U+10FFFF.
bool fits(unsigned char lead, int i, unsigned char b) {
  if (i == 1) {
    if (lead == 0xE0) return b >= 0xA0 && b <= 0xBF;
    if (lead == 0xED) return b >= 0x80 && b <= 0x9F;
    if (lead == 0xF0) return b >= 0x90 && b <= 0xBF;
    if (lead == 0xF4) return b >= 0x80 && b <= 0x8F;
  }
  return b >= 0x80 && b <= 0xBF;
}

void escape_control(std::string& out, unsigned code) {
  switch (code) {
    case '\n': out += "\\n"; return;
    case '\r': out += "\\r"; return;
    case '\t': out += "\\t"; return;
    case '\b': out += "\\b"; return;
    case '\f': out += "\\f"; return;
    default: {
      char u[8];
      std::snprintf(u, sizeof u, "\\u%04x", code);
      out += u;
    }
  }
}

}  // namespace

void append_text(std::string& out, const char* p, size_t n, std::string* carry) {
  std::string joined;
  if (carry && !carry->empty()) {
    joined = *carry + std::string(p, n);
    carry->clear();
    p = joined.data();
    n = joined.size();
  }
  const unsigned char* s = reinterpret_cast<const unsigned char*>(p);
  size_t i = 0;
  out.reserve(out.size() + n + n / 8);
  while (i < n) {
    // Printable ASCII is most of what programs write: taken a run at a time.
    size_t j = i;
    while (j < n && s[j] >= 0x20 && s[j] < 0x7F && s[j] != '"' && s[j] != '\\') ++j;
    if (j > i) {
      out.append(p + i, j - i);
      i = j;
      if (i == n) break;
    }
    const unsigned char c = s[i];
    if (c < 0x80) {
      if (c < 0x20 || c == 0x7F) escape_control(out, c);
      else if (c == '"') out += "\\\"";
      else if (c == '\\') out += "\\\\";
      else out += static_cast<char>(c);
      ++i;
      continue;
    }
    const int len = sequence_length(c);
    int k = 1;
    while (len > 0 && k < len && i + k < n && fits(c, k, s[i + k])) ++k;
    if (len > 0 && k < len && i + k == n && carry) {
      carry->assign(p + i, n - i);  // the rest of it comes with the next bytes
      return;
    }
    if (len == 0 || k < len) {
      out += kReplacement;  // one for the lead and the continuation bytes that fitted it
      i += static_cast<size_t>(k);
      continue;
    }
    if (len == 2 && c == 0xC2 && s[i + 1] <= 0x9F) escape_control(out, s[i + 1]);  // C1
    else out.append(p + i, static_cast<size_t>(len));
    i += static_cast<size_t>(len);
  }
}

std::string header_line(const Header& h) {
  std::string term, title;
  append_text(term, h.term.data(), h.term.size(), nullptr);
  append_text(title, h.title.data(), h.title.size(), nullptr);
  return "{\"version\": 2, \"width\": " + std::to_string(h.width) + ", \"height\": " +
         std::to_string(h.height) + ", \"timestamp\": " + std::to_string(h.timestamp) +
         ", \"env\": {\"TERM\": \"" + term + "\"}, \"title\": \"" + title + "\"}\n";
}

std::string event_line(unsigned long long usec, char kind, const std::string& escaped) {
  char t[40];
  std::snprintf(t, sizeof t, "[%llu.%06llu, \"%c\", \"", usec / 1000000ULL, usec % 1000000ULL, kind);
  std::string line = t;
  line.reserve(line.size() + escaped.size() + 3);
  line += escaped;
  line += "\"]\n";
  return line;
}

namespace {

bool name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '_' || c == '-';
}

// The civil date of a day counted from 1970-01-01 (the proleptic Gregorian calendar).
void civil(long long days, int& y, int& m, int& d) {
  days += 719468;
  const long long era = (days >= 0 ? days : days - 146096) / 146097;
  const long long doe = days - era * 146097;
  const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long long mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yoe + era * 400 + (m <= 2 ? 1 : 0));
}

bool digits(const std::string& s, size_t at, size_t n) {
  if (at + n > s.size()) return false;
  for (size_t i = at; i < at + n; ++i)
    if (s[i] < '0' || s[i] > '9') return false;
  return true;
}

}  // namespace

std::string name_part(const std::string& text) {
  std::string out;
  for (char c : text.substr(0, 32)) out += name_char(c) ? c : '_';
  if (out.empty() || out[0] == '.' || out[0] == '-') out.insert(0, "_");
  return out;
}

std::string recording_name(long long unix_seconds, const std::string& account, const std::string& user,
                           const std::string& random_hex) {
  int y, m, d;
  const long long day = unix_seconds >= 0 ? unix_seconds / 86400 : (unix_seconds - 86399) / 86400;
  const long long sec = unix_seconds - day * 86400;
  civil(day, y, m, d);
  char stamp[96];
  std::snprintf(stamp, sizeof stamp, "%04d%02d%02d-%02lld%02lld%02lld", y, m, d, sec / 3600, sec / 60 % 60,
                sec % 60);
  return std::string(stamp) + "+" + name_part(account) + "+" + name_part(user) + "+" + random_hex + ".cast";
}

bool parse_recording_name(const std::string& name, NameParts& parts) {
  if (name.size() > 200 || name.size() < 22 || name.compare(name.size() - 5, 5, ".cast") != 0) return false;
  if (!digits(name, 0, 8) || name[8] != '-' || !digits(name, 9, 6) || name[15] != '+') return false;
  std::string fields[3];
  size_t at = 16;
  for (int i = 0; i < 3; ++i) {
    const size_t end = i < 2 ? name.find('+', at) : name.size() - 5;
    if (end == std::string::npos || end == at) return false;
    fields[i] = name.substr(at, end - at);
    for (char c : fields[i])
      if (!name_char(c)) return false;
    at = end + 1;
  }
  if (fields[0][0] == '.' || fields[0][0] == '-' || fields[1][0] == '.' || fields[1][0] == '-') return false;
  if (fields[2].find_first_not_of("0123456789abcdef") != std::string::npos) return false;
  parts.date = name.substr(0, 4) + "-" + name.substr(4, 2) + "-" + name.substr(6, 2) + " " + name.substr(9, 2) +
               ":" + name.substr(11, 2) + ":" + name.substr(13, 2);
  parts.account = fields[0];
  parts.user = fields[1];
  return true;
}

}  // namespace cast

// The terminal's answers to the identity query (see termanswer.h). The forms taken:
//   XTVERSION  ESC P > | text ESC \      (text printable, at most kMaxText bytes kept)
//   DA2        ESC [ > Pp ; Pv ; Pc c    (digits and semicolons only)
// An answer cut off by the line is Partial until its end comes; one that grows past its bound
// without an end is taken out whole all the same, so that its bytes never reach the keys.
#include "console/termanswer.h"

#include <cstring>

namespace con {

const char kIdentityQuery[] = "\x1b[>q\x1b[>c";

namespace {

constexpr size_t kMaxText = 64;    // of a name: the longest any terminal sends is about 30
constexpr size_t kMaxAnswer = 96;  // bytes of one answer, introducer and end included

bool digit(char c) { return c >= '0' && c <= '9'; }

// A parameter's value, kept to 0..999999; 0 when empty. By hand: strtol would bring pages of
// the C library into a session's memory that nothing else there touches (about 150 KiB of
// peak resident memory, bench/menuexec/measure.sh).
int param(const char* p) {
  int v = 0;
  for (; digit(*p); ++p) v = v >= 100000 ? 999999 : v * 10 + (*p - '0');
  return v > 999999 ? 999999 : v;
}

Scan scan_xtversion(const char* buf, size_t len, size_t& used, TermIdentity& id) {
  // buf starts ESC P > |. An ESC that does not begin ST ends a broken answer: from it on, keys.
  std::string text;
  for (size_t i = 4; i < len; ++i) {
    const unsigned char c = static_cast<unsigned char>(buf[i]);
    if (c == 0x1b) {
      if (i + 1 == len) return Scan::Partial;
      const bool st = buf[i + 1] == '\\';
      if (st) id.name = text;
      used = st ? i + 2 : i;
      return Scan::Whole;
    }
    if (c == 0x9c || c == 0x07) {
      id.name = text;
      used = i + 1;
      return Scan::Whole;
    }
    if (i + 1 >= kMaxAnswer) {
      used = i + 1;
      return Scan::Whole;
    }
    if (c >= 0x20 && c < 0x7f && text.size() < kMaxText) text += static_cast<char>(c);
  }
  return Scan::Partial;
}

Scan scan_da2(const char* buf, size_t len, size_t& used, TermIdentity& id) {
  // buf starts ESC [ >
  for (size_t i = 3; i < len; ++i) {
    if (digit(buf[i]) || buf[i] == ';') {
      if (i + 1 < kMaxAnswer) continue;
      used = i + 1;
      return Scan::Whole;
    }
    if (buf[i] != 'c') return Scan::None;  // another private sequence: the key decoder's
    used = i + 1;
    const char* p = buf + 3;
    id.da2 = param(p);
    while (p < buf + i && *p != ';') ++p;
    if (p < buf + i) id.da2_version = param(p + 1);
    id.done = true;
    return Scan::Whole;
  }
  return Scan::Partial;
}

// The number after prefix in s ("XTerm(379)" -> 379; "tmux 3.3a" -> 3, minor 3); -1 when none.
int number_after(const std::string& s, const char* prefix, int* minor = nullptr) {
  const size_t n = std::strlen(prefix);
  if (s.compare(0, n, prefix) != 0 || s.size() == n || !digit(s[n])) return -1;
  const char* end = s.c_str() + n;
  while (digit(*end)) ++end;
  if (minor) *minor = *end == '.' ? param(end + 1) : 0;
  return param(s.c_str() + n);
}

}  // namespace

Scan scan_answer(const char* buf, size_t len, bool awaited, size_t& used, TermIdentity& id) {
  used = 0;
  if (len == 0 || buf[0] != '\x1b') return Scan::None;
  // While answers are awaited, ESC and ESC [ at the end may begin one: the line may deliver its
  // rest later than a key sequence's.
  if (len == 1) return awaited ? Scan::Partial : Scan::None;
  if (buf[1] == '[') {
    if (len == 2) return awaited ? Scan::Partial : Scan::None;
    return buf[2] == '>' ? scan_da2(buf, len, used, id) : Scan::None;
  }
  // ESC P is Alt-Shift-P too: only ESC P > | is the answer, and only while answers are awaited
  // is the rest of one waited on. A whole one is taken out at any time (a terminal may answer
  // twice).
  if (buf[1] != 'P') return Scan::None;
  const Scan part = awaited ? Scan::Partial : Scan::None;
  if (len == 2) return part;
  if (buf[2] != '>') return Scan::None;
  if (len == 3) return part;
  if (buf[3] != '|') return Scan::None;
  const Scan s = scan_xtversion(buf, len, used, id);
  return s == Scan::Partial ? part : s;
}

bool repeats_any(const TermIdentity& id) {
  // Both answers from one xterm: its name's number is its DA2 version.
  const int patch = number_after(id.name, "XTerm(");
  return patch >= 379 && id.da2 == 41 && id.da2_version == patch;
}

bool repeats_ascii(const TermIdentity& id) {
  if (repeats_any(id)) return true;
  int minor = 0;
  const int major = number_after(id.name, "tmux ", &minor);
  return id.da2 == 84 && (major > 3 || (major == 3 && minor >= 3));
}

bool honours_line_set(const TermIdentity& id) {
  return repeats_ascii(id) || (id.da2 == 83 && id.da2_version >= 40900);
}

}  // namespace con

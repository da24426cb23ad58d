// Checks on a terminal's byte stream (see termbytes.h): CSI sequences read as ESC [, parameter
// bytes, one final byte in 0x40..0x7E.
#include "tests/common/termbytes.h"

namespace vt {

namespace {

// The end (index of the final byte) of the CSI sequence at i, or npos.
size_t csi_end(const std::string& out, size_t i) {
  if (out[i] != '\x1b' || i + 1 >= out.size() || out[i + 1] != '[') return std::string::npos;
  size_t j = i + 2;
  while (j < out.size() && !(out[j] >= 0x40 && out[j] <= 0x7E)) ++j;
  // A sequence cut off by the end of the bytes has no final byte and counts as none.
  return j < out.size() ? j : std::string::npos;
}

}  // namespace

std::string ColouredEraseOutside(const std::string& out, int cols) {
  bool coloured = false;
  for (size_t i = 0; i < out.size(); ++i) {
    const size_t j = csi_end(out, i);
    if (j == std::string::npos) continue;
    const std::string params = out.substr(i + 2, j - i - 2);
    if (out[j] == 'm') {
      std::string n;
      // The added semicolon closes the last parameter: "0;44" clears the flag at "0" and sets it
      // at "44", and an empty list acts as a reset.
      for (char ch : params + ';') {
        if (ch != ';') {
          n += ch;
          continue;
        }
        if (n.empty() || n == "0" || n == "49") coloured = false;
        else if (n.size() == 2 && n[0] == '4' && n[1] >= '0' && n[1] <= '7') coloured = true;
        n.clear();
      }
    } else if (coloured && (out[j] == 'J' || (out[j] == 'K' && cols > 80))) {
      // Up to 12 bytes of context, then the sequence: with i 20 and j 23 this takes 16 bytes from
      // 8, ending on the final byte.
      return out.substr(i >= 12 ? i - 12 : 0, j - i + 13);
    }
    i = j;
  }
  return {};
}

std::string RepAfterNonAscii(const std::string& out) {
  for (size_t i = 0; i < out.size(); ++i) {
    const size_t j = csi_end(out, i);
    if (j == std::string::npos) continue;
    if (out[j] == 'b' && out.find_first_not_of("0123456789", i + 2) == j) {
      // The last byte of a UTF-8 character is 0x80 or more, so it fails the range below; a REP
      // that opens the output gets 0 and fails too.
      const unsigned char before = i > 0 ? static_cast<unsigned char>(out[i - 1]) : 0;
      if (before < 0x20 || before >= 0x7F) return out.substr(i >= 8 ? i - 8 : 0, 16);
    }
    i = j;
  }
  return {};
}

std::string LineSetMisuse(const std::string& out) {
  bool in = false;
  for (size_t i = 0; i < out.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(out[i]);
    const size_t j = csi_end(out, i);
    if (j != std::string::npos) {
      // Skipped whole, since the sequence's own letters, such as a final H, are not characters
      // drawn in the set.
      i = j;
    } else if (c == 0x0e || c == 0x0f) {
      in = c == 0x0e;
    } else if (c == 0x1b && i + 2 < out.size() && (out[i + 1] == '(' || out[i + 1] == ')')) {
      // ESC ) leaves the flag as it is; ESC ( sets it for 0 and clears it for any other set.
      if (out[i + 1] == '(') in = out[i + 2] == '0';
      i += 2;
    } else if (in && c > ' ' && std::string("qxlkmjtuwvn").find(static_cast<char>(c)) == std::string::npos) {
      return out.substr(i >= 8 ? i - 8 : 0, 16);
    }
  }
  return in ? "left in" : "";
}

}  // namespace vt

// Stored code page 437 bytes as UTF-8 text and back, using the screen's own table.
#include <array>
#include <cstdio>
#include <map>

#include "console/cp437.h"
#include "menuctl/menuctl.h"

namespace menuctl {

namespace {

// Converts text one character per stored byte, in both directions, through con::cp437_codepoint.
// BytesToUtf8 encodes each byte's code point with PutUtf8, while Utf8ToBytes decodes the sequences
// itself and looks each code point up in Reverse, the same table turned round. Both directions tie
// byte 0 to U+0000 without asking the table, so it survives a round trip.
void PutUtf8(uint32_t cp, std::string& out) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

const std::map<uint32_t, uint8_t>& Reverse() {
  // Built at the first call and kept. Should two bytes share a code point, the higher byte wins.
  static const std::map<uint32_t, uint8_t> table = [] {
    std::map<uint32_t, uint8_t> t;
    for (int b = 1; b < 256; ++b) t[con::cp437_codepoint(static_cast<uint8_t>(b))] = static_cast<uint8_t>(b);
    t[0] = 0;
    return t;
  }();
  return table;
}

// The byte of each ASCII code point (-1: none), from the table above: a staff list is mostly
// ASCII, and a look-up in the map for each of its characters was most of an import's time.
const int16_t* AsciiBytes() {
  static const auto table = [] {
    std::array<int16_t, 128> t;
    for (uint32_t cp = 0; cp < 128; ++cp) {
      auto it = Reverse().find(cp);
      t[cp] = it == Reverse().end() ? -1 : it->second;
    }
    return t;
  }();
  return table.data();
}

}  // namespace

std::string BytesToUtf8(const std::string& bytes) {
  // Printable ASCII is itself in both (the common case, kept cheap for exports of many users).
  bool ascii = true;
  for (unsigned char b : bytes) ascii &= b >= 32 && b < 127;
  if (ascii) return bytes;
  std::string out;
  for (unsigned char b : bytes) PutUtf8(b == 0 ? 0 : con::cp437_codepoint(b), out);
  return out;
}

bool Utf8ToBytes(const std::string& text, std::string& bytes, std::string& why) {
  bytes.clear();
  const int16_t* ascii = AsciiBytes();
  size_t i = 0;
  while (i < text.size()) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x80 && ascii[c] >= 0) {
      bytes += static_cast<char>(ascii[c]);
      ++i;
      continue;
    }
    uint32_t cp = 0;
    int more = 0;
    if (c < 0x80) {
      cp = c;
    } else if ((c & 0xE0) == 0xC0) {
      cp = c & 0x1F, more = 1;
    } else if ((c & 0xF0) == 0xE0) {
      cp = c & 0x0F, more = 2;
    } else if ((c & 0xF8) == 0xF0) {
      cp = c & 0x07, more = 3;
    } else {
      why = "the text is not UTF-8";
      return false;
    }
    if (more > 0 && i + static_cast<size_t>(more) >= text.size()) {
      why = "the text is not UTF-8";
      return false;
    }
    for (int k = 1; k <= more; ++k) {
      const unsigned char n = static_cast<unsigned char>(text[i + static_cast<size_t>(k)]);
      if ((n & 0xC0) != 0x80) {
        why = "the text is not UTF-8";
        return false;
      }
      cp = (cp << 6) | (n & 0x3F);
    }
    i += static_cast<size_t>(more) + 1;
    auto it = Reverse().find(cp);
    if (it == Reverse().end()) {
      char buf[64];
      std::snprintf(buf, sizeof buf, "character U+%04X has no code page 437 byte", cp);
      why = buf;
      return false;
    }
    bytes += static_cast<char>(it->second);
  }
  return true;
}

}  // namespace menuctl

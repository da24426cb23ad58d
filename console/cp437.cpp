// The code page 437 tables: byte -> Unicode code point, its UTF-8 form (built once), and the
// plain ASCII fallback for terminals whose locale is not UTF-8.
#include "console/cp437.h"

namespace con {

namespace {

// 0-31 and 127 are the PC's pictures; 0 is shown as a blank.
constexpr uint16_t kLow[32] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
};

// Indexed by the byte minus 128, so 0xC4 reads entry 68, U+2500. Each entry fits 16 bits, which is
// why the UTF-8 form never needs a fourth byte.
constexpr uint16_t kHigh[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// ASCII stand-ins for 0-31 and 128-255, in the order of the tables above.
constexpr char kLowAscii[] = " oo*****#o#mfdd*><|!PS_|^v><L-^v";
constexpr char kHighAscii[] =
    "CueaaaaceeeiiiAAEaAooouuyOUcLYPf"   // 80-9F
    "aiounNao?--%%!<>###|++++++|+++++"   // A0-BF
    "++++-++++++++=+++++++++++++#####"   // C0-DF
    "aBGpSsutFTOd8fen=+><||/~o..vn2# ";  // E0-FF
static_assert(sizeof kLowAscii == 33 && sizeof kHighAscii == 129, "one stand-in per byte");

// Four bytes a row hold the longest form, three bytes, and its NUL. Byte 0 maps to U+0020, so no
// row is an empty string.
struct Utf8Table {
  char bytes[256][4];
  Utf8Table() {
    for (int i = 0; i < 256; ++i) {
      uint32_t cp = cp437_codepoint(static_cast<uint8_t>(i));
      char* p = bytes[i];
      // Byte 0x80 is U+00C7 and takes the two-byte branch, giving C3 87; byte 0xC4 is U+2500 and
      // takes the last one, giving E2 94 80.
      if (cp < 0x80) {
        *p++ = static_cast<char>(cp);
      } else if (cp < 0x800) {
        *p++ = static_cast<char>(0xC0 | (cp >> 6));
        *p++ = static_cast<char>(0x80 | (cp & 0x3F));
      } else {
        *p++ = static_cast<char>(0xE0 | (cp >> 12));
        *p++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *p++ = static_cast<char>(0x80 | (cp & 0x3F));
      }
      *p = '\0';
    }
  }
};

struct AsciiTable {
  char bytes[256][2];
  AsciiTable() {
    for (int i = 0; i < 256; ++i) {
      bytes[i][0] = cp437_ascii(static_cast<uint8_t>(i));
      bytes[i][1] = '\0';
    }
  }
};

}  // namespace

uint32_t cp437_codepoint(uint8_t ch) {
  if (ch < 32) return kLow[ch];
  // 127 lies in neither table, so it must be caught before the plain ASCII case returns it as the
  // control character DEL.
  if (ch == 127) return 0x2302;
  if (ch < 128) return ch;
  return kHigh[ch - 128];
}

const char* cp437_utf8(uint8_t ch) {
  // Built on the first call and kept until the program ends, so callers may hold the pointer and
  // must not free it.
  static const Utf8Table table;
  return table.bytes[ch];
}

char cp437_ascii(uint8_t ch) {
  if (ch < 32) return kLowAscii[ch];
  if (ch == 127) return '^';
  if (ch < 128) return static_cast<char>(ch);
  return kHighAscii[ch - 128];
}

const char* cp437_ascii_str(uint8_t ch) {
  static const AsciiTable table;
  return table.bytes[ch];
}

int cp437_line_index(uint8_t ch) {
  // The order must match kLineNames, since the index is shared: 0xC4 at 0 pairs with q, 0xC5 at 10
  // with n.
  static constexpr uint8_t kLines[kLineChars] = {0xC4, 0xB3, 0xDA, 0xBF, 0xC0, 0xD9,
                                                 0xC3, 0xB4, 0xC2, 0xC1, 0xC5};
  for (int i = 0; i < kLineChars; ++i)
    if (kLines[i] == ch) return i;
  return -1;
}

size_t shown_utf8_length(const std::string& s, size_t i) {
  const unsigned char c = static_cast<unsigned char>(s[i]);
  if (c < 0x80) return c >= 32 && c != 127 ? 1 : 0;
  // C0 and C1 could only begin overlong forms, and F5 and above would pass U+10FFFF, so they get
  // 0, as does a stray continuation byte.
  const size_t n = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 && c < 0xF0 ? 3 : c >= 0xC2 && c < 0xE0 ? 2 : 0;
  // A sequence cut off by the end of the string counts as malformed; this also keeps the loop's
  // reads inside s.
  if (n == 0 || i + n > s.size()) return 0;
  uint32_t cp = n == 2 ? c & 0x1F : n == 3 ? c & 0x0F : c & 0x07;
  for (size_t k = 1; k < n; ++k) {
    const unsigned char t = static_cast<unsigned char>(s[i + k]);
    if ((t & 0xC0) != 0x80) return 0;
    // E2 94 80 goes from 0x2 to 0x94 to 0x2500.
    cp = cp << 6 | (t & 0x3F);
  }
  // The last test rejects C2 80 to C2 9F, well-formed sequences that encode the C1 controls.
  if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF) || cp < 0xA0)
    return 0;
  return n;
}

}  // namespace con

// The record codec: little-endian integers and length-prefixed strings at named offsets, the one
// way every on-disk record of the system is packed and unpacked. A record's layout is one table
// of Members (offset, width, the struct member it holds) beside the code that uses it; Tiles
// lets the table prove itself at compile time (no gap, no overlap, the last field ending at the
// record's size), and Pack / Unpack walk it.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

namespace recbytes {

struct Field {
  int Offset;
  int Width;
};
// Bytes of a string field of that capacity: the length byte, then the characters.
constexpr int StrWidth(int cap) { return cap + 1; }
constexpr int End(Field f) { return f.Offset + f.Width; }
// True when next starts where prev ends.
constexpr bool Follows(Field next, Field prev) { return next.Offset == End(prev); }

inline int32_t GetI32(const uint8_t* p) {
  uint32_t v = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
               static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
  return static_cast<int32_t>(v);
}
inline void PutI32(uint8_t* p, int32_t value) {
  uint32_t v = static_cast<uint32_t>(value);
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}
inline int16_t GetI16(const uint8_t* p) {
  return static_cast<int16_t>(static_cast<uint16_t>(p[0] | p[1] << 8));
}
inline void PutI16(uint8_t* p, int16_t value) {
  uint16_t v = static_cast<uint16_t>(value);
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

// A length byte above the capacity (a damaged file) is cut to the capacity.
inline std::string GetStr(const uint8_t* p, int cap) {
  int len = p[0];
  if (len > cap) len = cap;
  return std::string(reinterpret_cast<const char*>(p + 1), static_cast<size_t>(len));
}
// A string longer than the capacity is cut to it; the bytes behind it are written as blanks.
inline void PutStr(uint8_t* p, int cap, const std::string& s) {
  size_t len = s.size() > static_cast<size_t>(cap) ? static_cast<size_t>(cap) : s.size();
  p[0] = static_cast<uint8_t>(len);
  std::memset(p + 1, ' ', static_cast<size_t>(cap));
  std::memcpy(p + 1, s.data(), len);
}

// The same, addressed by a record's field.
inline int32_t GetI32(const uint8_t* rec, Field f) { return GetI32(rec + f.Offset); }
inline void PutI32(uint8_t* rec, Field f, int32_t v) { PutI32(rec + f.Offset, v); }
inline int16_t GetI16(const uint8_t* rec, Field f) { return GetI16(rec + f.Offset); }
inline void PutI16(uint8_t* rec, Field f, int16_t v) { PutI16(rec + f.Offset, v); }
inline uint8_t GetU8(const uint8_t* rec, Field f) { return rec[f.Offset]; }
inline void PutU8(uint8_t* rec, Field f, uint8_t v) { rec[f.Offset] = v; }
inline std::string GetStr(const uint8_t* rec, Field f) { return GetStr(rec + f.Offset, f.Width - 1); }
inline void PutStr(uint8_t* rec, Field f, const std::string& s) { PutStr(rec + f.Offset, f.Width - 1, s); }

// One field of a record table: where it lies and which member of R it holds (exactly one of the
// member pointers; none for a filler, written as zeros and never read).
template <class R>
struct Member {
  Field At;
  uint8_t R::*U8 = nullptr;
  int16_t R::*I16 = nullptr;
  int32_t R::*I32 = nullptr;
  std::string R::*Str = nullptr;
};
template <class R>
constexpr Member<R> U8(int offset, uint8_t R::*m) { return {{offset, 1}, m, nullptr, nullptr, nullptr}; }
template <class R>
constexpr Member<R> I16(int offset, int16_t R::*m) { return {{offset, 2}, nullptr, m, nullptr, nullptr}; }
template <class R>
constexpr Member<R> I32(int offset, int32_t R::*m) { return {{offset, 4}, nullptr, nullptr, m, nullptr}; }
template <class R>
constexpr Member<R> Str(int offset, int cap, std::string R::*m) {
  return {{offset, StrWidth(cap)}, nullptr, nullptr, nullptr, m};
}
template <class R>
constexpr Member<R> Filler(int offset, int width) { return {{offset, width}}; }

// True when the table's fields follow one another from offset 0 and the last ends at size.
template <class R, size_t N>
constexpr bool Tiles(const Member<R> (&table)[N], int size) {
  int at = 0;
  for (const Member<R>& m : table) {
    if (m.At.Offset != at) return false;
    at = End(m.At);
  }
  return at == size;
}

template <class R, size_t N>
void Pack(const R& r, const Member<R> (&table)[N], uint8_t* out) {
  for (const Member<R>& m : table) {
    if (m.U8) PutU8(out, m.At, r.*m.U8);
    else if (m.I16) PutI16(out, m.At, r.*m.I16);
    else if (m.I32) PutI32(out, m.At, r.*m.I32);
    else if (m.Str) PutStr(out, m.At, r.*m.Str);
    else std::memset(out + m.At.Offset, 0, static_cast<size_t>(m.At.Width));
  }
}

template <class R, size_t N>
void Unpack(const uint8_t* in, const Member<R> (&table)[N], R& r) {
  for (const Member<R>& m : table) {
    if (m.U8) r.*m.U8 = GetU8(in, m.At);
    else if (m.I16) r.*m.I16 = GetI16(in, m.At);
    else if (m.I32) r.*m.I32 = GetI32(in, m.At);
    else if (m.Str) r.*m.Str = GetStr(in, m.At);
  }
}

}  // namespace recbytes

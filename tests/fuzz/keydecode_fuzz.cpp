// libFuzzer harness for the key decoder: arbitrary input bytes, decoded the way the terminal
// back end decodes them. Every call must consume input or report a partial sequence (and a
// timed-out call must always consume), never more than it was given, and every key produced
// must be one the programs can receive.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "console/keydecode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* buf = reinterpret_cast<const char*>(data);
  size_t pos = 0;
  while (pos < size) {
    const size_t left = size - pos;
    con::Decoded d = con::decode_key(buf + pos, left, false);
    if (d.consumed == 0) {
      if (d.key != -1) std::abort();  // a partial front produces no key
      d = con::decode_key(buf + pos, left, true);
      if (d.consumed == 0) std::abort();
    }
    if (d.consumed > left) std::abort();
    if (d.key != -1 && !con::valid_key(d.key)) std::abort();
    pos += d.consumed;
  }
  return 0;
}

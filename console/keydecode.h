// The key decoder: terminal input bytes -> PC keys, as data (one table of byte sequences) plus a
// three-way matcher (complete, partial, no match). Independent of TERM: the table holds the
// forms xterm, tmux, screen, rxvt and the Linux console send, since tmux sends the same bytes
// whatever TERM the program sees. terminal.cpp feeds it; tests and the fuzzer call it directly.
#pragma once

#include <cstddef>

namespace con {

// A decoded key: a character code (1-126), or kExtended plus a scan code of keys.h.
constexpr int kExtended = 256;
// The longest a lone Esc is waited on before it counts as the Esc key.
constexpr int kEscWaitMs = 25;

enum class Match { Complete, Partial, None };

// The table alone: Complete with key and used set when a table sequence starts buf; Partial
// when buf is a proper prefix of at least one; None otherwise.
Match match_key_table(const char* buf, size_t len, int& key, size_t& used);

struct Decoded {
  size_t consumed;  // bytes taken from the front of buf; 0 only for a partial sequence
  int key;          // the key, or -1 when the bytes were dropped (unknown sequence, UTF-8, NUL)
};

// Decodes the front of buf. timed_out: no further byte came within kEscWaitMs, so a partial
// sequence is taken as it stands (a lone Esc is the Esc key, ESC [ and ESC O are Alt with [ and
// with O; a longer one is dropped).
// With timed_out, or len > 0 and a complete front, consumed is never 0.
Decoded decode_key(const char* buf, size_t len, bool timed_out);

// True for every key decode_key can produce.
bool valid_key(int key);

}  // namespace con

namespace con {
// The table's rows, for tests that check it as a whole.
size_t key_table_size();
const char* key_table_bytes(size_t i);
int key_table_key(size_t i);
}  // namespace con

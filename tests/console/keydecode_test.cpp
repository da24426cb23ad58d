// The key decoder as a table: every PC key as xterm, tmux, screen and the Linux console send it,
// then the rows that break decoders (split reads, lone Esc, Esc with a key as Alt, unknown
// sequences that must vanish whole, Backspace as 127, UTF-8).
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "console/keydecode.h"
#include "console/keys.h"

namespace {

// The single number the decoder gives for an extended key. The offset keeps a scan code apart from
// the plain byte of the same value, as X(16) from byte 16.
constexpr int X(int scan) { return con::kExtended + scan; }

// All keys of the bytes, decoding as a reader would: a partial front waits for more input, and
// at the end of the input the wait has timed out.
std::vector<int> decode_all(const std::string& in) {
  std::vector<int> keys;
  size_t pos = 0;
  while (pos < in.size()) {
    // Consuming 0 bytes means the front could still grow into a longer sequence. All the input is
    // already in the buffer, so nothing more can come and the second call decodes the same bytes
    // as timed out.
    con::Decoded d = con::decode_key(in.data() + pos, in.size() - pos, false);
    if (d.consumed == 0) d = con::decode_key(in.data() + pos, in.size() - pos, true);
    // Without this stop pos would never advance and the loop would not end.
    if (d.consumed == 0) {
      ADD_FAILURE() << "timed-out decode consumed nothing at " << pos;
      break;
    }
    pos += d.consumed;
    // A negative key means bytes were consumed without giving a key. For "a\x1b[99~b" the middle
    // five bytes move pos from 1 to 6 and add nothing, leaving a and b.
    if (d.key >= 0) keys.push_back(d.key);
  }
  return keys;
}

// Makes a sequence readable in a failure message and keeps a raw ESC from acting on the terminal
// that shows it. Other control bytes go through unchanged.
std::string printable(const std::string& s) {
  std::string p;
  for (unsigned char c : s) p += c == 0x1b ? std::string("ESC") : std::string(1, char(c));
  return p;
}

TEST(KeyDecode, EveryPcKeyAsTerminalsSendIt) {
  struct Row {
    const char* from;
    std::string bytes;
    int key;
  };
  const Row rows[] = {
      {"xterm", "\x1b[A", X(key::kUp)},          {"xterm", "\x1b[B", X(key::kDown)},
      {"xterm", "\x1b[C", X(key::kRight)},       {"xterm", "\x1b[D", X(key::kLeft)},
      {"xterm", "\x1b[H", X(key::kHome)},        {"xterm", "\x1b[F", X(key::kEnd)},
      {"xterm app", "\x1bOA", X(key::kUp)},      {"xterm app", "\x1bOD", X(key::kLeft)},
      {"xterm app", "\x1bOH", X(key::kHome)},    {"xterm app", "\x1bOF", X(key::kEnd)},
      {"tmux", "\x1b[1~", X(key::kHome)},        {"tmux", "\x1b[4~", X(key::kEnd)},
      {"both", "\x1b[5~", X(key::kPgUp)},        {"both", "\x1b[6~", X(key::kPgDn)},
      {"both", "\x1b[2~", X(key::kIns)},         {"both", "\x1b[3~", X(key::kDel)},
      {"both", "\x1b[5;5~", X(key::kCtrlPgUp)},  {"both", "\x1b[6;5~", X(key::kCtrlPgDn)},
      {"both", "\x1b[1;5H", X(key::kCtrlHome)},  {"both", "\x1b[Z", X(key::kShiftTab)},
      {"both", "\x1bOP", X(key::kF1)},           {"both", "\x1bOQ", X(key::kF2)},
      {"both", "\x1bOR", X(key::kF3)},           {"both", "\x1bOS", X(key::kF4)},
      {"both", "\x1b[15~", X(key::kF5)},         {"both", "\x1b[17~", X(key::kF6)},
      {"both", "\x1b[18~", X(key::kF7)},         {"both", "\x1b[19~", X(key::kF8)},
      {"both", "\x1b[20~", X(key::kF9)},         {"both", "\x1b[21~", X(key::kF10)},
      {"both", "\x1b[23~", X(key::kF11)},        {"both", "\x1b[24~", X(key::kF12)},
      {"linux", "\x1b[[A", X(key::kF1)},         {"linux", "\x1b[[E", X(key::kF5)},
      {"rxvt", "\x1b[11~", X(key::kF1)},         {"rxvt", "\x1b[7~", X(key::kHome)},
      {"rxvt", "\x1b[5^", X(key::kCtrlPgUp)},    {"rxvt", "\x1b[7^", X(key::kCtrlHome)},
      {"vt220 Home", "\x1b[1;5~", X(key::kCtrlHome)}, {"old xterm", "\x1bO5H", X(key::kCtrlHome)},
      {"keypad", "\x1bOp", '0'},                 {"keypad", "\x1bOy", '9'},
      {"keypad", "\x1bOk", '+'},                 {"keypad", "\x1bOm", '-'},
      {"keypad", "\x1bOj", '*'},                 {"keypad", "\x1bOo", '/'},
      {"keypad", "\x1bOn", '.'},                 {"keypad", "\x1bOM", key::kEnter},
      {"tmux keypad Enter", "\n", key::kEnter},  {"Enter", "\r", key::kEnter},
      {"Tab", "\t", key::kTab},                  {"Ctrl-E", "\x05", key::kCtrlE},
      {"Ctrl-C", "\x03", key::kCtrlC},           {"Backspace", "\x7f", key::kBackspace},
      {"Ctrl-H", "\x08", key::kBackspace},       {"letter", "a", 'a'},
      {"Esc", "\x1b", key::kEsc},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.from << " " << printable(r.bytes));
    // Comparing the whole list, not just its first key, also catches a sequence that is recognised
    // too early and leaves its tail to be typed as letters.
    EXPECT_EQ(std::vector<int>{r.key}, decode_all(r.bytes));
  }
}

// Takes its rows from the decoder's own table, so a row added there is checked here without a
// change to this test.
TEST(KeyDecode, TheTableDecodesEachRowAtOnceAndAfterEveryPrefix) {
  for (size_t i = 0; i < con::key_table_size(); ++i) {
    const std::string seq = con::key_table_bytes(i);
    SCOPED_TRACE(printable(seq));
    EXPECT_TRUE(con::valid_key(con::key_table_key(i)));
    for (size_t n = 1; n < seq.size(); ++n) {  // a read split after n bytes waits for the rest
      const con::Decoded d = con::decode_key(seq.data(), n, false);
      EXPECT_EQ(0u, d.consumed) << n;
    }
    // The complete sequence must decode with the timeout flag still false; otherwise the key would
    // come only after the wait had run out.
    const con::Decoded d = con::decode_key(seq.data(), seq.size(), false);
    EXPECT_EQ(seq.size(), d.consumed);
    EXPECT_EQ(con::key_table_key(i), d.key);
    for (size_t j = 0; j < con::key_table_size(); ++j) {
      const std::string other = con::key_table_bytes(j);
      // A row decodes as soon as its last byte is in, so a longer row beginning with the same
      // bytes could never be reached when they arrive one at a time. The size test keeps a row
      // from being compared with itself.
      const bool prefix = other.size() > seq.size() && other.compare(0, seq.size(), seq) == 0;
      EXPECT_FALSE(prefix) << "a prefix of " << printable(other);
    }
  }
}

TEST(KeyDecode, RowsThatBreakDecoders) {
  struct Row {
    const char* name;
    std::string bytes;
    std::vector<int> keys;
  };
  // Each row lists every key expected, so a byte leaking out of a dropped sequence fails it. In
  // the SS3 modifier row, four bytes vanish before k and six before m. A control byte inside a
  // sequence ends it and is still decoded, which is why the broken ones give Enter. The NUL row
  // passes its length because a string built from the bare literal would stop at the NUL and be
  // empty.
  const Row rows[] = {
      {"Esc then a control byte", "\x1b\r", {key::kEsc, key::kEnter}},
      {"two Escs", "\x1b\x1b", {key::kEsc, key::kEsc}},
      {"Esc before a sequence", "\x1b\x1b[A", {key::kEsc, X(key::kUp)}},
      {"unknown CSI vanishes whole", "\x1b[1;2Aq", {'q'}},
      {"unknown CSI with a number", "a\x1b[99~b", {'a', 'b'}},
      {"focus event", "\x1b[I\x1b[O", {}},
      {"bracketed paste marks", "\x1b[200~hi\x1b[201~", {'h', 'i'}},
      {"unknown SS3", "\x1bOzk", {'k'}},
      {"SS3 with a modifier vanishes whole", "\x1bO2Pk\x1bO1;5Rm", {'k', 'm'}},
      {"an SS3 broken by a control byte", "\x1bO2\r", {key::kEnter}},
      {"unknown Linux console key", "\x1b[[Zk", {'k'}},
      {"a broken CSI ends before the control byte", "\x1b[12\r", {key::kEnter}},
      {"an incomplete CSI at the end is dropped", "\x1b[1;5", {}},
      {"NUL is dropped", std::string("\0a", 2), {'a'}},
      {"UTF-8 is dropped", "\xc3\xa9z\xe2\x94\x80", {'z'}},
      {"keys run together", "\x1b[A\x1b[B\r\x7f", {X(key::kUp), X(key::kDown), key::kEnter,
                                                   key::kBackspace}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(r.keys, decode_all(r.bytes));
  }
}

TEST(KeyDecode, ALoneEscWaitsThenCountsAsTheEscKey) {
  con::Decoded d = con::decode_key("\x1b", 1, false);
  EXPECT_EQ(0u, d.consumed) << "still partial while the wait runs";
  d = con::decode_key("\x1b", 1, true);
  EXPECT_EQ(1u, d.consumed);
  EXPECT_EQ(key::kEsc, d.key);
  // Three bytes are past the point where ESC [ could still be Alt with the bracket, so the timeout
  // consumes them all and gives no key.
  d = con::decode_key("\x1b[1", 3, true);
  EXPECT_EQ(3u, d.consumed) << "a timed-out sequence is dropped, not typed";
  EXPECT_EQ(-1, d.key);
  // This wait is the delay felt on each press of a lone Esc, so the test keeps it at 50 ms or
  // less.
  EXPECT_LE(con::kEscWaitMs, 50);
}

// ESC with a printable byte is Alt with that key: 0 and the PC's Alt scan code, whatever the
// shift; the blank stays a blank. A lone Esc still waits, and then is the Esc key.
TEST(KeyDecode, EscWithAPrintableByteIsAltWithThatKey) {
  struct Row {
    std::string bytes;
    int key;
  };
  // The literals are split after the ESC because a hex escape takes every hex digit that follows:
  // "\x1ba" would be one oversized escape, not ESC and a. Shifted pairs such as q and Q, or 1 and
  // !, share a scan code because they are the same physical key.
  const Row rows[] = {
      {"\x1b" "q", X(16)},  {"\x1b" "Q", X(16)},  {"\x1b" "p", X(25)},  {"\x1b" "]", X(27)},
      {"\x1b" "{", X(26)},  {"\x1b" "a", X(30)},  {"\x1b" "l", X(38)},  {"\x1b" "`", X(41)},
      {"\x1b" "\\", X(43)}, {"\x1b" "|", X(43)},  {"\x1b" "z", X(44)},  {"\x1b" "m", X(50)},
      {"\x1b" "/", X(53)},  {"\x1b" "1", X(120)}, {"\x1b" "!", X(120)}, {"\x1b" "0", X(129)},
      {"\x1b" "-", X(130)}, {"\x1b" "=", X(131)}, {"\x1b" "+", X(131)}, {"\x1b" " ", ' '},
      // ESC [ and ESC O with nothing behind them within the wait.
      {"\x1b" "[", X(26)},  {"\x1b" "O", X(24)},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(printable(r.bytes));
    EXPECT_EQ(std::vector<int>{r.key}, decode_all(r.bytes));
    EXPECT_TRUE(con::valid_key(r.key));
  }
  // Every printable byte gives a key the programs can receive.
  for (int c = 0x20; c <= 0x7E; ++c) {
    // Joined at run time, so the hex escape cannot swallow the character. The loop also passes
    // through [ and O, which decode_all settles only in its timed-out call.
    const std::string in = std::string("\x1b") + static_cast<char>(c);
    const std::vector<int> keys = decode_all(in);
    // Must be an ASSERT, as the next line reads keys[0], which an empty list does not have.
    ASSERT_EQ(1u, keys.size()) << c;
    EXPECT_TRUE(con::valid_key(keys[0])) << c;
  }
  // The letter came within the wait: the lone ESC was still waiting for it.
  EXPECT_EQ(0u, con::decode_key("\x1b", 1, false).consumed);
  // No sequence goes on from ESC q, so both bytes are taken at once with the timeout flag false.
  const con::Decoded d = con::decode_key("\x1bq", 2, false);
  EXPECT_EQ(2u, d.consumed);
  EXPECT_EQ(X(16), d.key);
  // ESC joins only the byte right after it: the first q is Alt-q, the last one, behind the Up key,
  // is a plain letter.
  EXPECT_EQ((std::vector<int>{X(16), X(key::kUp), 'q'}), decode_all("\x1bq\x1b[Aq"));
}

// A 0 on its own is only the first half of an extended key, and byte 127 is decoded to
// key::kBackspace, so neither counts as a key. The Alt scan codes are not one unbroken range: 27
// (Alt-]) and 30 (Alt-A) are keys while 28 between them is not, and 53 (Alt-/) is the last before
// 54 is refused.
TEST(KeyDecode, ValidKeys) {
  EXPECT_TRUE(con::valid_key('a'));
  EXPECT_TRUE(con::valid_key(X(key::kF12)));
  EXPECT_FALSE(con::valid_key(0));
  EXPECT_FALSE(con::valid_key(127));
  EXPECT_FALSE(con::valid_key(200));
  EXPECT_FALSE(con::valid_key(X(3)));
  EXPECT_FALSE(con::valid_key(X(28))) << "Alt-Enter is no key here";
  EXPECT_FALSE(con::valid_key(X(54))) << "past Alt-/";
}

}  // namespace

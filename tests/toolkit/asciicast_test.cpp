// The asciicast lines of the recordings: what any bytes become inside a JSON string (checked by
// parsing the line back), a sequence cut between two pieces of output, and the names.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "toolkit/asciicast.h"

namespace {

std::string Text(const std::string& bytes) {
  std::string out;
  cast::append_text(out, bytes.data(), bytes.size(), nullptr);
  return out;
}

// What a JSON parser reads back from the text inside a string.
std::string Decoded(const std::string& escaped) {
  return nlohmann::json::parse("\"" + escaped + "\"").get<std::string>();
}

const std::string kBad = "\xEF\xBF\xBD";

TEST(AsciicastText, AnyBytesGiveAValidStringThatReadsBackAsTheirUtf8) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"plain text", "plain text"},
      {std::string("nul \0 esc \x1b[0m del \x7f", 18), std::string("nul \0 esc \x1b[0m del \x7f", 18)},
      {"quote \" back \\ tab \t", "quote \" back \\ tab \t"},
      {"\xE2\x82\xAC \xF0\x9F\x98\x80 \xC3\xA9", "\xE2\x82\xAC \xF0\x9F\x98\x80 \xC3\xA9"},  // kept
      {"\xC2\x85", "\xC2\x85"},               // C1 NEL: kept, escaped in the file
      {"\xFF", kBad},                         // never a lead byte
      {"\x80", kBad},                         // a lone continuation
      {"\xC0\xAF", kBad + kBad},              // overlong "/"
      {"\xE0\x80\xAF", kBad + kBad + kBad},   // overlong, three bytes
      {"\xED\xA0\x80", kBad + kBad + kBad},   // a surrogate
      {"\xF4\x90\x80\x80", kBad + kBad + kBad + kBad},  // beyond U+10FFFF
      {"\xE2\x82x", kBad + "x"},              // cut short by an ASCII byte: one U+FFFD
      {"\xE2\x82", kBad},                     // cut short at the end, no carry
  };
  for (const auto& c : cases) {
    const std::string escaped = Text(c.in);
    for (unsigned char b : escaped) EXPECT_GE(b, 0x20) << "a raw control byte for " << c.in;
    EXPECT_EQ(Decoded(escaped), c.out) << escaped;
  }
}

TEST(AsciicastText, ASequenceCutBetweenTwoPiecesIsJoinedAndOneLeftOpenAtTheEndIsReplaced) {
  std::string carry, out;
  cast::append_text(out, "a\xE2\x82", 3, &carry);
  EXPECT_EQ(out, "a");
  EXPECT_EQ(carry, "\xE2\x82");
  cast::append_text(out, "\xAC" "b", 2, &carry);
  EXPECT_EQ(Decoded(out), "a\xE2\x82\xAC" "b");
  EXPECT_TRUE(carry.empty());
  cast::append_text(out, "\xF0\x9F", 2, &carry);
  cast::append_text(out, carry.data(), carry.size(), nullptr);
  EXPECT_EQ(Decoded(out), "a\xE2\x82\xAC" "b" + kBad);
}

TEST(AsciicastLines, HeaderAndEventParseAsAsciicastV2) {
  cast::Header h;
  h.width = 132;
  h.height = 43;
  h.timestamp = 1799111780;
  h.term = "xterm\x1b";
  h.title = "MAIN.MDF: \"Edit\" \xFF";
  const auto head = nlohmann::json::parse(cast::header_line(h));
  EXPECT_EQ(head["version"], 2);
  EXPECT_EQ(head["width"], 132);
  EXPECT_EQ(head["height"], 43);
  EXPECT_EQ(head["timestamp"], 1799111780);
  EXPECT_EQ(head["env"]["TERM"], "xterm\x1b");
  EXPECT_EQ(head["title"], "MAIN.MDF: \"Edit\" " + kBad);
  const std::string line = cast::event_line(12000345ULL, 'o', Text("hi\r\n"));
  EXPECT_EQ(line, "[12.000345, \"o\", \"hi\\r\\n\"]\n");
  EXPECT_EQ(nlohmann::json::parse(line)[2], "hi\r\n");
}

TEST(RecordingNames, MadeFromTheStartAccountAndIdAndReadBack) {
  const std::string name = cast::recording_name(1799111780, "first.last-x", "CLERK 1", "0a1b");
  EXPECT_EQ(name, "20270105-011620+first.last-x+CLERK_1+0a1b.cast");
  cast::NameParts p;
  ASSERT_TRUE(cast::parse_recording_name(name, p));
  EXPECT_EQ(p.date, "2027-01-05 01:16:20");
  EXPECT_EQ(p.account, "first.last-x");
  EXPECT_EQ(p.user, "CLERK_1");
  EXPECT_EQ(cast::recording_name(0, "../x", "a+b/c", "ff"), "19700101-000000+_.._x+a_b_c+ff.cast");
  for (const char* bad : {"../20270105-011620+a+B+0a.cast", "20270105-011620+a+B+0a.cast.x", "20270105-011620+.a+B+0a.cast",
                          "20270105-011620+a+B+0A.cast", "20270105-011620+a+0a.cast", "2027010-011620+a+B+0a.cast",
                          "20270105-011620+a/b+B+0a.cast"})
    EXPECT_FALSE(cast::parse_recording_name(bad, p)) << bad;
}

}  // namespace

// The audit line: one event is always one line that a log pipeline can split into its fields.
#include <gtest/gtest.h>

#include <string>

#include "toolkit/audit.h"

namespace {

TEST(AuditLine, ValuesAreQuotedAndEscapedWhereTheyWouldBreakTheLine) {
  struct Case {
    std::string value, written;
  } cases[] = {
      {"ABC", "ABC"},
      {"", "\"\""},
      {"two words", "\"two words\""},
      {"a=b", "\"a=b\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"back\\slash", "\"back\\\\slash\""},
      {"line\nbreak", "\"line\\x0Abreak\""},
      {std::string("\x1b[2J"), "\"\\x1B[2J\""},
      {"caf\xC3\xA9", "\"caf\xC3\xA9\""},                // UTF-8 as it is
      {audit::text("Caf\x82 \x01"), "\"Caf\xC3\xA9 \\x01\""},  // the code page's text as the screen shows it
      {"\x7F", "\"\\x7F\""},
      {"\xC2\x9B" "1m", "\"\\xC2\\x9B1m\""},                // a C1 control (8-bit CSI) in UTF-8
      {"\xFF\xC3", "\"\\xFF\\xC3\""},                       // no UTF-8
      {"\xE0\x80\xAF", "\"\\xE0\\x80\\xAF\""},            // an overlong form
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(audit::line("item_start", {{"description", c.value}}),
              "event=item_start description=" + c.written);
  }
  EXPECT_EQ(audit::line("login_accepted", {{"id", "ABC"}, {"level", "10"}}),
            "event=login_accepted id=ABC level=10");
}

}  // namespace

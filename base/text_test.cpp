/*
 * Checks the UTF-8 and UTF-16 conversions both ways and the byte-limited cut: ASCII maps unit for
 * unit, invalid or truncated input turns into U+FFFD, and a cut drops a whole character rather
 * than keep part of it.
 */
#include "base/text.h"

#include <gtest/gtest.h>

namespace qb {
namespace {

TEST(TextTest, AsciiConvertsOneToOne) {
  EXPECT_EQ(Utf8ToUtf16("00000001"), u"00000001");
  EXPECT_EQ(Utf16ToUtf8(u"ABC"), "ABC");
}

TEST(TextTest, RoundTripsBeyondAscii) {
  const std::string s = "\xE9\x97\x9C\xE6\x96\xBC \xF0\x9F\x98\x80";  // CJK and an emoji
  std::u16string u = Utf8ToUtf16(s);
  EXPECT_EQ(u.size(), 5u);  // two CJK, blank, a surrogate pair
  EXPECT_EQ(Utf16ToUtf8(u), s);
}

TEST(TextTest, InvalidInputBecomesReplacementCharacter) {
  EXPECT_EQ(Utf8ToUtf16("a\xFF"
                        "b"),
            u"a\uFFFDb");
  EXPECT_EQ(Utf8ToUtf16("\xE9\x97"), u"\uFFFD\uFFFD");  // cut sequence
  // A lone high surrogate becomes U+FFFD, which takes three bytes in UTF-8.
  EXPECT_EQ(Utf16ToUtf8(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
}

TEST(TextTest, CutNeverSplitsACharacter) {
  struct Case {
    std::string text;
    size_t n;
    std::string expected;
  };
  // "1234567" plus a 3-byte character is 10 bytes, so a limit of 8 keeps 7 bytes, while 9 bytes
  // fit a limit of 9 exactly.
  const Case cases[] = {
      {"123456789", 8, "12345678"},
      {"1234567\xE9\x97\x9C", 8, "1234567"},  // a 3-byte character would be split
      {"123456\xE9\x97\x9C", 9, "123456\xE9\x97\x9C"},
      {"abc", 8, "abc"},
      {"\xE9\x97\x9C", 0, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(CutUtf8(c.text, c.n), c.expected);
}

}  // namespace
}  // namespace qb

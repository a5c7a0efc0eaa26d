/*
 * Table-driven tests of the typing rules. One table pairs a style and a key with the character
 * taken or none; another pairs a style, a limit and typed UTF-8 with the text held; a last test
 * counts characters.
 */
#include "dialog/typing_rules.h"

#include <gtest/gtest.h>

#include "dialog/dialog_template.h"

namespace qb {
namespace {

TEST(TypingRules, EachKeyIsTakenTurnedOrRefusedByTheEditsStyle) {
  struct Case {
    uint32_t nStyle;
    char32_t chTyped;
    std::optional<char32_t> taken;
  };
  // Digits-only accepts only '0'..'9', so a digit of another script is refused; with both styles
  // the letter is refused before it could be turned.
  const Case kCases[] = {
      {0, U'a', U'a'},
      {0, U'\u00E9', U'\u00E9'},
      {kStyleDigitsOnly, U'7', U'7'},
      {kStyleDigitsOnly, U'x', std::nullopt},
      {kStyleDigitsOnly, U'-', std::nullopt},
      {kStyleDigitsOnly, U'\u0663', std::nullopt},  // a digit of another script
      {kStyleUpperCase, U'f', U'F'},
      {kStyleUpperCase, U'F', U'F'},
      {kStyleUpperCase, U'3', U'3'},
      {kStyleUpperCase, U'\u00E9', U'\u00E9'},  // only ASCII letters are turned
      {kStyleUpperCase | kStyleDigitsOnly, U'a', std::nullopt},
  };
  for (const Case& c : kCases) {
    // The style and the key's code point in hex name the failing row.
    EXPECT_EQ(TypedCharacter(c.nStyle, c.chTyped), c.taken)
        << "style " << c.nStyle << " key U+" << std::hex << static_cast<uint32_t>(c.chTyped);
  }
}

TEST(TypingRules, TypedTextKeepsWhatTheKeysWouldAndStopsAtTheLimit) {
  struct Case {
    uint32_t nStyle;
    size_t nLimit;
    const char* pszTyped;
    const char* pszHeld;
  };
  // These limits count characters, the default, not UTF-16 units; an empty text stays empty under
  // any limit.
  const Case kCases[] = {
      {0, 0, "COM12", "COM12"},
      {kStyleDigitsOnly, 0, "a1b2", "12"},
      {kStyleDigitsOnly, 0,
       "9\xC3\xA9"
       "6",
       "96"},  // no byte of a wider character is kept
      {kStyleUpperCase, 0, "ab12\xC3\xA9", "AB12\xC3\xA9"},
      {kStyleUpperCase, 4, "ab12c", "AB12"},
      {kStyleDigitsOnly, 2, "x1y2z3", "12"},  // the limit counts what was taken
      {0, 2, "\xE4\xB8\xAD\xE6\x96\x87\xE5\xAD\x97", "\xE4\xB8\xAD\xE6\x96\x87"},  // characters
      {0, 3, "", ""},
  };
  for (const Case& c : kCases) {
    // The typed text is printed so a failing case shows its input.
    EXPECT_EQ(ApplyTypingRules(c.nStyle, c.nLimit, c.pszTyped), c.pszHeld) << c.pszTyped;
  }
}

TEST(TypingRules, CountsCharactersNotBytes) {
  EXPECT_EQ(CountUtf8Chars(""), 0u);
  EXPECT_EQ(CountUtf8Chars("abc"), 3u);
  // Only lead bytes are counted, so these eight bytes give 4.
  EXPECT_EQ(CountUtf8Chars("\xE9\x97\x9C\xE6\x96\xBC K"), 4u);
}

}  // namespace
}  // namespace qb

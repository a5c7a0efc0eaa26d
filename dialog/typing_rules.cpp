/*
 * Filters typed UTF-8 through an edit's style. TypedCharacter judges one ASCII key;
 * ApplyTypingRules runs it over each byte, passing non-ASCII bytes unless digits-only, then cuts
 * the result in characters or UTF-16 units. Characters are counted by skipping continuation bytes.
 */
#include "dialog/typing_rules.h"

#include <algorithm>

#include "base/text.h"
#include "dialog/dialog_template.h"

namespace qb {
namespace {

bool IsContinuationByte(char ch) {
  return (static_cast<unsigned char>(ch) & 0xC0) == 0x80;
}

// The first nChars characters of s.
std::string_view FirstChars(std::string_view s, size_t nChars) {
  size_t n = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    if (!IsContinuationByte(s[i])) {
      // Cuts at the lead byte of character nChars+1, so no multibyte sequence is split; a shorter
      // text comes back whole.
      if (n == nChars) return s.substr(0, i);
      ++n;
    }
  }
  return s;
}

}  // namespace

std::optional<char32_t> TypedCharacter(uint32_t nStyle, char32_t ch) {
  if ((nStyle & kStyleDigitsOnly) != 0 && !(ch >= U'0' && ch <= U'9')) return std::nullopt;
  // Digits-only is checked first and wins over upper case; only ASCII letters are shifted.
  if ((nStyle & kStyleUpperCase) != 0 && ch >= U'a' && ch <= U'z') return ch - U'a' + U'A';
  return ch;
}

std::string ApplyTypingRules(uint32_t nStyle, size_t nLimit, std::string_view strText,
                             bool bLimitInUtf16Units) {
  std::string r;
  r.reserve(strText.size());
  for (char ch : strText) {
    // Bytes of characters outside ASCII pass whole: no rule turns or refuses them, except that
    // a digits-only edit takes none of them.
    if (static_cast<unsigned char>(ch) >= 0x80) {
      if ((nStyle & kStyleDigitsOnly) == 0) r += ch;
      continue;
    }
    if (std::optional<char32_t> taken = TypedCharacter(nStyle, static_cast<char32_t>(ch)))
      r += static_cast<char>(*taken);
  }
  if (nLimit != 0) {
    // The limit counts characters kept after filtering, so refused keys never use it up.
    r.resize((bLimitInUtf16Units ? FirstUtf16Units(r, nLimit) : FirstChars(r, nLimit)).size());
  }
  return r;
}

size_t CountUtf8Chars(std::string_view strText) {
  return static_cast<size_t>(std::count_if(strText.begin(), strText.end(),
                                           [](char ch) { return !IsContinuationByte(ch); }));
}

}  // namespace qb

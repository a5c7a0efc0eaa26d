/*
 * Word-level helpers for script parsing: splitting on blanks and tabs, strict decimal, offset and
 * hex-byte parsing, and escaping words for messages. Splitting returns string_views into the
 * caller's text, so results stay valid only as long as that text does. The number parsers accept
 * no sign or blanks and refuse values above the uint32_t range.
 */
#include "hosts/script/script_words.h"

#include <limits>

namespace qb {
namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Only printable ASCII stands for itself; every other byte shows as \xHH.
std::string Escape(std::string_view text, size_t nMaxChars, bool bEscapeQuotes) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string strEscaped;
  for (char c : text.substr(0, nMaxChars)) {
    const auto b = static_cast<unsigned char>(c);
    // Control bytes, 0x7F and every byte of 0x80 and up, such as each byte of a UTF-8 letter, show
    // as hex; for example, 0xC3 becomes \xC3.
    if (b < 0x20 || b >= 0x7F) {
      strEscaped += "\\x";
      strEscaped += kHex[b >> 4];
      strEscaped += kHex[b & 0xF];
    } else {
      // Only Quote escapes ' and \, so a quoted word cannot end its own quotes early.
      if (bEscapeQuotes && (c == '\'' || c == '\\')) strEscaped += '\\';
      strEscaped += c;
    }
  }
  // A cut text is marked with "..."; for example, a 43-character word keeps its first 40
  // characters.
  if (text.size() > nMaxChars) strEscaped += "...";
  return strEscaped;
}

}  // namespace

std::string Quote(std::string_view word) {
  return "'" + Escape(word, 40, true) + "'";
}

std::string PrintableText(std::string_view text) {
  return Escape(text, 200, false);
}

std::string Usage(std::string_view word, std::string_view arguments) {
  std::string strUsage(word);
  if (!arguments.empty()) strUsage += " " + std::string(arguments);
  return strUsage;
}

std::string_view SkipBlanks(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && IsBlank(s[i])) ++i;
  return s.substr(i);
}

// Skips leading blanks and returns the run of non-blanks after them. *pRest starts at the blank
// that follows, so a caller can keep the text after exactly one separator. An all-blank s gives an
// empty word and an empty rest.
std::string_view NextWord(std::string_view s, std::string_view* pRest) {
  s = SkipBlanks(s);
  size_t i = 0;
  while (i < s.size() && !IsBlank(s[i])) ++i;
  *pRest = s.substr(i);
  return s.substr(0, i);
}

std::vector<std::string_view> Words(std::string_view s) {
  std::vector<std::string_view> words;
  // An empty word comes only at the end of s, since blanks are skipped before each word.
  for (std::string_view w = NextWord(s, &s); !w.empty(); w = NextWord(s, &s)) words.push_back(w);
  return words;
}

std::optional<uint32_t> ParseDecimal(std::string_view s) {
  if (s.empty()) return std::nullopt;
  // Accumulates in 64 bits and checks after each digit, so 4294967296 is refused rather than
  // wrapping around.
  uint64_t n = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + static_cast<uint64_t>(c - '0');
    if (n > std::numeric_limits<uint32_t>::max()) return std::nullopt;
  }
  return static_cast<uint32_t>(n);
}

std::optional<uint32_t> ParseOffset(std::string_view s) {
  // Hex needs at least one digit after the prefix, so "0x" alone goes to ParseDecimal and fails;
  // any other text, including "010", is read as decimal.
  if (s.size() < 3 || s[0] != '0' || (s[1] != 'x' && s[1] != 'X')) return ParseDecimal(s);
  uint64_t n = 0;
  for (char c : s.substr(2)) {
    int d = HexDigit(c);
    if (d < 0) return std::nullopt;
    n = n * 16 + static_cast<uint64_t>(d);
    if (n > std::numeric_limits<uint32_t>::max()) return std::nullopt;
  }
  return static_cast<uint32_t>(n);
}

bool ParseBytes(const std::vector<std::string_view>& words, size_t nFirst,
                std::vector<uint8_t>* pBytes, std::string* pError) {
  if (words.size() <= nFirst) {
    *pError = "expected bytes as two hex digits each";
    return false;
  }
  for (size_t i = nFirst; i < words.size(); ++i) {
    std::string_view w = words[i];
    // Each byte must be exactly two hex digits: "4" and "414" fail on length, and "4G" fails on
    // its second digit.
    int nHigh = w.size() == 2 ? HexDigit(w[0]) : -1;
    int nLow = w.size() == 2 ? HexDigit(w[1]) : -1;
    if (nHigh < 0 || nLow < 0) {
      *pError = "bad byte " + Quote(w) + " (two hex digits expected)";
      return false;
    }
    // Bytes are appended to *pBytes, and bytes parsed before a bad word stay there when false is
    // returned.
    pBytes->push_back(static_cast<uint8_t>(nHigh * 16 + nLow));
  }
  return true;
}

}  // namespace qb

/*
 * Converts between UTF-8 and UTF-16 using a one-character UTF-8 decoder that turns each malformed
 * sequence into U+FFFD, along with a matching encoder. The validity check and the UTF-16 length
 * and prefix functions reuse that decoder. DecodeTextFile picks UTF-8 or UTF-16 by byte-order mark
 * before converting. The trimming and lower-casing used by the INI readers are here as well.
 */
#include "base/text.h"

namespace qb {
namespace {

// For example, U+00E9 is below 0x800, so it becomes 0xC3 0xA9.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Decodes one character at text[i]; returns its length in bytes (at least 1).
size_t DecodeUtf8(std::string_view text, size_t i, char32_t* pChar) {
  const auto b0 = static_cast<unsigned char>(text[i]);
  size_t n = 0;
  char32_t c = 0;
  char32_t nMin = 0;
  if (b0 < 0x80) {
    *pChar = b0;
    return 1;
  } else if ((b0 & 0xE0) == 0xC0) {
    // For example, C3 A9 gives n=2 and c=0x03, then (0x03<<6)|0x29 = 0xE9.
    n = 2, c = b0 & 0x1F, nMin = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    n = 3, c = b0 & 0x0F, nMin = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    n = 4, c = b0 & 0x07, nMin = 0x10000;
  } else {
    *pChar = 0xFFFD;
    return 1;
  }
  // A truncated or broken sequence uses up only its lead byte, so decoding resumes at the next
  // byte.
  if (i + n > text.size()) {
    *pChar = 0xFFFD;
    return 1;
  }
  for (size_t k = 1; k < n; ++k) {
    const auto b = static_cast<unsigned char>(text[i + k]);
    if ((b & 0xC0) != 0x80) {
      *pChar = 0xFFFD;
      return 1;
    }
    c = (c << 6) | (b & 0x3F);
  }
  // Overlong forms fail the nMin test: C0 80 decodes to 0, which is below 0x80, so it becomes
  // U+FFFD, yet all n bytes are used up.
  if (c < nMin || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
  *pChar = c;
  return n;
}

}  // namespace

std::u16string Utf8ToUtf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    char32_t c = 0;
    i += DecodeUtf8(text, i, &c);
    // For example, U+1F600 minus 0x10000 is 0xF600, which gives the units 0xD83D and 0xDE00.
    if (c >= 0x10000) {
      c -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (c >> 10));
      out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);
    }
  }
  return out;
}

std::string Utf16ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    // Only a high surrogate followed by a low one combines, and ++i then skips the low unit.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    AppendUtf8(out, c);
  }
  return out;
}

std::string CutUtf8(std::string_view text, size_t nMaxBytes) {
  if (text.size() <= nMaxBytes) return std::string(text);
  size_t n = nMaxBytes;
  // Step back over continuation bytes to the start of the character that would be split.
  while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  return std::string(text.substr(0, n));
}

bool IsUtf8(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    char32_t c = 0;
    const size_t n = DecodeUtf8(text, i, &c);
    // A replacement character that was not written as one marks invalid UTF-8.
    if (c == 0xFFFD && text.substr(i, n) != "\xEF\xBF\xBD") return false;
    i += n;
  }
  return true;
}

size_t Utf16Length(std::string_view text) {
  size_t nUnits = 0;
  for (size_t i = 0; i < text.size();) {
    char32_t c = 0;
    i += DecodeUtf8(text, i, &c);
    nUnits += c >= 0x10000 ? 2 : 1;
  }
  return nUnits;
}

std::string_view FirstUtf16Units(std::string_view text, size_t nMaxUnits) {
  size_t nUnits = 0;
  for (size_t i = 0; i < text.size();) {
    char32_t c = 0;
    const size_t nBytes = DecodeUtf8(text, i, &c);
    nUnits += c >= 0x10000 ? 2 : 1;
    // Returns the bytes before the character that would pass the limit, so a surrogate pair is
    // never split.
    if (nUnits > nMaxUnits) return text.substr(0, i);
    i += nBytes;
  }
  return text;
}

bool DecodeTextFile(std::string_view bytes, std::string* pText) {
  *pText = std::string(bytes);
  const auto starts = [&](std::string_view mark) { return bytes.substr(0, mark.size()) == mark; };
  if (starts("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  const bool bLittle = starts("\xFF\xFE");
  if (bLittle || starts("\xFE\xFF")) {
    bytes.remove_prefix(2);
    // An odd byte count cannot make whole 16-bit units.
    if (bytes.size() % 2 != 0) return false;
    std::u16string units;
    units.reserve(bytes.size() / 2);
    for (size_t i = 0; i < bytes.size(); i += 2) {
      const auto b0 = static_cast<unsigned char>(bytes[i]);
      const auto b1 = static_cast<unsigned char>(bytes[i + 1]);
      // For example, in little-endian order "A" is 41 00, and b0 | b1 << 8 gives 0x0041.
      units += static_cast<char16_t>(bLittle ? (b0 | b1 << 8) : (b0 << 8 | b1));
    }
    for (size_t i = 0; i < units.size(); ++i) {
      const char16_t c = units[i];
      // A zero unit is rejected, just as a zero byte is rejected in UTF-8 text.
      if (c == 0) return false;
      if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
          units[i + 1] <= 0xDFFF) {
        ++i;
      } else if (c >= 0xD800 && c <= 0xDFFF) {
        return false;
      }
    }
    *pText = Utf16ToUtf8(units);
    return true;
  }
  // Both checks run on the bytes that follow any UTF-8 mark.
  if (bytes.find('\0') != std::string_view::npos || !IsUtf8(bytes)) return false;
  *pText = std::string(bytes);
  return true;
}

bool IsBlankChar(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && IsBlankChar(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlankChar(text.back())) text.remove_suffix(1);
  return text;
}

std::string AsciiLower(std::string_view text) {
  std::string strLower(text);
  for (char& c : strLower) {
    // Only A to Z change, so the bytes of multibyte UTF-8 characters stay as they are.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return strLower;
}

}  // namespace qb

/*
 * Reads 32-bit numbers from text: leading spaces, an optional sign, an optional 0x in hex, then
 * digits up to the first non-digit; empty text reads as 0. The magnitude is gathered in 64 bits
 * and flagged as overflow past 0xFFFFFFFF, after which digits are skipped; signed reads clamp to
 * the int32 range.
 */
#include "base/numbers.h"

namespace qb {
namespace {

bool IsSpace(char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}

int DigitValue(char c, int base) {
  int v = -1;
  if (c >= '0' && c <= '9')
    v = c - '0';
  else if (c >= 'a' && c <= 'z')
    v = c - 'a' + 10;
  else if (c >= 'A' && c <= 'Z')
    v = c - 'A' + 10;
  return v < base ? v : -1;
}

struct Parsed {
  bool bNegative = false;
  bool bOverflow = false;  // magnitude beyond 0xFFFFFFFF
  uint64_t nMagnitude = 0;
};

Parsed Parse(std::string_view text, int base) {
  Parsed r;
  size_t i = 0;
  while (i < text.size() && IsSpace(text[i])) ++i;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    r.bNegative = text[i] == '-';
    ++i;
  }
  // "0x" counts as a prefix only when a hex digit follows; otherwise the 0 is the number.
  if (base == 16 && i + 2 < text.size() && text[i] == '0' &&
      (text[i + 1] == 'x' || text[i + 1] == 'X') && DigitValue(text[i + 2], 16) >= 0) {
    i += 2;
  }
  for (; i < text.size(); ++i) {
    int d = DigitValue(text[i], base);
    if (d < 0) break;
    if (!r.bOverflow) {
      r.nMagnitude = r.nMagnitude * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
      // Stopping at overflow keeps the 64-bit product in range: 0xFFFFFFFF times 16 plus 15 still
      // fits.
      if (r.nMagnitude > 0xFFFFFFFFull) r.bOverflow = true;
    }
  }
  return r;
}

int32_t ToSigned(const Parsed& p) {
  if (p.bNegative) {
    // A magnitude of exactly 0x80000000 is allowed, giving INT32_MIN.
    if (p.bOverflow || p.nMagnitude > 0x80000000ull) return INT32_MIN;
    return static_cast<int32_t>(-static_cast<int64_t>(p.nMagnitude));
  }
  if (p.bOverflow || p.nMagnitude > 0x7FFFFFFFull) return INT32_MAX;
  return static_cast<int32_t>(p.nMagnitude);
}

}  // namespace

int32_t ReadHex32(std::string_view text) {
  return ToSigned(Parse(text, 16));
}

int32_t ReadDec32(std::string_view text) {
  return ToSigned(Parse(text, 10));
}

uint32_t ReadHexU32(std::string_view text) {
  Parsed p = Parse(text, 16);
  if (p.bOverflow) return 0xFFFFFFFFu;
  uint32_t v = static_cast<uint32_t>(p.nMagnitude);
  // A negative reads as its two's complement, so "-1" gives 0xFFFFFFFF; overflow saturates
  // regardless of sign.
  return p.bNegative ? static_cast<uint32_t>(0u - v) : v;
}

}  // namespace qb

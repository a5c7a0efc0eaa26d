// Lenient readers for numbers typed into edit fields: they accept what the C library's
// strtol/atoi accept and never fail, so every field always yields a value. All results are
// 32-bit whatever the width of the host's long.
#pragma once

#include <cstdint>
#include <string_view>

namespace qb {

// Base 16: leading white space, optional sign, optional 0x/0X, hex digits up to the first other
// character; no digits give 0; a magnitude beyond the signed range clamps to 0x7FFFFFFF
// (-0x80000000 with a minus sign); a minus sign gives the two's complement.
int32_t ReadHex32(std::string_view text);

// Base 10, as atoi: leading white space, optional sign, digits up to the first non-digit;
// no digits give 0; clamps to the signed 32-bit range.
int32_t ReadDec32(std::string_view text);

// Base 16 into an unsigned 32-bit value, as strtoul: clamps to 0xFFFFFFFF; a minus sign
// negates modulo 2^32.
uint32_t ReadHexU32(std::string_view text);

}  // namespace qb

// Conversion between the narrow character set (UTF-8 here) and UTF-16, as the writer's serial
// number needs it: ASCII converts one character to one code unit and back.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qb {

// Invalid UTF-8 sequences become U+FFFD.
std::u16string Utf8ToUtf16(std::string_view text);

// Unpaired surrogates become U+FFFD.
std::string Utf16ToUtf8(std::u16string_view text);

// The longest prefix of at most nMaxBytes bytes that does not split a UTF-8 character.
std::string CutUtf8(std::string_view text, size_t nMaxBytes);

}  // namespace qb

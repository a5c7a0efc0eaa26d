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

// Well-formed UTF-8: no overlong form, surrogate or character beyond U+10FFFF.
bool IsUtf8(std::string_view text);

// The number of UTF-16 code units the text converts to.
size_t Utf16Length(std::string_view text);

// The longest prefix that converts to at most nMaxUnits UTF-16 code units (a character beyond
// U+FFFF takes two).
std::string_view FirstUtf16Units(std::string_view text, size_t nMaxUnits);

// The contents of a text file as UTF-8: UTF-8 with or without its byte-order mark, or
// UTF-16LE or UTF-16BE with theirs. False when the bytes are none of these (invalid UTF-8, a
// zero character, a broken UTF-16 sequence); *pText then holds the bytes as they are.
bool DecodeTextFile(std::string_view bytes, std::string* pText);

// The INI-style files' rules: blanks are space, tab, CR, LF, VT and FF; names compare in
// ASCII lower case.
bool IsBlankChar(char c);
std::string_view TrimBlanks(std::string_view text);
std::string AsciiLower(std::string_view text);

}  // namespace qb

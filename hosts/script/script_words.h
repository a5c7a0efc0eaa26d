// Reading the words of a script line: blanks, numbers, hex bytes, and a word quoted safely for
// a message.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qb {

// A word of the script for a message: quoted and shortened; only printable ASCII stands for
// itself, every other byte shows as \xHH, and a quote or backslash is escaped, so a message is
// always plain, whole text.
std::string Quote(std::string_view word);
// A script's text for a message, unquoted: bytes other than printable ASCII as \xHH, cut after
// 200 bytes.
std::string PrintableText(std::string_view text);

// "WORD ARGUMENTS", or the word alone when it takes none.
std::string Usage(std::string_view word, std::string_view arguments);

std::string_view SkipBlanks(std::string_view s);
// Splits off the first word; *pRest keeps everything after it, blanks included.
std::string_view NextWord(std::string_view s, std::string_view* pRest);
std::vector<std::string_view> Words(std::string_view s);

std::optional<uint32_t> ParseDecimal(std::string_view s);
// Decimal, or hexadecimal after 0x.
std::optional<uint32_t> ParseOffset(std::string_view s);
// Bytes as words of two hex digits each, from words[nFirst] on; at least one.
bool ParseBytes(const std::vector<std::string_view>& words, size_t nFirst,
                std::vector<uint8_t>* pBytes, std::string* pError);

}  // namespace qb

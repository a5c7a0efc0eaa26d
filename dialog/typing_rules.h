// What an edit takes from typing. The model applies these rules to whole texts typed by a
// host or a script; a window host applies them key by key, so both always agree.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qb {

// The character an edit of template style nStyle takes when ch is typed into it, or none when
// the edit refuses the key. Characters outside ASCII pass unchanged.
std::optional<char32_t> TypedCharacter(uint32_t nStyle, char32_t ch);

// The text an edit holds after strText (UTF-8) has been typed into it: refused characters left
// out, letters turned as the style asks, cut after nLimit characters (0: no limit), or, for a
// text kept as UTF-16, after the last whole character within nLimit code units.
std::string ApplyTypingRules(uint32_t nStyle, size_t nLimit, std::string_view strText,
                             bool bLimitInUtf16Units = false);

// Characters (not bytes) in a UTF-8 text.
size_t CountUtf8Chars(std::string_view strText);

}  // namespace qb

// printf-style formatting of one pane line.
#pragma once

#include <string>

namespace qb {

std::string FormatLine(const char* pszFormat, ...) __attribute__((format(printf, 1, 2)));

}  // namespace qb

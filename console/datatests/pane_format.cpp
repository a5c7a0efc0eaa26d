/*
 * Formats into a 160-byte stack buffer first. When vsnprintf reports a longer result, it formats
 * again into a string sized to that length, restarting the argument list. An encoding error gives
 * an empty line.
 */
#include "console/datatests/pane_format.h"

#include <cstdarg>
#include <cstdio>

namespace qb {

std::string FormatLine(const char* pszFormat, ...) {
  char buffer[160];
  va_list args;
  va_start(args, pszFormat);
  int n = std::vsnprintf(buffer, sizeof buffer, pszFormat, args);
  va_end(args);
  if (n < 0) return std::string();
  if (static_cast<size_t>(n) < sizeof buffer) return std::string(buffer, static_cast<size_t>(n));
  std::string line(static_cast<size_t>(n), '\0');
  va_start(args, pszFormat);
  std::vsnprintf(line.data(), line.size() + 1, pszFormat, args);
  va_end(args);
  return line;
}

}  // namespace qb

/*
 * Builds the status bar note for a stalled write from a WriteProgress: both byte counts get
 * thousands commas, and when the write has a deadline the time left is added, rounded up to whole
 * seconds.
 */
#include "console/datatests/write_progress_note.h"

#include <cstdio>

namespace qb {
namespace {

std::string GroupThousands(uint32_t n) {
  std::string strDigits = std::to_string(n);
  // Commas go in from the right: "1048576" gets one at 4, making "1048,576", then one at 1, making
  // "1,048,576".
  for (size_t i = strDigits.size(); i > 3; i -= 3) strDigits.insert(i - 3, ",");
  return strDigits;
}

std::string FormatLeft(uint32_t nLeftMs) {
  // Rounds up, so 1 ms shows 0:01 and 1001 ms shows 0:02; UINT32_MAX ms becomes 4294968 s, which
  // is 1193:02:48.
  const uint32_t nSeconds = nLeftMs / 1000 + (nLeftMs % 1000 != 0 ? 1 : 0);
  const uint32_t nHours = nSeconds / 3600;
  const uint32_t nMinutes = nSeconds / 60 % 60;
  char sz[32];
  if (nHours != 0) {
    std::snprintf(sz, sizeof sz, "%u:%02u:%02u", nHours, nMinutes, nSeconds % 60);
  } else {
    std::snprintf(sz, sizeof sz, "%u:%02u", nMinutes, nSeconds % 60);
  }
  return sz;
}

}  // namespace

std::string FormatWriteProgressNote(const WriteProgress& progress) {
  std::string strNote = "writing " + GroupThousands(progress.nTaken) + " of " +
                        GroupThousands(progress.nTotal) + " bytes";
  if (progress.bHasDeadline) strNote += " \u00B7 " + FormatLeft(progress.nLeftMs) + " left";
  return strNote;
}

}  // namespace qb

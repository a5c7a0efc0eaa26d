// When a pane line was appended, and how that time reads: "HH:MM:SS.mmm". The real clock gives
// the local time of day; a virtual clock (tests, scripted runs) counts from 00:00:00.000 when
// it starts, so that a run shows the same times every time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace qb {

// Milliseconds: since the epoch on the real clock, since its start on a virtual one.
int64_t PaneTimeNow();

// "HH:MM:SS.mmm" of a PaneTimeNow value, without a terminating zero.
inline constexpr size_t kPaneTimeChars = 12;
void FormatPaneTime(int64_t nTimeMs, char (&szTime)[kPaneTimeChars]);
std::string FormatPaneTime(int64_t nTimeMs);

}  // namespace qb

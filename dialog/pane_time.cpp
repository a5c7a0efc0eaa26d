/*
 * Timestamps pane lines in milliseconds and writes them as twelve characters. PaneTimeNow reads a
 * virtual clock's microseconds, else the system clock. FormatPaneTime splits a value into seconds
 * and a non-negative millisecond part, finds the second of day, and writes the digits in place.
 */
#include "dialog/pane_time.h"

#include <chrono>
#include <ctime>

#include "base/clock.h"

namespace qb {
namespace {

constexpr int64_t kDayMs = int64_t{24} * 3600 * 1000;

// Writes n as two ASCII digits; n must lie in 0..99.
void PutTwoDigits(char* p, int n) {
  p[0] = static_cast<char>('0' + n / 10);
  p[1] = static_cast<char>('0' + n % 10);
}

// Seconds into the day of nSeconds since the epoch, local time. A stream stamps many lines in
// the same second: the conversion runs once a second, not once a line.
int LocalSecondOfDay(int64_t nSeconds) {
  // INT64_MIN means nothing is cached yet, so each thread's first call converts; thread_local
  // gives every thread its own cache.
  thread_local int64_t t_nLastSeconds = INT64_MIN;
  thread_local int t_nLastSecondOfDay = 0;
  if (nSeconds != t_nLastSeconds) {
    const auto t = static_cast<time_t>(nSeconds);
    struct tm local {};
    localtime_r(&t, &local);
    t_nLastSeconds = nSeconds;
    t_nLastSecondOfDay = local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
  }
  return t_nLastSecondOfDay;
}

}  // namespace

int64_t PaneTimeNow() {
  IClock& clock = GetClock();
  if (clock.IsVirtual()) return static_cast<int64_t>(clock.GetMicroseconds() / 1000);
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

void FormatPaneTime(int64_t nTimeMs, char (&szTime)[kPaneTimeChars]) {
  int64_t nSeconds = nTimeMs / 1000;
  int nMs = static_cast<int>(nTimeMs % 1000);
  // % truncates toward zero, so a negative time leaves a negative remainder; borrowing a second
  // keeps nMs in 0..999 (-1 ms becomes second -1, 999 ms).
  if (nMs < 0) {
    nMs += 1000;
    --nSeconds;
  }
  int nOfDay = 0;
  if (GetClock().IsVirtual()) {
    // Virtual times count from zero, so the day wraps by modulo folded positive: -1 ms gives
    // 86399, shown as 23:59:59.999.
    nOfDay = static_cast<int>(((nTimeMs % kDayMs + kDayMs) % kDayMs) / 1000);
  } else {
    nOfDay = LocalSecondOfDay(nSeconds);
  }
  PutTwoDigits(szTime, nOfDay / 3600);
  szTime[2] = ':';
  PutTwoDigits(szTime + 3, nOfDay / 60 % 60);
  szTime[5] = ':';
  PutTwoDigits(szTime + 6, nOfDay % 60);
  szTime[8] = '.';
  szTime[9] = static_cast<char>('0' + nMs / 100);
  PutTwoDigits(szTime + 10, nMs % 100);
}

std::string FormatPaneTime(int64_t nTimeMs) {
  char szTime[kPaneTimeChars];
  FormatPaneTime(nTimeMs, szTime);
  return std::string(szTime, kPaneTimeChars);
}

}  // namespace qb

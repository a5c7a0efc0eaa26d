// An action run at most once per interval on the UI thread: at once when its last run is that
// long ago, else once from a timer when the interval is up, however often it was asked for.
#pragma once

#include <wx/stopwatch.h>
#include <wx/timer.h>

#include <functional>

namespace qb {

class CRateLimitedCall {
 public:
  CRateLimitedCall(long nIntervalMs, std::function<void()> fnRun);
  ~CRateLimitedCall();
  CRateLimitedCall(const CRateLimitedCall&) = delete;
  CRateLimitedCall& operator=(const CRateLimitedCall&) = delete;

  void Request();

 private:
  void Run();

  long m_nIntervalMs;
  std::function<void()> m_fnRun;
  wxStopWatch m_clock;
  long m_nLastRunMs;
  wxTimer m_timer;
};

}  // namespace qb

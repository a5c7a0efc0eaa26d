// An action run at most once per interval on the UI thread: at once when its last run is that
// long ago, else once from a timer when the interval is up, however often it was asked for.
// With slack, the timer waits that much longer, so that a request made during the next frame's
// work runs it then, painted with that frame, and the timer only ends a stream's last frame.
#pragma once

#include <wx/stopwatch.h>
#include <wx/timer.h>

#include <functional>

namespace qb {

class CRateLimitedCall {
 public:
  CRateLimitedCall(long nIntervalMs, std::function<void()> fnRun, long nSlackMs = 0);
  ~CRateLimitedCall();
  CRateLimitedCall(const CRateLimitedCall&) = delete;
  CRateLimitedCall& operator=(const CRateLimitedCall&) = delete;

  void Request();

 private:
  void Run();

  long m_nIntervalMs;
  long m_nSlackMs;
  std::function<void()> m_fnRun;
  wxStopWatch m_clock;
  long m_nLastRunMs;
  wxTimer m_timer;
};

}  // namespace qb

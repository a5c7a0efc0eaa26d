/*
 * Runs the action at once or from a one-shot timer, measuring intervals with a stopwatch started
 * at construction.
 */
#include "hosts/wx/rate_limited_call.h"

#include <utility>

namespace qb {

CRateLimitedCall::CRateLimitedCall(long nIntervalMs, std::function<void()> fnRun, long nSlackMs)
    : m_nIntervalMs(nIntervalMs),
      m_nSlackMs(nSlackMs),
      m_fnRun(std::move(fnRun)),
      m_nLastRunMs(-nIntervalMs) {
  // The first Request runs at once, because m_nLastRunMs starts one interval before the
  // stopwatch's zero.
  m_timer.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Run(); });
}

CRateLimitedCall::~CRateLimitedCall() {
  m_timer.Stop();
}

void CRateLimitedCall::Request() {
  const long nSinceMs = m_clock.Time() - m_nLastRunMs;
  if (nSinceMs >= m_nIntervalMs) {
    m_timer.Stop();
    Run();
  } else if (!m_timer.IsRunning()) {
    // With an interval of 250, slack of 50 and the last run 100 ms ago, the timer fires in 200 ms;
    // requests made meanwhile change nothing.
    m_timer.StartOnce(static_cast<int>(m_nIntervalMs - nSinceMs + m_nSlackMs));
  }
}

void CRateLimitedCall::Run() {
  m_nLastRunMs = m_clock.Time();
  m_fnRun();
}

}  // namespace qb

#include "dialog/blocking_step.h"

#include <chrono>
#include <system_error>
#include <utility>

#include "base/clock.h"

namespace qb {
namespace {

// How often the UI thread is let answer while the step runs.
constexpr auto kAnswerInterval = std::chrono::milliseconds(10);

}  // namespace

CBlockingStep::CBlockingStep(std::function<void()> step) {
  try {
    m_worker = std::thread([this, step = std::move(step)] {
      SetThreadStandsInForUi(true);
      step();
      std::lock_guard lock(m_mutex);
      m_bDone = true;
      m_cvDone.notify_all();
    });
  } catch (const std::system_error&) {
    // No thread to spare: IsStarted says so.
  }
}

CBlockingStep::~CBlockingStep() {
  if (m_worker.joinable()) m_worker.join();
}

void CBlockingStep::Wait(const std::function<bool()>& answer, const std::function<void()>& abort,
                         const std::function<void()>& waiting) {
  if (!m_worker.joinable()) return;
  bool bAborted = false;
  for (bool bStepDone = false; !bStepDone;) {
    {
      std::unique_lock lock(m_mutex);
      // Real time: the step's own sleeps move a virtual clock, the UI thread's do not.
      bStepDone = m_cvDone.wait_for(lock, kAnswerInterval, [&] { return m_bDone; });
    }
    if (bAborted) continue;
    if (!bStepDone && waiting) waiting();
    if (!answer()) {
      bAborted = true;
      if (!bStepDone) abort();
    }
  }
  m_worker.join();
}

}  // namespace qb

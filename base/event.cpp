/*
 * Auto-reset event over a mutex, a condition variable and a flag: each successful wait clears the
 * flag, so several Sets before a wait wake only one waiter.
 */
#include "base/event.h"

#include <chrono>

namespace qb {

void CEvent::Set() {
  {
    std::lock_guard lock(m_mutex);
    m_bSet = true;
  }
  // A Set with no waiter is kept in the flag for the next wait or TryWait.
  m_cv.notify_one();
}

void CEvent::Reset() {
  std::lock_guard lock(m_mutex);
  m_bSet = false;
}

void CEvent::Wait() {
  std::unique_lock lock(m_mutex);
  m_cv.wait(lock, [this] { return m_bSet; });
  m_bSet = false;
}

bool CEvent::WaitFor(uint32_t nTimeoutMs) {
  std::unique_lock lock(m_mutex);
  if (!m_cv.wait_for(lock, std::chrono::milliseconds(nTimeoutMs), [this] { return m_bSet; })) {
    return false;
  }
  m_bSet = false;
  return true;
}

bool CEvent::TryWait() {
  std::lock_guard lock(m_mutex);
  bool b = m_bSet;
  m_bSet = false;
  return b;
}

}  // namespace qb

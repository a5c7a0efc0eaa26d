/*
 * Supplies the process-wide clock: a real clock that counts from its own construction on the
 * steady clock, and a virtual clock whose time moves only when sleeps or Advance add to it.
 * GetClock reads an atomic pointer installed by SetClock and falls back to the static real clock
 * when none is set. A per-thread flag records whether the thread stands in for the UI thread.
 */
#include "base/clock.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace qb {
namespace {

int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

CRealClock g_realClock;
std::atomic<IClock*> g_pClock{nullptr};

}  // namespace

CRealClock::CRealClock() : m_nStartNs(NowNs()) {}

uint32_t CRealClock::GetTickCount() {
  // The cast to 32 bits wraps the count after 2^32 milliseconds.
  return static_cast<uint32_t>((NowNs() - m_nStartNs) / 1000000);
}

uint64_t CRealClock::GetMicroseconds() {
  return static_cast<uint64_t>((NowNs() - m_nStartNs) / 1000);
}

void CRealClock::Sleep(uint32_t nMilliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(nMilliseconds));
}

void CRealClock::SleepMicroseconds(uint64_t nMicroseconds) {
  std::this_thread::sleep_for(std::chrono::microseconds(nMicroseconds));
}

uint32_t CVirtualClock::GetTickCount() {
  return static_cast<uint32_t>(GetMicroseconds() / 1000);
}

uint64_t CVirtualClock::GetMicroseconds() {
  std::lock_guard lock(m_mutex);
  return m_nNowUs;
}

void CVirtualClock::Sleep(uint32_t nMilliseconds) {
  // Widened before multiplying: 4294967295 ms times 1000 would overflow 32 bits.
  Advance(uint64_t{nMilliseconds} * 1000);
}

void CVirtualClock::SleepMicroseconds(uint64_t nMicroseconds) {
  Advance(nMicroseconds);
}

void CVirtualClock::Advance(uint64_t nMicroseconds) {
  std::lock_guard lock(m_mutex);
  m_nNowUs += nMicroseconds;
}

IClock& GetClock() {
  IClock* p = g_pClock.load(std::memory_order_acquire);
  return p != nullptr ? *p : g_realClock;
}

IClock* SetClock(IClock* pClock) {
  return g_pClock.exchange(pClock, std::memory_order_acq_rel);
}

namespace {
thread_local bool t_bStandsInForUi = false;
}  // namespace

void SetThreadStandsInForUi(bool bStandsIn) {
  t_bStandsInForUi = bStandsIn;
}

bool ThreadStandsInForUi() {
  return t_bStandsInForUi;
}

}  // namespace qb

#include "hosts/script/settling_clock.h"

#include "device/device_api.h"

namespace qb {
namespace {

// Real time a settle waits at most for the monitor.
constexpr uint32_t kSettleMs = 2000;

}  // namespace

void CSettlingClock::Sleep(uint32_t nMilliseconds) {
  m_clock.Sleep(nMilliseconds);
  Settle();
}

void CSettlingClock::SleepMicroseconds(uint64_t nMicroseconds) {
  m_clock.SleepMicroseconds(nMicroseconds);
  Settle();
}

void CSettlingClock::Settle() {
  // Only the UI thread (or a step it waits for) waits: another thread that sleeps may be the
  // very one that takes the events.
  if (std::this_thread::get_id() == m_uiThread || ThreadStandsInForUi()) {
    SettleLineEventsForScriptedRun(kSettleMs);
  }
}

}  // namespace qb

// The virtual clock of scripted runs. Time moves only when someone sleeps; after each sleep
// of the UI thread (or of a blocking step it waits for) the line-event monitor first takes the
// events that the passing time caused (bytes arriving, errors on the wire), so that a long
// command's events split into the same completions, and print the same lines, on every run.
#pragma once

#include <thread>

#include "base/clock.h"

namespace qb {

class CSettlingClock final : public IClock {
 public:
  // The constructing thread is the one whose sleeps settle (the UI thread).
  CSettlingClock() : m_uiThread(std::this_thread::get_id()) {}

  uint32_t GetTickCount() override { return m_clock.GetTickCount(); }
  uint64_t GetMicroseconds() override { return m_clock.GetMicroseconds(); }
  void Sleep(uint32_t nMilliseconds) override;
  void SleepMicroseconds(uint64_t nMicroseconds) override;
  bool IsVirtual() const override { return true; }

 private:
  void Settle();

  CVirtualClock m_clock;
  std::thread::id m_uiThread;
};

}  // namespace qb

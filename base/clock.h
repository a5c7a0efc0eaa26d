// The millisecond clock behind tick counts, sleeps and timed waits. The real clock follows
// the steady system clock; the virtual clock moves only when someone sleeps on it, so tests
// and scripted runs cost no real time for the programs' fixed pauses.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace qb {

class IClock {
 public:
  virtual ~IClock() = default;
  // Milliseconds since an arbitrary start; wraps at 2^32 like a tick count.
  virtual uint32_t GetTickCount() = 0;
  // Microseconds since the same start, for sub-millisecond timing of the emulated wire.
  virtual uint64_t GetMicroseconds() = 0;
  virtual void Sleep(uint32_t nMilliseconds) = 0;
  virtual void SleepMicroseconds(uint64_t nMicroseconds) = 0;
  virtual bool IsVirtual() const = 0;
};

class CRealClock final : public IClock {
 public:
  CRealClock();
  uint32_t GetTickCount() override;
  uint64_t GetMicroseconds() override;
  void Sleep(uint32_t nMilliseconds) override;
  void SleepMicroseconds(uint64_t nMicroseconds) override;
  bool IsVirtual() const override { return false; }

 private:
  int64_t m_nStartNs;
};

// Time passes only by Sleep (from any thread) and Advance.
class CVirtualClock final : public IClock {
 public:
  explicit CVirtualClock(uint64_t nStartMicroseconds = 0) : m_nNowUs(nStartMicroseconds) {}
  uint32_t GetTickCount() override;
  uint64_t GetMicroseconds() override;
  void Sleep(uint32_t nMilliseconds) override;
  void SleepMicroseconds(uint64_t nMicroseconds) override;
  bool IsVirtual() const override { return true; }
  void Advance(uint64_t nMicroseconds);

 private:
  std::mutex m_mutex;
  uint64_t m_nNowUs;
};

// The clock the programs use; the real clock unless a host or a test installs another.
IClock& GetClock();
// Installs pClock (not owned; null restores the real clock). Returns the previous one.
IClock* SetClock(IClock* pClock);

// A thread that runs a step for the UI thread while the UI thread waits for it (a blocking
// step of a long command) stands in for the UI thread: the clock of scripted runs treats its
// sleeps as the UI thread's.
void SetThreadStandsInForUi(bool bStandsIn);
bool ThreadStandsInForUi();

// Shorthands for the programs' own pauses.
inline uint32_t GetTickCount() {
  return GetClock().GetTickCount();
}
inline void Sleep(uint32_t nMilliseconds) {
  GetClock().Sleep(nMilliseconds);
}

}  // namespace qb

// An automatically resetting event: Set wakes one waiter (or the next one to wait), which
// clears it. Waits are in real time; they stand for the platform's kernel events.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace qb {

class CEvent {
 public:
  void Set();
  void Reset();
  // Blocks until the event is set; clears it.
  void Wait();
  // Returns false when nTimeoutMs real milliseconds pass first.
  bool WaitFor(uint32_t nTimeoutMs);
  // Takes the event if it is set; never blocks.
  bool TryWait();

 private:
  std::mutex m_mutex;
  std::condition_variable m_cv;
  bool m_bSet = false;
};

}  // namespace qb

// Runs one blocking system call after another on a thread of its own, and can end that
// thread while the call blocks. Some waits (TIOCMIWAIT) can be left only by a signal: Stop
// sends the thread a signal whose handler does nothing and which is installed without
// SA_RESTART, so the call returns EINTR and the loop sees the stop request.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace qb {

class CInterruptibleLoop {
 public:
  CInterruptibleLoop() = default;
  CInterruptibleLoop(const CInterruptibleLoop&) = delete;
  CInterruptibleLoop& operator=(const CInterruptibleLoop&) = delete;
  ~CInterruptibleLoop() { Stop(); }

  // Calls step until it returns false or Stop is called; step must return (true) when its
  // call was interrupted. Returns false when the thread cannot be started or the wake-up
  // signal is already taken by someone else in the process.
  bool Start(std::function<bool()> step);
  // Returns when the thread has ended. Safe to call more than once, or without Start.
  void Stop();
  bool IsRunning();

 private:
  void Run(std::function<bool()> step);

  std::mutex m_mutex;
  std::condition_variable m_cvEnded;
  std::atomic<bool> m_bStop{false};
  bool m_bEnded = true;
  std::thread m_thread;
};

}  // namespace qb

// A step of a long command that may block for long (a port write the far end does not take),
// run on a thread of its own while the thread that started it, the UI thread, keeps answering.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace qb {

class CBlockingStep {
 public:
  // Starts step on a thread of its own, which stands in for the UI thread (base/clock.h).
  explicit CBlockingStep(std::function<void()> step);
  ~CBlockingStep();  // waits for the step to return
  CBlockingStep(const CBlockingStep&) = delete;
  CBlockingStep& operator=(const CBlockingStep&) = delete;

  // False when no thread could be had: the step has not run and is the caller's to run.
  bool IsStarted() const { return m_worker.joinable(); }

  // Returns once the step has returned. Until then, every few milliseconds of real time,
  // waiting (when given) and then answer run on this thread; answer runs once more after the
  // step has returned. Once answer returns false neither runs again, and abort runs at once
  // unless the step has already returned: it must make the step return soon.
  void Wait(const std::function<bool()>& answer, const std::function<void()>& abort,
            const std::function<void()>& waiting);

 private:
  std::mutex m_mutex;
  std::condition_variable m_cvDone;
  bool m_bDone = false;
  std::thread m_worker;
};

}  // namespace qb

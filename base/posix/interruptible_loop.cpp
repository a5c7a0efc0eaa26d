#include "base/posix/interruptible_loop.h"

#include <pthread.h>
#include <signal.h>

#include <chrono>

namespace qb {
namespace {

// A real-time signal nothing else in the process uses.
int WakeSignal() {
  return SIGRTMIN + 6;
}

void IgnoreWakeSignal(int) {}

// Installs the do-nothing handler once; false when the signal already has another owner.
bool WakeSignalReady() {
  static const bool g_bReady = [] {
    struct sigaction current {};
    if (::sigaction(WakeSignal(), nullptr, &current) != 0) return false;
    if (current.sa_handler == IgnoreWakeSignal) return true;
    if ((current.sa_flags & SA_SIGINFO) != 0 || current.sa_handler != SIG_DFL) return false;
    struct sigaction action {};
    action.sa_handler = IgnoreWakeSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: the blocked call must return
    return ::sigaction(WakeSignal(), &action, nullptr) == 0;
  }();
  return g_bReady;
}

// How often Stop repeats the signal: one sent just before the thread entered its call is lost.
constexpr auto kResendInterval = std::chrono::milliseconds(2);

}  // namespace

bool CInterruptibleLoop::Start(std::function<bool()> step) {
  Stop();
  if (!WakeSignalReady()) return false;
  std::lock_guard lock(m_mutex);
  m_bStop = false;
  m_bEnded = false;
  m_thread = std::thread(&CInterruptibleLoop::Run, this, std::move(step));
  return true;
}

void CInterruptibleLoop::Run(std::function<bool()> step) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, WakeSignal());
  ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  while (!m_bStop.load() && step()) {
  }
  std::lock_guard lock(m_mutex);
  m_bEnded = true;
  m_cvEnded.notify_all();
}

void CInterruptibleLoop::Stop() {
  if (!m_thread.joinable()) return;
  m_bStop = true;
  {
    std::unique_lock lock(m_mutex);
    while (!m_bEnded) {
      ::pthread_kill(m_thread.native_handle(), WakeSignal());
      m_cvEnded.wait_for(lock, kResendInterval, [this] { return m_bEnded; });
    }
  }
  m_thread.join();
}

bool CInterruptibleLoop::IsRunning() {
  std::lock_guard lock(m_mutex);
  return !m_bEnded;
}

}  // namespace qb

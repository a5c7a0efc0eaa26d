/*
 * A thread polls the pty master and a stop eventfd, reads what the port wrote into a pending
 * queue, and writes back as much as the master will take. It counts every byte sent back and
 * notifies WaitUntilSentBack. The destructor signals the eventfd and joins the thread.
 */
#include "testing/pty_loop_back.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <deque>
#include <vector>

namespace qb {

CPtyLoopBack::CPtyLoopBack() : m_stop(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  // The thread starts only when both the pty and the eventfd opened; IsRunning reports whether it
  // did.
  if (m_pty.IsOpen() && m_stop.IsValid()) m_thread = std::thread([this] { Run(); });
}

CPtyLoopBack::~CPtyLoopBack() {
  if (m_thread.joinable()) {
    uint64_t n = 1;
    // Any nonzero count makes the eventfd readable, which ends Run.
    [[maybe_unused]] ssize_t r = ::write(m_stop.Get(), &n, sizeof n);
    m_thread.join();
  }
}

bool CPtyLoopBack::WaitUntilSentBack(size_t nCount, uint32_t nRealMs) {
  std::unique_lock lock(m_mutex);
  return m_cv.wait_for(lock, std::chrono::milliseconds(nRealMs),
                       [&] { return m_nSentBack >= nCount; });
}

void CPtyLoopBack::Run() {
  const int hMaster = m_pty.Master();  // non-blocking
  std::deque<uint8_t> pending;
  std::vector<uint8_t> buffer(65536);
  for (;;) {
    pollfd fds[2] = {{m_stop.Get(), POLLIN, 0},
                     {hMaster, static_cast<short>(POLLIN | (pending.empty() ? 0 : POLLOUT)), 0}};
    // Any poll error other than EINTR ends the thread.
    if (::poll(fds, 2, -1) < 0 && errno != EINTR) return;
    if (fds[0].revents != 0) return;
    // The master is non-blocking, so with nothing to read this returns -1 and the loop goes on.
    ssize_t r = ::read(hMaster, buffer.data(), buffer.size());
    if (r > 0) pending.insert(pending.end(), buffer.begin(), buffer.begin() + r);
    if (r <= 0 && (fds[1].revents & POLLHUP) != 0) {
      // No one has the slave open: wait for the stop request a little instead of spinning.
      pollfd stop{m_stop.Get(), POLLIN, 0};
      ::poll(&stop, 1, 5);
      continue;
    }
    if (pending.empty()) continue;
    const size_t nChunk = std::min(pending.size(), buffer.size());
    std::copy_n(pending.begin(), nChunk, buffer.begin());
    ssize_t w = ::write(hMaster, buffer.data(), nChunk);
    if (w > 0) {
      // A short write leaves the rest in pending for a later pass.
      pending.erase(pending.begin(), pending.begin() + w);
      std::lock_guard lock(m_mutex);
      m_nSentBack += static_cast<size_t>(w);
      m_cv.notify_all();
    }
  }
}

}  // namespace qb

/*
 * Starts a thread that polls the quit request's descriptor and a private stop pipe. On a quit it
 * runs the callback once and ends; the destructor closes the write end to wake and join it.
 */
#include "hosts/wx/quit_watcher.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "base/quit_request.h"

namespace qb {

CQuitWatcher::CQuitWatcher(std::function<void()> fnOnQuit) {
  const int hQuit = QuitFd();
  int fds[2];
  if (hQuit < 0 || ::pipe2(fds, O_CLOEXEC) != 0) return;  // no handlers: nothing to hear
  m_hStopRead = fds[0];
  m_hStopWrite = fds[1];
  m_thread = std::thread([hQuit, hStop = m_hStopRead, fnOnQuit = std::move(fnOnQuit)] {
    for (;;) {
      // Checked before every poll, so the thread waits again only while no quit is recorded; an
      // EINTR also comes back here.
      if (QuitSignal() != 0) {
        fnOnQuit();
        return;
      }
      pollfd waits[2] = {{hQuit, POLLIN, 0}, {hStop, POLLIN, 0}};
      if (::poll(waits, 2, -1) < 0 && errno != EINTR) return;
      if ((waits[1].revents & (POLLIN | POLLHUP)) != 0) return;
    }
  });
}

CQuitWatcher::~CQuitWatcher() {
  if (m_thread.joinable()) {
    ::close(m_hStopWrite);  // the read end sees the hang-up
    m_thread.join();
  } else if (m_hStopWrite >= 0) {
    ::close(m_hStopWrite);
  }
  if (m_hStopRead >= 0) ::close(m_hStopRead);
}

}  // namespace qb

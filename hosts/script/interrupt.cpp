/*
 * Makes a noted quit signal read as end of input: underflow polls the script's descriptor and the
 * quit descriptor together, so a signal ends a wait for the next line.
 */
#include "hosts/script/interrupt.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "base/quit_request.h"

namespace qb {

bool InstallInterruptHandlers() {
  return InstallQuitSignalHandlers();
}

int InterruptSignal() {
  return QuitSignal();
}

CInterruptibleInput::int_type CInterruptibleInput::underflow() {
  if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
  for (;;) {
    if (QuitSignal() != 0) return traits_type::eof();
    const int hQuit = QuitFd();
    pollfd fds[2] = {{m_hFd, POLLIN, 0}, {hQuit, POLLIN, 0}};
    const int r = ::poll(fds, hQuit >= 0 ? 2 : 1, -1);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return traits_type::eof();
    // Checked again after poll, since the quit descriptor waking it means a signal, not data.
    if (QuitSignal() != 0) return traits_type::eof();
    const ssize_t n = ::read(m_hFd, m_buffer, sizeof m_buffer);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return traits_type::eof();
    setg(m_buffer, m_buffer, m_buffer + n);
    return traits_type::to_int_type(*gptr());
  }
}

}  // namespace qb

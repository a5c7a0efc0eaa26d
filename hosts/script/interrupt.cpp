#include "hosts/script/interrupt.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace qb {
namespace {

volatile sig_atomic_t g_nSignal = 0;
int g_hInterruptRead = -1;
int g_hInterruptWrite = -1;

void OnInterrupt(int nSignal) {
  const int nSavedErrno = errno;
  if (g_nSignal == 0) g_nSignal = nSignal;
  const char c = 1;
  [[maybe_unused]] ssize_t n = ::write(g_hInterruptWrite, &c, 1);
  errno = nSavedErrno;
}

}  // namespace

bool InstallInterruptHandlers() {
  if (g_hInterruptRead < 0) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return false;
    g_hInterruptRead = fds[0];
    g_hInterruptWrite = fds[1];
  }
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;  // blocking calls go on; the pipe tells the waits
  return ::sigaction(SIGINT, &action, nullptr) == 0 && ::sigaction(SIGTERM, &action, nullptr) == 0;
}

int InterruptSignal() {
  return g_nSignal;
}

int InterruptFd() {
  return g_hInterruptRead;
}

CInterruptibleInput::int_type CInterruptibleInput::underflow() {
  if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
  for (;;) {
    if (g_nSignal != 0) return traits_type::eof();
    pollfd fds[2] = {{m_hFd, POLLIN, 0}, {g_hInterruptRead, POLLIN, 0}};
    const int r = ::poll(fds, g_hInterruptRead >= 0 ? 2 : 1, -1);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return traits_type::eof();
    if (g_nSignal != 0) return traits_type::eof();
    const ssize_t n = ::read(m_hFd, m_buffer, sizeof m_buffer);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return traits_type::eof();
    setg(m_buffer, m_buffer, m_buffer + n);
    return traits_type::to_int_type(*gptr());
  }
}

}  // namespace qb

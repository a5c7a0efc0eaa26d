/*
 * Notes the first quit signal in an atomic and wakes waiters through a non-blocking pipe whose
 * read end QuitFd returns. InstallQuitSignalHandlers makes the pipe once and sends SIGINT, SIGTERM
 * and SIGHUP to RequestQuit. ClearQuitRequest resets the note and empties the pipe.
 */
#include "base/quit_request.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace qb {
namespace {

std::atomic<int> g_nQuitSignal{0};
static_assert(std::atomic<int>::is_always_lock_free, "read and written by a signal handler");
std::atomic<int> g_hQuitRead{-1};
std::atomic<int> g_hQuitWrite{-1};

void OnQuitSignal(int nSignal) {
  RequestQuit(nSignal);
}

}  // namespace

bool InstallQuitSignalHandlers() {
  if (g_hQuitRead.load() < 0) {
    int fds[2];
    // The pipe is non-blocking, so the handler's write never blocks on a full pipe, and the
    // draining read loop stops once the pipe is empty.
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return false;
    g_hQuitWrite.store(fds[1]);
    g_hQuitRead.store(fds[0]);
  }
  struct sigaction action {};
  action.sa_handler = OnQuitSignal;
  sigemptyset(&action.sa_mask);
  // Blocking calls go on; the note and the pipe tell the steps and the waits.
  action.sa_flags = SA_RESTART;
  bool bOk = true;
  for (int nSignal : {SIGINT, SIGTERM, SIGHUP}) {
    // sigaction comes first in the expression, so every signal is still tried after one of them
    // fails.
    bOk = ::sigaction(nSignal, &action, nullptr) == 0 && bOk;
  }
  return bOk;
}

void RequestQuit(int nSignal) {
  // write may change errno, and the code the signal interrupted may be about to read it.
  const int nSavedErrno = errno;
  int nNone = 0;
  g_nQuitSignal.compare_exchange_strong(nNone, nSignal);
  if (const int hWrite = g_hQuitWrite.load(); hWrite >= 0) {
    const char c = 1;
    [[maybe_unused]] ssize_t n = ::write(hWrite, &c, 1);
  }
  errno = nSavedErrno;
}

int QuitSignal() {
  return g_nQuitSignal.load();
}

int QuitFd() {
  return g_hQuitRead.load();
}

const char* QuitSignalName(int nSignal) {
  switch (nSignal) {
    case SIGINT:
      return "SIGINT";
    case SIGTERM:
      return "SIGTERM";
    case SIGHUP:
      return "SIGHUP";
    default:
      return "a signal";
  }
}

void ClearQuitRequest() {
  g_nQuitSignal.store(0);
  if (const int hRead = g_hQuitRead.load(); hRead >= 0) {
    char buffer[64];
    while (::read(hRead, buffer, sizeof buffer) > 0) {
    }
  }
}

}  // namespace qb

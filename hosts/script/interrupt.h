// Ctrl-C on a production line, or a request to terminate: the signal only notes itself and
// pokes a pipe. The running command then ends the way closing its window would (its close
// handling runs and the port is released; an EEPROM request in progress completes, so no
// image is cut in half), the script stops, and the process exits with 128 + the signal number.
#pragma once

#include <streambuf>

namespace qb {

// Installs the handlers for SIGINT and SIGTERM; false when that cannot be done.
bool InstallInterruptHandlers();
// The signal that arrived, or 0.
int InterruptSignal();
// Readable once a signal has arrived; -1 before InstallInterruptHandlers.
int InterruptFd();

// Reads a descriptor (a script on standard input) and reads as ended once a signal arrives,
// so that a script waiting for its next line is interrupted as well.
class CInterruptibleInput final : public std::streambuf {
 public:
  explicit CInterruptibleInput(int hFd) : m_hFd(hFd) {}

 protected:
  int_type underflow() override;

 private:
  int m_hFd;
  char m_buffer[4096];
};

}  // namespace qb

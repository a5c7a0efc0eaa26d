// Ctrl-C on a production line, a request to terminate, or the terminal hanging up: the
// signal only notes itself (base/quit_request.h). The running command then ends the way
// closing its window would (its close handling runs and the port is released; an EEPROM
// request in progress completes, so no image is cut in half), the script stops, the output is
// flushed, and the process exits with 128 + the signal number.
#pragma once

#include <streambuf>

namespace qb {

// Installs the handlers for SIGINT, SIGTERM and SIGHUP; false when that cannot be done.
bool InstallInterruptHandlers();
// The signal that arrived, or 0.
int InterruptSignal();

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

// Pseudo-terminals and outside programs for the tty backend's tests: a pty pair whose slave
// the port opens while the test plays the far end on the master, and child processes that
// are ended and reaped whatever way a test leaves.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/posix/unique_fd.h"
#include "testing/serial_port_suite.h"

namespace qb {

class CPtyPair {
 public:
  CPtyPair();
  bool IsOpen() const { return m_master.IsValid() && !m_strSlavePath.empty(); }
  const std::string& SlavePath() const { return m_strSlavePath; }
  int Master() const { return m_master.Get(); }
  void CloseMaster() { m_master.Reset(); }

 private:
  CUniqueFd m_master;
  std::string m_strSlavePath;
};

// COM7 served by the tty backend on a tty path while the holder lives; the device map goes
// back to its defaults after.
class CTtyAsCom7 {
 public:
  static constexpr int kConsoleListItem = 6;  // the item of "COM7" in the console's port list
  explicit CTtyAsCom7(const std::string& strTtyPath);
  ~CTtyAsCom7();
  CTtyAsCom7(const CTtyAsCom7&) = delete;
  CTtyAsCom7& operator=(const CTtyAsCom7&) = delete;
};

// Writes all of bytes to hFd (non-blocking), waiting up to nRealMs; returns the count written.
size_t WriteAll(int hFd, const std::vector<uint8_t>& bytes, uint32_t nRealMs);
// Reads until nCount bytes came from hFd (non-blocking) or nRealMs passed.
std::vector<uint8_t> ReadFor(int hFd, size_t nCount, uint32_t nRealMs);

class CPtyFarEnd final : public ISerialFarEnd {
 public:
  explicit CPtyFarEnd(int hMaster) : m_hMaster(hMaster) {}
  void Send(const std::vector<uint8_t>& bytes) override;
  std::vector<uint8_t> Receive(size_t nCount, uint32_t nRealMs) override;

 private:
  int m_hMaster;
};

// A program started without a shell; ended with SIGTERM and reaped when the holder goes.
class CChildProcess {
 public:
  CChildProcess() = default;
  CChildProcess(const CChildProcess&) = delete;
  CChildProcess& operator=(const CChildProcess&) = delete;
  ~CChildProcess();
  // With bCaptureOutput the program's standard output can be read (non-blocking) from
  // OutputFd().
  bool Start(const std::vector<std::string>& args, bool bCaptureOutput);
  int OutputFd() const { return m_output.Get(); }
  // Waits for the end (up to nRealMs) and returns the exit status, or -1.
  int Wait(uint32_t nRealMs);

 private:
  pid_t m_pid = -1;
  CUniqueFd m_output;
};

// The full path of a program on PATH, or empty.
std::string FindProgram(const std::string& strName);

// Waits up to nRealMs for a path to exist (a link an outside program makes).
bool WaitForPath(const std::string& strPath, uint32_t nRealMs);

}  // namespace qb

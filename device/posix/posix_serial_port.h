// A serial port on a Linux tty (a USB-serial adapter, a UART, a pseudo-terminal), opened for
// the programs through the device map. The tty is held exclusively (or shared) by an advisory
// lock, which every process honours, root included; exclusive opens also set TIOCEXCL so that
// programs that do not lock are kept out too.
//
// Line events come from the kernel's modem-line state and counters (line_events.h): CTS, DSR,
// DCD and RI changes, breaks and receive errors. A wait is woken at once by a line change
// where the driver can wait for one (TIOCMIWAIT) and looks at the counters every 25 ms for
// the rest; a tty without modem lines (a pseudo-terminal) has no events, and its wait only
// sleeps until it is closed or hung up. Arrival of characters, of the event character and an
// empty transmitter are not watched for: termios offers no notice of them short of reading.
//
// Reads return what has arrived, up to the count, without waiting for more; only input the
// far end held back while the tty's buffers were full is given a moment to follow. The read
// time-outs are only kept. Write
// time-outs run in real time, as the tty drains in real time.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "base/posix/interruptible_loop.h"
#include "base/posix/unique_fd.h"
#include "device/device.h"
#include "device/device_api.h"
#include "device/posix/line_events.h"

namespace qb {

class CPosixSerialPort final : public ISerialPort {
 public:
  // Null when strPath is missing, is not a tty, or is held by someone else.
  static std::shared_ptr<CPosixSerialPort> Open(const std::string& strPath, ShareMode mode);
  ~CPosixSerialPort() override;

  bool GetState(CommState* pState) override;
  bool SetState(const CommState& state) override;
  bool GetTimeouts(CommTimeouts* pTimeouts) override;
  bool SetTimeouts(const CommTimeouts& timeouts) override;
  bool EscapeFunction(uint32_t nCode) override;
  bool SetEventMask(uint32_t nMask) override;
  bool WaitEvent(uint32_t* pMask) override;
  // TIOCMGET: fails on a tty without modem lines (a pseudo-terminal).
  bool GetModemStatus(uint32_t* pStatus) override;
  // The error counters' growth since the last take (or the open); fails without counters.
  bool TakeLineErrors(uint32_t* pErrors) override;
  uint32_t Write(const uint8_t* pData, uint32_t nCount) override;
  bool GetWriteProgress(WriteProgress* pProgress) override;
  uint32_t Read(uint8_t* pBuffer, uint32_t nCount) override;
  void Close() override;
  // Waits up to nRealMs until every event already signalled has been taken by a waiter and
  // the waiter is back waiting (or nobody waits); its backend's scripted-run settling.
  bool SettleEventsForScriptedRun(uint32_t nRealMs);

 private:
  CPosixSerialPort(CUniqueFd tty, CUniqueFd stop, CUniqueFd wake, bool bExclusive,
                   const CommState& initial);
  class CUse;

  bool Enter();
  void Leave();
  void Wake();
  bool WaitForWake(int nTimeoutMs);
  bool WaitWritable(int nTimeoutMs);
  bool HasHungUp();
  bool WaitReadable(int nTimeoutMs);
  bool IsClosed();
  void StartModemWaitLocked();
  void ApplyLineControls(const CommState& before, const CommState& after);

  CUniqueFd m_tty;
  CUniqueFd m_stop;  // eventfd, signalled once by Close
  CUniqueFd m_wake;  // eventfd, pokes the event waiter to look again
  const bool m_bExclusive;

  std::mutex m_mutex;
  std::condition_variable m_cv;
  bool m_bClosed = false;
  int m_nUsers = 0;   // calls that are using the descriptors; Close waits for them
  CommState m_state;  // the last record accepted
  CommTimeouts m_timeouts;
  CLineEventTracker m_tracker;
  LineSnapshot m_errorsTaken;  // the counters when the line errors were last taken
  bool m_bWatchLines = false;  // the tty reports modem lines or counters
  bool m_bHasCounters = false;
  uint64_t m_nMaskChanges = 0;
  int m_nWaiters = 0;
  bool m_bEverWaited = false;
  bool m_bHungUp = false;  // an event wait saw the far end go
  bool m_bModemWaitTried = false;
  // The write in progress, if any; its deadline on the steady clock.
  bool m_bWriting = false;
  WriteProgress m_write;
  std::chrono::steady_clock::time_point m_writeDeadline;
  CInterruptibleLoop m_modemWait;
};

}  // namespace qb

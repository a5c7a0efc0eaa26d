// An in-memory serial port for tests: records what the program did, lets the test deliver
// bytes and line events, and refuses settings on request.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "device/device.h"

namespace qb {

class CFakeSerialPort final : public ISerialPort {
 public:
  bool GetState(CommState* pState) override;
  bool SetState(const CommState& state) override;
  bool GetTimeouts(CommTimeouts* pTimeouts) override;
  bool SetTimeouts(const CommTimeouts& timeouts) override;
  bool EscapeFunction(uint32_t nCode) override;
  bool SetEventMask(uint32_t nMask) override;
  bool WaitEvent(uint32_t* pMask) override;
  bool GetModemStatus(uint32_t* pStatus) override;
  bool TakeLineErrors(uint32_t* pErrors) override;
  uint32_t Write(const uint8_t* pData, uint32_t nCount) override;
  // The time left follows the write time-outs on the platform clock.
  bool GetWriteProgress(WriteProgress* pProgress) override;
  uint32_t Read(uint8_t* pBuffer, uint32_t nCount) override;
  void Close() override;
  // Waits up to nRealMs until every event already signalled has been taken by a waiter and
  // the waiter is back waiting (or nobody waits); its backend's scripted-run settling.
  bool SettleEventsForScriptedRun(uint32_t nRealMs);

  // Test side.
  void Receive(const std::vector<uint8_t>& bytes);
  void SignalEvents(uint32_t nMask);  // masked by the event mask, as a port would
  std::vector<uint8_t> Written();
  CommState State();
  CommState LastAskedState();  // the last record SetState was given, taken or refused
  // Makes the port report s, even a record SetState would refuse.
  void SetReportedState(const CommState& s);
  CommTimeouts Timeouts();
  uint32_t EventMask();
  bool Dtr();
  bool Rts();
  bool IsClosed();
  void SetRefuseState(bool b);     // SetState fails
  void SetFailGetState(bool b);    // GetState fails
  void SetWriteLimit(uint32_t n);  // Write takes at most n bytes
  void SetLoopBack(bool b);        // written bytes come back as received bytes
  // While stalled, Write takes what the write limit lets it and then waits until the stall
  // is lifted (it returns that count) or the port is closed.
  void SetWriteStall(bool b);
  // The input lines (kModemCtsOn ... kModemRlsdOn) GetModemStatus reports with DTR and RTS.
  void SetModemInputs(uint32_t nInputs);
  void AddLineErrors(uint32_t nErrors);  // kLineError... bits, until TakeLineErrors
  void SetHasModemLines(bool b);         // false: both queries fail, as on a pseudo-terminal

 private:
  std::mutex m_mutex;
  std::condition_variable m_cv;
  CommState m_state;
  CommState m_askedState;
  CommTimeouts m_timeouts;
  uint32_t m_nMask = 0;
  std::deque<uint32_t> m_events;
  bool m_bWaiting = false;
  bool m_bHasWaiter = false;
  bool m_bClosed = false;
  bool m_bDtr = false;
  bool m_bRts = false;
  bool m_bRefuseState = false;
  bool m_bFailGetState = false;
  bool m_bLoopBack = false;
  bool m_bHasModemLines = true;
  uint32_t m_nModemInputs = 0;
  uint32_t m_nLineErrors = 0;
  uint32_t m_nWriteLimit = UINT32_MAX;
  bool m_bWriteStall = false;
  bool m_bWriting = false;
  WriteProgress m_write;
  uint32_t m_nWriteStartMs = 0;
  std::deque<uint8_t> m_rx;
  std::vector<uint8_t> m_tx;
};

}  // namespace qb

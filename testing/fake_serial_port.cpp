/*
 * An in-memory serial port whose program-side calls and test-side setters share one set of fields
 * under one mutex, with one condition variable for every wait. WaitEvent blocks until SignalEvents
 * or SetEventMask queues a mask, or until Close. A Write that is stalled blocks until
 * SetWriteStall(false) or Close, and GetWriteProgress reports on it meanwhile.
 * SettleEventsForScriptedRun watches the same queue and waiter flags, so a test can tell when the
 * waiter has taken every queued event.
 */
#include "testing/fake_serial_port.h"

#include <algorithm>
#include <chrono>

#include "base/clock.h"

namespace qb {
namespace {

// The character frames a UART can make; anything else is refused and leaves the port as it was.
bool IsFrameTaken(const CommState& state) {
  // The data bits must be 5 to 8, parity and stop bits no higher than kSpaceParity and
  // kTwoStopBits, and 1.5 stop bits only go with 5 data bits: 8 bits with kOne5StopBits is
  // refused, and 5 bits with it is taken.
  if (state.ByteSize < 5 || state.ByteSize > 8) return false;
  if (state.Parity > kSpaceParity || state.StopBits > kTwoStopBits) return false;
  return state.StopBits != kOne5StopBits || state.ByteSize == 5;
}

}  // namespace

bool CFakeSerialPort::GetState(CommState* pState) {
  std::lock_guard lock(m_mutex);
  // With m_bFailGetState set, the call fails and *pState is left untouched.
  if (m_bClosed || m_bFailGetState) return false;
  *pState = m_state;
  return true;
}

bool CFakeSerialPort::SetState(const CommState& state) {
  std::lock_guard lock(m_mutex);
  // The record is kept before any refusal, so LastAskedState also shows records that were refused.
  m_askedState = state;
  // On refusal m_state stays as it was.
  if (m_bClosed || m_bRefuseState || !IsFrameTaken(state)) return false;
  m_state = state;
  return true;
}

bool CFakeSerialPort::GetTimeouts(CommTimeouts* pTimeouts) {
  std::lock_guard lock(m_mutex);
  if (m_bClosed) return false;
  *pTimeouts = m_timeouts;
  return true;
}

bool CFakeSerialPort::SetTimeouts(const CommTimeouts& timeouts) {
  std::lock_guard lock(m_mutex);
  if (m_bClosed) return false;
  m_timeouts = timeouts;
  return true;
}

bool CFakeSerialPort::EscapeFunction(uint32_t nCode) {
  std::lock_guard lock(m_mutex);
  if (m_bClosed) return false;
  // A line under handshake control belongs to the port, not to the program.
  const bool bDtrCode = nCode == kSetDtr || nCode == kClrDtr;
  const bool bRtsCode = nCode == kSetRts || nCode == kClrRts;
  // The handshake check runs before the switch, so a refused code changes neither flag.
  if (bDtrCode && DtrControl(m_state) == kDtrControlHandshake) return false;
  if (bRtsCode && RtsControl(m_state) == kRtsControlHandshake) return false;
  switch (nCode) {
    case kSetDtr:
      m_bDtr = true;
      return true;
    case kClrDtr:
      m_bDtr = false;
      return true;
    case kSetRts:
      m_bRts = true;
      return true;
    case kClrRts:
      m_bRts = false;
      return true;
    default:
      return false;
  }
}

bool CFakeSerialPort::GetModemStatus(uint32_t* pStatus) {
  std::lock_guard lock(m_mutex);
  if (m_bClosed || !m_bHasModemLines) return false;
  *pStatus = m_nModemInputs | (m_bDtr ? kModemDtrOn : 0) | (m_bRts ? kModemRtsOn : 0);
  return true;
}

bool CFakeSerialPort::TakeLineErrors(uint32_t* pErrors) {
  std::lock_guard lock(m_mutex);
  if (m_bClosed || !m_bHasModemLines) return false;
  *pErrors = m_nLineErrors;
  // Errors accumulate by OR in AddLineErrors, so a bit added twice is reported once, and this read
  // clears them.
  m_nLineErrors = 0;
  return true;
}

void CFakeSerialPort::SetModemInputs(uint32_t nInputs) {
  std::lock_guard lock(m_mutex);
  m_nModemInputs = nInputs;
}

void CFakeSerialPort::AddLineErrors(uint32_t nErrors) {
  std::lock_guard lock(m_mutex);
  m_nLineErrors |= nErrors;
}

void CFakeSerialPort::SetHasModemLines(bool b) {
  std::lock_guard lock(m_mutex);
  m_bHasModemLines = b;
}

bool CFakeSerialPort::SetEventMask(uint32_t nMask) {
  std::lock_guard lock(m_mutex);
  if (m_bClosed) return false;
  m_nMask = nMask;
  // A new mask drops what was pending and ends a pending wait with no events.
  m_events.clear();
  // The queued 0 is what wakes the waiter, which then returns true with *pMask 0.
  if (m_bWaiting) m_events.push_back(0);
  m_cv.notify_all();
  return true;
}

bool CFakeSerialPort::WaitEvent(uint32_t* pMask) {
  std::unique_lock lock(m_mutex);
  m_bWaiting = true;
  // m_bHasWaiter stays true once any WaitEvent has started. The notify lets
  // SettleEventsForScriptedRun see the waiter back in place.
  m_bHasWaiter = true;
  m_cv.notify_all();
  m_cv.wait(lock, [this] { return m_bClosed || !m_events.empty(); });
  m_bWaiting = false;
  // Only a Close with nothing queued gives false; events queued before Close are still handed out
  // one per call.
  if (m_events.empty()) return false;
  *pMask = m_events.front();
  m_events.pop_front();
  m_cv.notify_all();
  return true;
}

uint32_t CFakeSerialPort::Write(const uint8_t* pData, uint32_t nCount) {
  std::unique_lock lock(m_mutex);
  if (m_bClosed) return 0;
  // With a limit of 3 and nCount 10, only 3 bytes are recorded (and looped back), and 3 is
  // returned.
  uint32_t n = std::min(nCount, m_nWriteLimit);
  m_tx.insert(m_tx.end(), pData, pData + n);
  if (m_bLoopBack) m_rx.insert(m_rx.end(), pData, pData + n);
  // The stall only applies when the limit cut the write short.
  if (m_bWriteStall && n < nCount) {
    const bool bHasDeadline =
        m_timeouts.WriteTotalTimeoutMultiplier != 0 || m_timeouts.WriteTotalTimeoutConstant != 0;
    m_write = WriteProgress{n, nCount, bHasDeadline, 0};
    m_nWriteStartMs = GetTickCount();
    m_bWriting = true;
    m_cv.notify_all();
    // Whether the stall is lifted or the port is closed, the call returns n.
    m_cv.wait(lock, [this] { return m_bClosed || !m_bWriteStall; });
    m_bWriting = false;
  }
  return n;
}

bool CFakeSerialPort::GetWriteProgress(WriteProgress* pProgress) {
  std::lock_guard lock(m_mutex);
  // Progress exists only while a stalled Write is blocked.
  if (!m_bWriting) return false;
  *pProgress = m_write;
  if (m_write.bHasDeadline) {
    // The limit is computed in 64 bits so the product cannot wrap. With multiplier 2, nTotal 10
    // and constant 100, the limit is 120 ms; after 50 ms elapsed, 70 ms are left; once past the
    // limit, 0 is left.
    const uint64_t nLimitMs = uint64_t{m_timeouts.WriteTotalTimeoutMultiplier} * m_write.nTotal +
                              m_timeouts.WriteTotalTimeoutConstant;
    const uint32_t nElapsedMs = GetTickCount() - m_nWriteStartMs;
    pProgress->nLeftMs = static_cast<uint32_t>(
        nLimitMs > nElapsedMs ? std::min<uint64_t>(nLimitMs - nElapsedMs, UINT32_MAX) : 0);
  }
  return true;
}

uint32_t CFakeSerialPort::Read(uint8_t* pBuffer, uint32_t nCount) {
  std::lock_guard lock(m_mutex);
  if (m_bClosed) return 0;
  // Read never blocks: it returns what is queued, up to nCount, and 0 when nothing is.
  uint32_t n = static_cast<uint32_t>(std::min<size_t>(nCount, m_rx.size()));
  std::copy_n(m_rx.begin(), n, pBuffer);
  m_rx.erase(m_rx.begin(), m_rx.begin() + n);
  return n;
}

void CFakeSerialPort::Close() {
  std::lock_guard lock(m_mutex);
  // Waking all waiters lets WaitEvent and a stalled Write see the close. The other program-side
  // calls fail or return 0 from here on.
  m_bClosed = true;
  m_cv.notify_all();
}

bool CFakeSerialPort::SettleEventsForScriptedRun(uint32_t nRealMs) {
  std::unique_lock lock(m_mutex);
  return m_cv.wait_for(lock, std::chrono::milliseconds(nRealMs), [this] {
    // The wait is settled when the queue is empty and either a waiter is blocked again or
    // WaitEvent was never called. A timeout gives false.
    return m_bClosed || (m_events.empty() && (m_bWaiting || !m_bHasWaiter));
  });
}

void CFakeSerialPort::Receive(const std::vector<uint8_t>& bytes) {
  std::lock_guard lock(m_mutex);
  m_rx.insert(m_rx.end(), bytes.begin(), bytes.end());
}

void CFakeSerialPort::SignalEvents(uint32_t nMask) {
  std::lock_guard lock(m_mutex);
  // With mask 0x1, signalling 0x3 queues 0x1, and signalling 0x2 queues nothing.
  if ((nMask & m_nMask) == 0) return;
  m_events.push_back(nMask & m_nMask);
  m_cv.notify_all();
}

std::vector<uint8_t> CFakeSerialPort::Written() {
  std::lock_guard lock(m_mutex);
  // This is a copy of every byte written since construction; the record is never cleared.
  return m_tx;
}

CommState CFakeSerialPort::State() {
  std::lock_guard lock(m_mutex);
  return m_state;
}

CommState CFakeSerialPort::LastAskedState() {
  std::lock_guard lock(m_mutex);
  return m_askedState;
}

void CFakeSerialPort::SetReportedState(const CommState& s) {
  std::lock_guard lock(m_mutex);
  // This skips IsFrameTaken and the refusal flag, and leaves LastAskedState as it was.
  m_state = s;
}

CommTimeouts CFakeSerialPort::Timeouts() {
  std::lock_guard lock(m_mutex);
  return m_timeouts;
}

uint32_t CFakeSerialPort::EventMask() {
  std::lock_guard lock(m_mutex);
  return m_nMask;
}

bool CFakeSerialPort::Dtr() {
  std::lock_guard lock(m_mutex);
  return m_bDtr;
}

bool CFakeSerialPort::Rts() {
  std::lock_guard lock(m_mutex);
  return m_bRts;
}

bool CFakeSerialPort::IsClosed() {
  std::lock_guard lock(m_mutex);
  return m_bClosed;
}

void CFakeSerialPort::SetRefuseState(bool b) {
  std::lock_guard lock(m_mutex);
  m_bRefuseState = b;
}

void CFakeSerialPort::SetFailGetState(bool b) {
  std::lock_guard lock(m_mutex);
  m_bFailGetState = b;
}

void CFakeSerialPort::SetWriteLimit(uint32_t n) {
  std::lock_guard lock(m_mutex);
  m_nWriteLimit = n;
}

void CFakeSerialPort::SetWriteStall(bool b) {
  std::lock_guard lock(m_mutex);
  // The notify makes a blocked Write recheck the flag.
  m_bWriteStall = b;
  m_cv.notify_all();
}

void CFakeSerialPort::SetLoopBack(bool b) {
  std::lock_guard lock(m_mutex);
  m_bLoopBack = b;
}

}  // namespace qb

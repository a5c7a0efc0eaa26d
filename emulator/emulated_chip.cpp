/*
 * Implements the emulated chip's handle, serial-port and test-control calls around one State
 * guarded by m_mutex. Nearly every call locks, checks that its session is still live, brings the
 * UART forward to the platform clock with Advance, acts on the UART or the event queue, and calls
 * Notify so that threads waiting on m_cv look again. A session stays valid only while its
 * generation matches the chip's, so Unplug kills every handle by bumping the generation, and
 * Replug rebuilds the power-on state. Write and WaitEvent are the blocking calls: Write drops the
 * lock while it sleeps between attempts to fill the transmit buffer, and WaitEvent waits on m_cv,
 * polling on a timer while frames are still on the wire.
 */
#include "emulator/emulated_chip.h"

#include <algorithm>
#include <chrono>

#include "base/clock.h"
#include "device/device_failure.h"

namespace qb {
namespace {

// A writer without a write time-out gives up once the line has stood still this long.
constexpr uint64_t kStallLimitUs = 5000000;
// The longest a waiting writer sleeps before it looks at the port again.
constexpr uint64_t kWriteSliceUs = 10000;
// How often a blocked WaitEvent plays the wire while frames are on it.
constexpr uint64_t kPollMinUs = 1000;
// Upper clamp for that poll, so a frame ending far ahead is still looked at after at most 100 ms
// of waiting on a real clock.
constexpr uint64_t kPollMaxUs = 100000;
// Under a virtual clock WaitEvent uses this fixed real-time poll instead of the clamped time to
// the next frame end.
constexpr uint64_t kVirtualPollUs = 5000;

// Microseconds on the platform clock; callers multiply by 1000 where the UART works in
// nanoseconds.
uint64_t NowUs() {
  return GetClock().GetMicroseconds();
}

}  // namespace

// Creates the EEPROM file if it is absent, then runs the same reset that Replug uses; State's
// initializers already give a plugged chip at generation 1.
CEmulatedChip::CEmulatedChip(std::string strName, std::string strEepromPath)
    : m_strName(std::move(strName)), m_eeprom(std::move(strEepromPath)) {
  m_eeprom.CreateIfMissing();
  PowerOn();
}

// Live means not closed and plugged in at the generation the handle was opened on. A closed
// session returns false without touching the error reason; a stale or unplugged one also sets the
// reason, with true as the second argument.
bool CEmulatedChip::IsLive(const Session& session) const {
  if (session.bClosed) return false;
  if (m_state.bPlugged && session.nGeneration == m_state.nGeneration) return true;
  SetDeviceErrorReason(
      "the device went away (the emulated chip was unplugged); close it and "
      "open it again once it is back",
      true);
  return false;
}

// The UART takes nanoseconds, hence the microsecond clock times 1000.
void CEmulatedChip::Advance() {
  m_state.uart.AdvanceTo(NowUs() * 1000);
}

// Discards the value of TakeChanged and wakes every m_cv waiter on each call; WaitEvent and
// SettleEventsForScriptedRun re-check their own conditions after waking.
void CEmulatedChip::Notify() {
  m_state.events.TakeChanged();
  m_cv.notify_all();
}

// Clears what a replug resets: UART, events, both open counts, time-outs, vendor registers, remote
// wakeup, both GP pins and the EEPROM busy time. The plugged flag, generation, config layout and
// armed request failures are left as they are.
void CEmulatedChip::PowerOn() {
  m_state.uart.PowerOn(NowUs() * 1000);
  m_state.events.Reset();
  m_state.comPort = OpenCount{};
  m_state.driver = OpenCount{};
  m_state.timeouts = CommTimeouts{};
  std::fill(m_state.vendorRegisters.begin(), m_state.vendorRegisters.end(), uint8_t{0});
  m_state.bRemoteWakeup = false;
  m_state.gp[0] = GpPin{};
  m_state.gp[1] = GpPin{};
  m_state.nEepromBusyUntilUs = 0;
}

// The sharing rule is per endpoint: an exclusive open needs nOpen at zero, a shared open needs no
// exclusive holder. Example: two shared COM opens give nOpen 2, and a third, exclusive open then
// fails.
std::shared_ptr<CEmulatedChip::Session> CEmulatedChip::Open(Endpoint endpoint, ShareMode mode) {
  Lock lock(m_mutex);
  if (!m_state.bPlugged) {
    SetDeviceErrorReason("no such device: the emulated chip is unplugged");
    return nullptr;
  }
  OpenCount& count = endpoint == Endpoint::kComPort ? m_state.comPort : m_state.driver;
  if (mode == ShareMode::kExclusive ? count.nOpen > 0 : count.bExclusive) {
    SetDeviceErrorReason("in use: this program has it open already");
    return nullptr;
  }
  // Only the first COM port open purges the UART and events; a second shared open keeps the first
  // holder's buffers and pending events.
  if (endpoint == Endpoint::kComPort && count.nOpen == 0) {
    // A port opened afresh starts with empty buffers and no events.
    Advance();
    m_state.uart.Purge();
    m_state.events.Reset();
  }
  ++count.nOpen;
  // Follows the latest open; given the check above it is true only when this open is the sole one
  // (nOpen is then 1).
  count.bExclusive = mode == ShareMode::kExclusive;
  auto pSession = std::make_shared<Session>();
  pSession->endpoint = endpoint;
  pSession->bExclusive = count.bExclusive;
  // The stamp makes this handle dead after a later Unplug, even once the chip is replugged.
  pSession->nGeneration = m_state.nGeneration;
  Notify();
  return pSession;
}

// A second Close only returns. Open counts change only for a handle of the current plug-in,
// because Unplug has already zeroed them.
void CEmulatedChip::Close(Session& session) {
  Lock lock(m_mutex);
  if (session.bClosed) return;
  session.bClosed = true;
  if (m_state.bPlugged && session.nGeneration == m_state.nGeneration) {
    OpenCount& count = session.endpoint == Endpoint::kComPort ? m_state.comPort : m_state.driver;
    if (count.nOpen > 0) --count.nOpen;
    if (count.nOpen == 0) count.bExclusive = false;
    if (session.endpoint == Endpoint::kComPort && count.nOpen == 0) {
      // The last close forgets the event mask and lowers the modem outputs.
      Advance();
      m_state.events.Reset();
      // A line under handshake control is skipped, since line commands on it fail; otherwise the
      // last close drops DTR and RTS.
      if (DtrControl(m_state.uart.State()) != kDtrControlHandshake) {
        m_state.uart.Escape(kClrDtr);
      }
      if (RtsControl(m_state.uart.State()) != kRtsControlHandshake) {
        m_state.uart.Escape(kClrRts);
      }
    }
  }
  // Runs for stale sessions too, and the Notify wakes a WaitEvent blocked on this session so that
  // it sees bClosed and returns false.
  m_state.events.Forget(&session);
  Notify();
}

bool CEmulatedChip::GetState(Session& session, CommState* pState) {
  Lock lock(m_mutex);
  if (!IsLive(session) || pState == nullptr) return false;
  *pState = m_state.uart.State();
  return true;
}

// Advancing first plays the wire at the old settings up to now before the UART takes the new ones;
// a setting the UART refuses returns false.
bool CEmulatedChip::SetState(Session& session, const CommState& state) {
  Lock lock(m_mutex);
  if (!IsLive(session)) return false;
  Advance();
  bool bOk = m_state.uart.SetState(state);
  Notify();
  return bOk;
}

bool CEmulatedChip::GetTimeouts(Session& session, CommTimeouts* pTimeouts) {
  Lock lock(m_mutex);
  if (!IsLive(session) || pTimeouts == nullptr) return false;
  *pTimeouts = m_state.timeouts;
  return true;
}

// Only stored. Write reads these once at its start, so a change made during a running Write does
// not move its deadline.
bool CEmulatedChip::SetTimeouts(Session& session, const CommTimeouts& timeouts) {
  Lock lock(m_mutex);
  if (!IsLive(session)) return false;
  m_state.timeouts = timeouts;
  return true;
}

bool CEmulatedChip::EscapeFunction(Session& session, uint32_t nCode) {
  Lock lock(m_mutex);
  if (!IsLive(session)) return false;
  Advance();
  bool bOk = m_state.uart.Escape(nCode);
  Notify();
  return bOk;
}

bool CEmulatedChip::GetModemStatus(Session& session, uint32_t* pStatus) {
  Lock lock(m_mutex);
  if (!IsLive(session) || pStatus == nullptr) return false;
  Advance();
  *pStatus = m_state.uart.ModemStatus();
  Notify();
  return true;
}

bool CEmulatedChip::TakeLineErrors(Session& session, uint32_t* pErrors) {
  Lock lock(m_mutex);
  if (!IsLive(session) || pErrors == nullptr) return false;
  Advance();
  *pErrors = m_state.uart.TakeLineErrors();
  Notify();
  return true;
}

bool CEmulatedChip::SetEventMask(Session& session, uint32_t nMask) {
  Lock lock(m_mutex);
  if (!IsLive(session)) return false;
  Advance();
  m_state.events.SetMask(nMask);
  Notify();
  return true;
}

// One waiter at a time: a second caller fails at once. BeginWait either completes from events
// already pending, returning true straight away, or leaves this session waiting, and the loop
// below sleeps until EndWait has a result or the session dies.
bool CEmulatedChip::WaitEvent(Session& session, uint32_t* pMask) {
  Lock lock(m_mutex);
  if (!IsLive(session) || pMask == nullptr || m_state.events.IsWaiting()) return false;
  Advance();
  bool bTaken = m_state.events.BeginWait(&session, pMask);
  Notify();
  if (bTaken) return true;
  while (IsLive(session) && !m_state.events.IsCompleted()) {
    uint64_t nEndNs = 0;
    // Example on a real clock: 600 us to the frame end waits 1000 us after the clamp, and 250 ms
    // waits 100 ms. With no mask or no frame in flight, the waiter sleeps until some Notify.
    if (m_state.events.Mask() != 0 && m_state.uart.NextFrameEnd(&nEndNs)) {
      // Frames on the wire may raise events of the mask: play the wire now and then.
      uint64_t nNowNs = NowUs() * 1000;
      // A frame end already passed gives 0, which the clamp raises to kPollMinUs.
      uint64_t nWaitUs = nEndNs > nNowNs ? (nEndNs - nNowNs) / 1000 : 0;
      nWaitUs =
          GetClock().IsVirtual() ? kVirtualPollUs : std::clamp(nWaitUs, kPollMinUs, kPollMaxUs);
      m_cv.wait_for(lock, std::chrono::microseconds(nWaitUs));
    } else {
      m_cv.wait(lock);
    }
    // Playing the wire here lets frames finish, and raise their events, while no other caller
    // touches the chip.
    if (IsLive(session)) Advance();
  }
  // Liveness is read before EndWait, so a Close or Unplug during the wait yields false even if
  // events had completed.
  bool bLive = IsLive(session);
  uint32_t nMask = 0;
  bool bCompleted = m_state.events.EndWait(&nMask);
  if (!bLive) m_state.events.Forget(&session);
  Notify();
  if (!bLive || !bCompleted) return false;
  *pMask = nMask;
  return true;
}

// The deadline is multiplier times count plus constant, in ms from the call: 5 ms per byte and
// 1000 ms for 5000 bytes gives 26000 ms. When both are zero there is no deadline, and SendBlock
// stops on the stall limit instead.
uint32_t CEmulatedChip::Write(Session& session, const uint8_t* pData, uint32_t nCount) {
  if (pData == nullptr || nCount == 0) return 0;
  Lock lock(m_mutex);
  if (!IsLive(session)) return 0;
  const CommTimeouts& t = m_state.timeouts;
  bool bHasDeadline = t.WriteTotalTimeoutMultiplier != 0 || t.WriteTotalTimeoutConstant != 0;
  uint64_t nTotalMs =
      uint64_t{t.WriteTotalTimeoutMultiplier} * nCount + t.WriteTotalTimeoutConstant;
  const uint64_t nDeadlineUs = NowUs() + nTotalMs * 1000;
  // Set while the lock is held, so GetWriteProgress sees them while SendBlock sleeps with the lock
  // released; Write returns holding the lock, so clearing bWriting is guarded too.
  session.bWriting = true;
  session.write = WriteProgress{0, nCount, bHasDeadline, 0};
  session.nWriteDeadlineUs = nDeadlineUs;
  const uint32_t nTaken = SendBlock(lock, session, pData, nCount, nDeadlineUs, bHasDeadline);
  session.bWriting = false;
  return nTaken;
}

// Returns false while no Write runs on this session. With a deadline, nLeftMs is recomputed from
// the stored deadline, rounding up: 1500 us left reads 2 ms, and a passed deadline reads 0.
bool CEmulatedChip::GetWriteProgress(Session& session, WriteProgress* pProgress) {
  Lock lock(m_mutex);
  if (!session.bWriting) return false;
  *pProgress = session.write;
  if (session.write.bHasDeadline) {
    const uint64_t nNowUs = NowUs();
    const uint64_t nLeftUs =
        session.nWriteDeadlineUs > nNowUs ? session.nWriteDeadlineUs - nNowUs : 0;
    pProgress->nLeftMs =
        static_cast<uint32_t>(std::min<uint64_t>((nLeftUs + 999) / 1000, UINT32_MAX));
  }
  return true;
}

// Each pass plays the wire, pushes what fits into the transmit buffer, records nTaken and wakes
// waiters. It stops when the whole block is taken, the session dies, the deadline passes, or,
// without a deadline, no frame has left for kStallLimitUs.
uint32_t CEmulatedChip::SendBlock(Lock& lock, Session& session, const uint8_t* pData,
                                  uint32_t nCount, uint64_t nDeadlineUs, bool bHasDeadline) {
  uint32_t nTaken = 0;
  uint64_t nLastFrames = m_state.uart.FramesSent();
  uint64_t nLastProgressUs = NowUs();
  for (;;) {
    Advance();
    nTaken += static_cast<uint32_t>(m_state.uart.Write(pData + nTaken, nCount - nTaken));
    session.write.nTaken = nTaken;
    Notify();
    if (nTaken == nCount || !IsLive(session)) break;
    uint64_t nNowUs = NowUs();
    // Progress means frames leaving the wire, not bytes taken, so a transmitter held by flow
    // control runs the stall timer.
    if (m_state.uart.FramesSent() != nLastFrames) {
      nLastFrames = m_state.uart.FramesSent();
      nLastProgressUs = nNowUs;
    }
    if (bHasDeadline ? nNowUs >= nDeadlineUs : nNowUs - nLastProgressUs >= kStallLimitUs) break;
    // Sleep until half the buffer (or the rest of the block) has room again, so the
    // transmitter never runs dry while the writer sleeps.
    uint64_t nSleepUs = kWriteSliceUs;
    uint64_t nNs = 0;
    // nWant is capped at half of kTxBufferSize; the time TimeUntilSent gives becomes microseconds
    // plus one, held within 1..kWriteSliceUs, so no single sleep exceeds 10 ms.
    size_t nWant = std::min<size_t>(nCount - nTaken, CEmulatedUart::kTxBufferSize / 2);
    if (m_state.uart.TimeUntilSent(nWant, &nNs)) {
      nSleepUs = std::clamp<uint64_t>(nNs / 1000 + 1, 1, kWriteSliceUs);
    }
    // nNowUs is below nDeadlineUs here, since the deadline check above would have broken out, so
    // the subtraction cannot wrap.
    if (bHasDeadline) nSleepUs = std::min(nSleepUs, nDeadlineUs - nNowUs);
    // Releasing the lock lets reads, events and GetWriteProgress run while the writer sleeps;
    // liveness is checked again on the next pass.
    lock.unlock();
    GetClock().SleepMicroseconds(nSleepUs);
    lock.lock();
  }
  return nTaken;
}

// Returns at once with what the UART holds after playing the wire; 0 for a dead session or an
// empty buffer.
uint32_t CEmulatedChip::Read(Session& session, uint8_t* pBuffer, uint32_t nCount) {
  if (pBuffer == nullptr || nCount == 0) return 0;
  Lock lock(m_mutex);
  if (!IsLive(session)) return 0;
  Advance();
  auto nTaken = static_cast<uint32_t>(m_state.uart.Read(pBuffer, nCount));
  Notify();
  return nTaken;
}

// Plays the wire once, then waits up to nRealMs of real time until every event has been taken or
// the session dies; false means the time ran out. A dead session returns true at once.
bool CEmulatedChip::SettleEventsForScriptedRun(Session& session, uint32_t nRealMs) {
  Lock lock(m_mutex);
  if (IsLive(session)) {
    Advance();
    Notify();
  }
  return m_cv.wait_for(lock, std::chrono::milliseconds(nRealMs),
                       [&] { return !IsLive(session) || m_state.events.AllTaken(); });
}

void CEmulatedChip::SetPlug(bool bLoopBack) {
  Lock lock(m_mutex);
  Advance();
  m_state.uart.SetPlug(bLoopBack);
  Notify();
}

void CEmulatedChip::SetInputLines(int nCts, int nDsr, int nDcd, int nRi) {
  Lock lock(m_mutex);
  Advance();
  m_state.uart.DriveInputs(nCts, nDsr, nDcd, nRi);
  Notify();
}

// Far-end actions here do nothing while unplugged; SetPlug and SetInputLines have no such check.
void CEmulatedChip::SendBreak() {
  Lock lock(m_mutex);
  if (!m_state.bPlugged) return;
  Advance();
  m_state.uart.ReceiveBreak();
  Notify();
}

void CEmulatedChip::InjectError(LineError error) {
  Lock lock(m_mutex);
  if (!m_state.bPlugged) return;
  Advance();
  m_state.uart.ReceiveError(error);
  Notify();
}

void CEmulatedChip::ReceiveFromFarEnd(const std::vector<uint8_t>& bytes) {
  Lock lock(m_mutex);
  if (!m_state.bPlugged) return;
  Advance();
  m_state.uart.FarEndSend(bytes.data(), bytes.size());
  Notify();
}

// Zeroes the open counts but leaves the UART and the sessions alone; sessions fail IsLive from the
// new generation on, and Replug's PowerOn clears the rest.
void CEmulatedChip::Unplug() {
  Lock lock(m_mutex);
  if (!m_state.bPlugged) return;
  m_state.bPlugged = false;
  ++m_state.nGeneration;  // every open handle is dead from now on
  m_state.comPort = OpenCount{};
  m_state.driver = OpenCount{};
  Notify();
}

void CEmulatedChip::Replug() {
  Lock lock(m_mutex);
  if (m_state.bPlugged) return;
  m_state.bPlugged = true;
  PowerOn();
  Notify();
}

// Arms the next nCount requests of this code to fail; a later call replaces the count rather than
// adding to it, and 0 disarms.
void CEmulatedChip::FailNextRequests(uint32_t nCode, uint32_t nCount) {
  Lock lock(m_mutex);
  if (nCount == 0) {
    m_state.failNext.erase(nCode);
  } else {
    m_state.failNext[nCode] = nCount;
  }
}

// Counts down and erases the entry at zero: armed with 2, it returns true twice, then false. It
// takes no lock itself, so it touches m_state only under the caller's lock.
bool CEmulatedChip::TakeInjectedFailure(uint32_t nCode) {
  auto it = m_state.failNext.find(nCode);
  if (it == m_state.failNext.end()) return false;
  if (--it->second == 0) m_state.failNext.erase(it);
  return true;
}

bool CEmulatedChip::PreloadEeprom(uint32_t nOffset, const std::vector<uint8_t>& bytes,
                                  std::string* pWhy) {
  Lock lock(m_mutex);
  return m_eeprom.Write(nOffset, bytes.data(), bytes.size(), pWhy);
}

void CEmulatedChip::SetConfigLayout(ConfigLayout layout) {
  Lock lock(m_mutex);
  m_state.layout = layout;
}

// The output is cleared before the read, so a failed read leaves it empty.
bool CEmulatedChip::DumpEeprom(std::vector<uint8_t>* pBytes, std::string* pWhy) {
  Lock lock(m_mutex);
  EepromBytes bytes;
  pBytes->clear();
  if (!m_eeprom.Read(&bytes, pWhy)) return false;
  pBytes->assign(bytes.begin(), bytes.end());
  return true;
}

std::vector<uint8_t> CEmulatedChip::DumpEeprom() {
  std::vector<uint8_t> bytes;
  std::string strWhy;
  DumpEeprom(&bytes, &strWhy);
  return bytes;
}

bool CEmulatedChip::IsPlugged() {
  Lock lock(m_mutex);
  return m_state.bPlugged;
}

// Plays the wire first, so the levels include flow control and frames up to now.
LineLevels CEmulatedChip::Lines() {
  Lock lock(m_mutex);
  Advance();
  LineLevels levels = m_state.uart.Levels();
  Notify();
  return levels;
}

std::vector<uint8_t> CEmulatedChip::TakeFarEndBytes() {
  Lock lock(m_mutex);
  Advance();
  std::vector<uint8_t> bytes = m_state.uart.TakeFarEndReceived();
  Notify();
  return bytes;
}

}  // namespace qb

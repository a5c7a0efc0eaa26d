/*
 * Emulates a serial port's transmitter, receiver and modem lines, plus the far end of its cable,
 * by computing frame timing from timestamps rather than running between calls. Host calls queue
 * bytes and change settings. AdvanceTo replays frame completions in time order, and each
 * completion may deliver a byte, switch flow control, move lines or signal events. StartFrames is
 * rerun after nearly every state change so that a newly unblocked transmitter starts at the
 * current time. Two error records are kept and cleared separately: one for the serial-state
 * notification and one for the port's line errors.
 */
#include "emulator/emulated_uart.h"

namespace qb {
namespace {

constexpr uint32_t kMaxBaudRate = 6000000;

bool Has(const CommState& state, uint32_t nFlag) {
  return (state.Flags & nFlag) != 0;
}

}  // namespace

bool IsAcceptableLineState(const CommState& state) {
  if (state.BaudRate < 1 || state.BaudRate > kMaxBaudRate) return false;
  if (state.ByteSize < 5 || state.ByteSize > 8) return false;
  // Parity and stop-bit codes are ordered, so one upper bound per field rejects every unknown
  // code.
  if (state.Parity > kSpaceParity || state.StopBits > kTwoStopBits) return false;
  // One and a half stop bits exist only for 5-bit characters; two go with any size (the
  // console asks for two with 5-bit characters when "1.5" is chosen).
  if (state.StopBits == kOne5StopBits && state.ByteSize != 5) return false;
  if (DtrControl(state) > kDtrControlHandshake) return false;
  if (RtsControl(state) > kRtsControlHandshake) return false;  // no RTS toggle mode
  if (state.XonLim > CEmulatedUart::kRxBufferSize || state.XoffLim > CEmulatedUart::kRxBufferSize) {
    return false;
  }
  // Equal XON and XOFF characters would make ReceiveByte treat every flow character as XOFF, so
  // flow could never resume.
  if ((Has(state, kFlagOutX) || Has(state, kFlagInX)) && state.XonChar == state.XoffChar) {
    return false;
  }
  return true;
}

uint64_t FrameNanoseconds(const CommState& state) {
  // Counts half bits so that 1.5 stop bits stay an integer: start 2, data 2 each, parity 2, stop
  // 2, 3 or 4.
  uint64_t nHalfBits = 2 + 2 * uint64_t{state.ByteSize} + (state.Parity != kNoParity ? 2 : 0);
  nHalfBits += state.StopBits == kOneStopBit ? 2 : state.StopBits == kOne5StopBits ? 3 : 4;
  uint64_t nRate = state.BaudRate == 0 ? 1 : state.BaudRate;
  // Adding nRate before dividing by 2*nRate rounds to the nearest nanosecond; 8N1 at 9600 gives 20
  // half bits, (20e9+9600)/19200 = 1041667 ns.
  return (nHalfBits * 1000000000ull + nRate) / (2 * nRate);
}

CEmulatedUart::CEmulatedUart(CLineEvents& events) : m_events(events) {
  PowerOn(0);
}

void CEmulatedUart::PowerOn(uint64_t nNowNs) {
  m_state = CommState{};
  m_nNowNs = nNowNs;
  m_nFrameNs = FrameNanoseconds(m_state);
  m_tx.Clear();
  m_txFrame = Frame{};
  m_nFramesSent = 0;
  m_bXoffReceived = false;
  m_bXoffCommanded = false;
  m_bBreakOut = false;
  m_nFlowChar = -1;
  m_rx.Clear();
  m_bInputStopped = false;
  m_nErrors = 0;
  m_nLineErrors = 0;
  m_bDtrManual = false;
  m_bRtsManual = false;
  m_farTx.Clear();
  m_farFrame = Frame{};
  m_farRx.Clear();
  UpdateLines();
}

void CEmulatedUart::Shift(uint64_t nBackNs) {
  // Times clamp at zero instead of wrapping, so a frame due before the new origin finishes on the
  // next advance.
  auto back = [nBackNs](uint64_t n) { return n > nBackNs ? n - nBackNs : 0; };
  m_nNowNs = back(m_nNowNs);
  m_txFrame.nEndNs = back(m_txFrame.nEndNs);
  m_farFrame.nEndNs = back(m_farFrame.nEndNs);
}

void CEmulatedUart::AdvanceTo(uint64_t nNowNs) {
  if (nNowNs < m_nNowNs) Shift(m_nNowNs - nNowNs);
  StartFrames();
  // Handles one completion instant per pass; setting m_nNowNs to that instant lets the following
  // frame start exactly where the last ended, giving back-to-back frames at line rate. When both
  // frames end together, the transmit frame finishes first.
  for (;;) {
    uint64_t nNext = UINT64_MAX;
    if (m_txFrame.bBusy) nNext = m_txFrame.nEndNs;
    if (m_farFrame.bBusy && m_farFrame.nEndNs < nNext) nNext = m_farFrame.nEndNs;
    if (nNext > nNowNs) break;
    m_nNowNs = nNext;
    if (m_txFrame.bBusy && m_txFrame.nEndNs == nNext) FinishTxFrame();
    if (m_farFrame.bBusy && m_farFrame.nEndNs == nNext) FinishFarFrame();
    StartFrames();
  }
  m_nNowNs = nNowNs;
}

bool CEmulatedUart::NextFrameEnd(uint64_t* pNs) const {
  uint64_t nNext = UINT64_MAX;
  if (m_txFrame.bBusy) nNext = m_txFrame.nEndNs;
  if (m_farFrame.bBusy && m_farFrame.nEndNs < nNext) nNext = m_farFrame.nEndNs;
  *pNs = nNext;
  // UINT64_MAX marks "nothing in flight", so an idle line reports false.
  return nNext != UINT64_MAX;
}

void CEmulatedUart::StartFrames() {
  // A break blocks even a pending flow character; a flow character bypasses every other hold.
  if (!m_txFrame.bBusy && !m_bBreakOut) {
    int nByte = -1;
    if (m_nFlowChar >= 0) {
      nByte = m_nFlowChar;  // flow characters go out even while data is held
      m_nFlowChar = -1;
    } else if (!IsOutputHeld() && !m_tx.Empty()) {
      nByte = m_tx.Pop();
    }
    // The frame length is fixed at start, so a later SetState changes only frames that begin
    // afterwards.
    if (nByte >= 0) m_txFrame = Frame{true, static_cast<uint8_t>(nByte), m_nNowNs + m_nFrameNs};
  }
  if (!m_farFrame.bBusy && !m_farTx.Empty()) {
    m_farFrame = Frame{true, m_farTx.Pop(), m_nNowNs + m_nFrameNs};
  }
}

void CEmulatedUart::FinishTxFrame() {
  m_txFrame.bBusy = false;
  ++m_nFramesSent;
  // With the loop-back plug the byte arrives at its own receiver at the same instant; otherwise
  // the oldest far-end byte is dropped so the newest 64 KiB are kept.
  if (m_bPlug) {
    ReceiveByte(m_txFrame.nByte);
  } else {
    if (m_farRx.Full()) m_farRx.Pop();
    m_farRx.Push(m_txFrame.nByte);
  }
  // Transmit-empty is signalled only when neither data nor a flow character remains queued.
  if (m_tx.Empty() && m_nFlowChar < 0) m_events.Signal(kEvTxEmpty);
}

void CEmulatedUart::FinishFarFrame() {
  m_farFrame.bBusy = false;
  ReceiveByte(m_farFrame.nByte);
}

void CEmulatedUart::ReceiveByte(uint8_t nByte) {
  // Under output XON/XOFF control the flow characters are consumed here and never reach the
  // receive buffer.
  if (Has(m_state, kFlagOutX)) {
    if (nByte == static_cast<uint8_t>(m_state.XoffChar)) {
      m_bXoffReceived = true;
      return;
    }
    if (nByte == static_cast<uint8_t>(m_state.XonChar)) {
      m_bXoffReceived = false;
      return;
    }
  }
  // A byte that does not fit is lost and raises only the error event, not kEvRxChar.
  if (!m_rx.Push(nByte)) {
    RecordError(kSerialStateOverrun, kLineErrorOverrun);
    m_events.Signal(kEvErr);
    return;
  }
  uint32_t nEvents = kEvRxChar;
  if (nByte == static_cast<uint8_t>(m_state.EvtChar)) nEvents |= kEvRxFlag;
  m_events.Signal(nEvents);
  UpdateInputFlow();
}

void CEmulatedUart::UpdateInputFlow() {
  bool bStop = m_bInputStopped;
  // Hysteresis: with XoffLim 512 input stops once fewer than 512 of 16384 bytes are free, and
  // resumes only when at most XonLim bytes are held.
  if (!bStop && m_rx.Room() < m_state.XoffLim) {
    bStop = true;
  } else if (bStop && m_rx.Size() <= m_state.XonLim) {
    bStop = false;
  }
  if (bStop == m_bInputStopped) return;
  m_bInputStopped = bStop;
  if (Has(m_state, kFlagInX)) {
    // A new flow character replaces one not yet sent, so only the latest XON/XOFF decision goes
    // out.
    m_nFlowChar = static_cast<uint8_t>(bStop ? m_state.XoffChar : m_state.XonChar);
  }
  UpdateLines();
}

void CEmulatedUart::UpdateLines() {
  LineLevels old = m_levels;
  // Under handshake control the line shows receive room; otherwise it shows the last manual
  // setting.
  m_levels.bDtr = DtrControl(m_state) == kDtrControlHandshake ? !m_bInputStopped : m_bDtrManual;
  m_levels.bRts = RtsControl(m_state) == kRtsControlHandshake ? !m_bInputStopped : m_bRtsManual;
  if (m_bPlug) {
    m_levels.bCts = m_levels.bRts;
    m_levels.bDsr = m_levels.bDtr;
    m_levels.bDcd = m_levels.bDtr;
  } else {
    m_levels.bCts = m_bDrivenCts;
    m_levels.bDsr = m_bDrivenDsr;
    m_levels.bDcd = m_bDrivenDcd;
  }
  m_levels.bRi = m_bDrivenRi;
  uint32_t nEvents = 0;
  // Events are raised only for input lines whose level actually changed.
  if (m_levels.bCts != old.bCts) nEvents |= kEvCts;
  if (m_levels.bDsr != old.bDsr) nEvents |= kEvDsr;
  if (m_levels.bDcd != old.bDcd) nEvents |= kEvRlsd;
  if (m_levels.bRi != old.bRi) nEvents |= kEvRing;
  m_events.Signal(nEvents);
}

void CEmulatedUart::ApplyControlMode(uint32_t nOld, uint32_t nNew, bool* pManual) {
  // A port driver touches the line only when its control mode changes, so rewriting the
  // same settings leaves a line that a line command raised where it is.
  if (nOld == nNew) return;
  // A change to handshake mode leaves the manual value unchanged, ready for a later return to
  // manual control.
  if (nNew == kDtrControlDisable) *pManual = false;
  if (nNew == kDtrControlEnable) *pManual = true;
}

bool CEmulatedUart::SetState(const CommState& state) {
  if (!IsAcceptableLineState(state)) return false;
  CommState old = m_state;
  m_state = state;
  m_nFrameNs = FrameNanoseconds(state);
  ApplyControlMode(DtrControl(old), DtrControl(state), &m_bDtrManual);
  ApplyControlMode(RtsControl(old), RtsControl(state), &m_bRtsManual);
  // With output XON/XOFF off, no XON can be recognised any more, so a pending XOFF hold is
  // dropped.
  if (!Has(state, kFlagOutX)) m_bXoffReceived = false;
  // New XonLim/XoffLim may cross the current fill level at once; lines and transmitter then follow
  // the new state.
  UpdateInputFlow();
  UpdateLines();
  StartFrames();
  return true;
}

bool CEmulatedUart::Escape(uint32_t nCode) {
  switch (nCode) {
    case kSetDtr:
    case kClrDtr:
      if (DtrControl(m_state) == kDtrControlHandshake) return false;
      m_bDtrManual = nCode == kSetDtr;
      break;
    case kSetRts:
    case kClrRts:
      if (RtsControl(m_state) == kRtsControlHandshake) return false;
      m_bRtsManual = nCode == kSetRts;
      break;
    case kSetXoff:
      m_bXoffCommanded = true;
      break;
    case kSetXon:
      m_bXoffCommanded = false;
      // kSetXon also releases a hold caused by a received XOFF, not only the commanded one.
      m_bXoffReceived = false;
      break;
    case kSetBreak:
      // On the loop-back plug the line held at space reaches our own receiver as a break.
      if (!m_bBreakOut && m_bPlug) {
        RecordError(kSerialStateBreak, kLineErrorBreak);
        m_events.Signal(kEvBreak);
      }
      m_bBreakOut = true;
      break;
    case kClrBreak:
      m_bBreakOut = false;
      break;
    default:
      return false;
  }
  UpdateLines();
  StartFrames();
  return true;
}

bool CEmulatedUart::SetLineState(bool bDtr, bool bRts) {
  // Both modes are checked first, so a refused request changes neither line instead of setting DTR
  // alone.
  if (DtrControl(m_state) == kDtrControlHandshake || RtsControl(m_state) == kRtsControlHandshake) {
    return false;
  }
  return Escape(bDtr ? kSetDtr : kClrDtr) && Escape(bRts ? kSetRts : kClrRts);
}

size_t CEmulatedUart::Write(const uint8_t* pData, size_t nCount) {
  // Takes only what fits in the 4 KiB buffer; the caller retries with the rest.
  size_t nTaken = m_tx.Push(pData, nCount);
  StartFrames();
  return nTaken;
}

size_t CEmulatedUart::Read(uint8_t* pBuffer, size_t nCount) {
  size_t nTaken = m_rx.Pop(pBuffer, nCount);
  // Freeing room may end an input stop, queueing XON or raising handshake lines.
  UpdateInputFlow();
  StartFrames();
  return nTaken;
}

void CEmulatedUart::Purge() {
  // Only the buffers are cleared: a frame already on the wire still completes, and the
  // notification's error bits stay.
  m_tx.Clear();
  m_rx.Clear();
  m_nLineErrors = 0;
  UpdateInputFlow();
  StartFrames();
}

bool CEmulatedUart::IsOutputHeld() const {
  // A break counts as held, so TimeUntilSent reports no estimate while one is sent.
  return (Has(m_state, kFlagOutxCtsFlow) && !m_levels.bCts) ||
         (Has(m_state, kFlagOutxDsrFlow) && !m_levels.bDsr) || m_bXoffReceived ||
         m_bXoffCommanded || m_bBreakOut;
}

bool CEmulatedUart::TimeUntilSent(size_t nBytes, uint64_t* pNs) const {
  if (!m_txFrame.bBusy || IsOutputHeld()) return false;
  if (nBytes == 0) {
    *pNs = 0;
    return true;
  }
  // The frame in flight counts as the first of nBytes: 3 bytes with 300 ns left at 1041667 ns per
  // frame gives 300 + 2*1041667.
  uint64_t nFrameEnd = m_txFrame.nEndNs > m_nNowNs ? m_txFrame.nEndNs - m_nNowNs : 0;
  *pNs = nFrameEnd + (nBytes - 1) * m_nFrameNs;
  return true;
}

uint16_t CEmulatedUart::TakeSerialState() {
  // Error bits are latched until taken, while line bits show the present levels.
  uint16_t nState = m_nErrors;
  if (m_levels.bDcd) nState |= kSerialStateDcd;
  if (m_levels.bDsr) nState |= kSerialStateDsr;
  if (m_levels.bRi) nState |= kSerialStateRi;
  m_nErrors = 0;
  return nState;
}

// The notification and the port keep their own record, each cleared by its own reader.
void CEmulatedUart::RecordError(uint16_t nSerialState, uint32_t nLineError) {
  m_nErrors |= nSerialState;
  m_nLineErrors |= nLineError;
}

uint32_t CEmulatedUart::TakeLineErrors() {
  uint32_t n = m_nLineErrors;
  m_nLineErrors = 0;
  return n;
}

uint32_t CEmulatedUart::ModemStatus() const {
  uint32_t n = 0;
  if (m_levels.bDtr) n |= kModemDtrOn;
  if (m_levels.bRts) n |= kModemRtsOn;
  if (m_levels.bCts) n |= kModemCtsOn;
  if (m_levels.bDsr) n |= kModemDsrOn;
  if (m_levels.bRi) n |= kModemRingOn;
  if (m_levels.bDcd) n |= kModemRlsdOn;
  return n;
}

void CEmulatedUart::SetPlug(bool bLoopBack) {
  // The plug changes both the input levels and where sent bytes go, and new CTS/DSR levels may
  // release held output.
  m_bPlug = bLoopBack;
  UpdateLines();
  StartFrames();
}

void CEmulatedUart::DriveInputs(int nCts, int nDsr, int nDcd, int nRi) {
  // A negative argument leaves that line at its previous driven level.
  if (nCts >= 0) m_bDrivenCts = nCts != 0;
  if (nDsr >= 0) m_bDrivenDsr = nDsr != 0;
  if (nDcd >= 0) m_bDrivenDcd = nDcd != 0;
  if (nRi >= 0) m_bDrivenRi = nRi != 0;
  UpdateLines();
  StartFrames();
}

void CEmulatedUart::ReceiveBreak() {
  RecordError(kSerialStateBreak, kLineErrorBreak);
  m_events.Signal(kEvBreak);
}

void CEmulatedUart::ReceiveError(LineError error) {
  switch (error) {
    case LineError::kFraming:
      RecordError(kSerialStateFraming, kLineErrorFraming);
      break;
    case LineError::kParity:
      RecordError(kSerialStateParity, kLineErrorParity);
      break;
    case LineError::kOverrun:
      RecordError(kSerialStateOverrun, kLineErrorOverrun);
      break;
  }
  // Every error kind raises the same error event; only the recorded bits differ.
  m_events.Signal(kEvErr);
}

size_t CEmulatedUart::FarEndSend(const uint8_t* pData, size_t nCount) {
  // The far end's queue also accepts only what fits; the bytes go out at the current frame length.
  size_t nTaken = m_farTx.Push(pData, nCount);
  StartFrames();
  return nTaken;
}

std::vector<uint8_t> CEmulatedUart::TakeFarEndReceived() {
  // Drains every collected byte at once, leaving the far-end receive buffer empty.
  std::vector<uint8_t> bytes(m_farRx.Size());
  m_farRx.Pop(bytes.data(), bytes.size());
  return bytes;
}

}  // namespace qb

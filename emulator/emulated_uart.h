// The chip's UART and the plug on the far end of its cable, simulated lazily from timestamps:
// nothing runs between calls; AdvanceTo(now) plays every frame that has finished on the wire
// since the last call, in time order, with all its consequences (bytes received, flow control
// switching, line changes, events). Not locked itself: the chip's lock guards it.
//
// Wire: a frame takes (start + data + parity + stop) bit times at the set rate. The
// transmitter takes bytes from a 4 KiB transmit buffer; it holds (after finishing the frame
// in flight) while CTS or DSR output flow control sees its line low, after an XOFF was
// received with XON/XOFF output control, or while a break is sent. Received bytes go into a
// 16 KiB receive buffer; a byte that finds it full is lost with an overrun error.
//
// Lines: DTR and RTS follow the line commands, or, under handshake control, stay high while
// the receive buffer has room (they drop when fewer than XoffLim bytes are free and rise again
// when no more than XonLim bytes are held; XON/XOFF input control sends XOFF and XON at the
// same points). The loop-back plug wires TX to RX, RTS to CTS and DTR to DSR and DCD; RI is
// not wired and follows the driven level. Without a plug every input follows its driven
// level, and what the transmitter sends is kept (the last 64 KiB) for the far end to collect.
#pragma once

#include <cstdint>
#include <vector>

#include "device/comm.h"
#include "emulator/byte_ring.h"
#include "emulator/emulator.h"
#include "emulator/line_events.h"

namespace qb {

// Bits of the serial-state notification (the interrupt packet's state word).
constexpr uint16_t kSerialStateDcd = 0x0001;
constexpr uint16_t kSerialStateDsr = 0x0002;
constexpr uint16_t kSerialStateBreak = 0x0004;
constexpr uint16_t kSerialStateRi = 0x0008;
constexpr uint16_t kSerialStateFraming = 0x0010;
constexpr uint16_t kSerialStateParity = 0x0020;
constexpr uint16_t kSerialStateOverrun = 0x0040;

struct LineLevels {
  bool bDtr = false;
  bool bRts = false;
  bool bCts = false;
  bool bDsr = false;
  bool bDcd = false;
  bool bRi = false;
};

// True when the UART can run with these settings: rate 1 to 6,000,000 bit/s, 5 to 8 data
// bits, parity and stop-bit codes known (1.5 stop bits only with 5 data bits, 2 stop bits not
// with 5), DTR and RTS control codes it has, flow limits within the receive buffer, distinct
// XON and XOFF characters when XON/XOFF is on.
bool IsAcceptableLineState(const CommState& state);

// Nanoseconds one frame takes on the wire.
uint64_t FrameNanoseconds(const CommState& state);

class CEmulatedUart {
 public:
  static constexpr size_t kTxBufferSize = 4096;
  static constexpr size_t kRxBufferSize = 16384;
  static constexpr size_t kFarEndBufferSize = 65536;

  explicit CEmulatedUart(CLineEvents& events);

  // Back to the power-on state at nNowNs (plug and driven inputs are the cable's; they stay).
  void PowerOn(uint64_t nNowNs);
  // Plays the wire up to nNowNs. A clock that went backwards moves the schedule with it.
  void AdvanceTo(uint64_t nNowNs);
  // True while a frame is on the wire or about to start; *pNs = when the next one ends.
  bool NextFrameEnd(uint64_t* pNs) const;

  // Host side. Everything below assumes AdvanceTo(now) has just run.
  const CommState& State() const { return m_state; }
  bool SetState(const CommState& state);
  bool Escape(uint32_t nCode);
  // The line-state request: like kSetDtr/kClrDtr then kSetRts/kClrRts.
  bool SetLineState(bool bDtr, bool bRts);
  size_t Write(const uint8_t* pData, size_t nCount);
  size_t Read(uint8_t* pBuffer, size_t nCount);
  // Drops everything buffered in both directions and the port's line errors (the port is
  // opened afresh).
  void Purge();
  bool IsOutputHeld() const;
  // Nanoseconds from now until nBytes more bytes of the transmit buffer have gone out, when
  // the transmitter is running; false while it is held or idle.
  bool TimeUntilSent(size_t nBytes, uint64_t* pNs) const;
  // Frames the transmitter has finished since power-on (progress of a waiting writer).
  uint64_t FramesSent() const { return m_nFramesSent; }
  // Line levels and errors for the serial-state notification; reading clears the errors.
  uint16_t TakeSerialState();
  LineLevels Levels() const { return m_levels; }
  // The lines as kModem... bits, and the kLineError... bits since the last take (which clears
  // them; the notification's errors are kept apart).
  uint32_t ModemStatus() const;
  uint32_t TakeLineErrors();

  // Far end.
  void SetPlug(bool bLoopBack);
  void DriveInputs(int nCts, int nDsr, int nDcd, int nRi);
  void ReceiveBreak();
  void ReceiveError(LineError error);
  // The far end sends these bytes at the line's rate; what its buffer cannot take is dropped.
  size_t FarEndSend(const uint8_t* pData, size_t nCount);
  std::vector<uint8_t> TakeFarEndReceived();

 private:
  struct Frame {
    bool bBusy = false;
    uint8_t nByte = 0;
    uint64_t nEndNs = 0;
  };

  void StartFrames();
  void FinishTxFrame();
  void FinishFarFrame();
  void ReceiveByte(uint8_t nByte);
  void UpdateInputFlow();
  void UpdateLines();
  void RecordError(uint16_t nSerialState, uint32_t nLineError);
  void ApplyControlMode(uint32_t nOld, uint32_t nNew, bool* pManual);
  void Shift(uint64_t nBackNs);

  CLineEvents& m_events;
  CommState m_state;
  uint64_t m_nNowNs = 0;
  uint64_t m_nFrameNs = 0;

  // Transmitter.
  CByteRing m_tx{kTxBufferSize};
  Frame m_txFrame;
  uint64_t m_nFramesSent = 0;
  bool m_bXoffReceived = false;   // output held by a received XOFF
  bool m_bXoffCommanded = false;  // output held by the kSetXoff line command
  bool m_bBreakOut = false;
  int m_nFlowChar = -1;  // XON or XOFF waiting to go out ahead of the data

  // Receiver.
  CByteRing m_rx{kRxBufferSize};
  bool m_bInputStopped = false;
  uint16_t m_nErrors = 0;      // kSerialState... error bits since the last notification
  uint32_t m_nLineErrors = 0;  // kLineError... bits since the port last took them

  // Lines.
  bool m_bDtrManual = false;
  bool m_bRtsManual = false;
  LineLevels m_levels;

  // Far end: the cable's plug and what its other end drives and sends.
  bool m_bPlug = true;
  bool m_bDrivenCts = false;
  bool m_bDrivenDsr = false;
  bool m_bDrivenDcd = false;
  bool m_bDrivenRi = false;
  CByteRing m_farTx{kFarEndBufferSize};
  Frame m_farFrame;
  CByteRing m_farRx{kFarEndBufferSize};
};

}  // namespace qb

// Serial port records and codes shared by the programs and every serial backend.
#pragma once

#include <cstdint>

namespace qb {

// Line settings and flow control of a serial port. Flags is a 32-bit word whose bits are
// given by the kFlag... constants, so flow-control changes can be made as plain bit masks.
struct CommState {
  uint32_t BaudRate = 9600;
  uint32_t Flags = 0x0001;  // binary mode
  uint16_t XonLim = 2048;
  uint16_t XoffLim = 512;
  uint8_t ByteSize = 8;
  uint8_t Parity = 0;    // kNoParity ... kSpaceParity
  uint8_t StopBits = 0;  // kOneStopBit, kOne5StopBits, kTwoStopBits
  char XonChar = 0x11;
  char XoffChar = 0x13;
  char ErrorChar = 0;
  char EofChar = 0;
  char EvtChar = 0;

  bool operator==(const CommState&) const = default;
};

// Bits of CommState::Flags.
constexpr uint32_t kFlagBinary = 0x0001;
constexpr uint32_t kFlagParity = 0x0002;
constexpr uint32_t kFlagOutxCtsFlow = 0x0004;
constexpr uint32_t kFlagOutxDsrFlow = 0x0008;
constexpr uint32_t kFlagDtrControlMask = 0x0030;  // 2 bits at 4: kDtrControl...
constexpr uint32_t kFlagDsrSensitivity = 0x0040;
constexpr uint32_t kFlagTxContinueOnXoff = 0x0080;
constexpr uint32_t kFlagOutX = 0x0100;
constexpr uint32_t kFlagInX = 0x0200;
constexpr uint32_t kFlagErrorChar = 0x0400;
constexpr uint32_t kFlagNull = 0x0800;
constexpr uint32_t kFlagRtsControlMask = 0x3000;  // 2 bits at 12: kRtsControl...
constexpr uint32_t kFlagAbortOnError = 0x4000;
constexpr int kDtrControlShift = 4;
constexpr int kRtsControlShift = 12;

constexpr uint32_t kDtrControlDisable = 0;
constexpr uint32_t kDtrControlEnable = 1;
constexpr uint32_t kDtrControlHandshake = 2;
constexpr uint32_t kRtsControlDisable = 0;
constexpr uint32_t kRtsControlEnable = 1;
constexpr uint32_t kRtsControlHandshake = 2;
constexpr uint32_t kRtsControlToggle = 3;

inline uint32_t DtrControl(const CommState& s) {
  return (s.Flags & kFlagDtrControlMask) >> kDtrControlShift;
}
inline uint32_t RtsControl(const CommState& s) {
  return (s.Flags & kFlagRtsControlMask) >> kRtsControlShift;
}

constexpr uint8_t kNoParity = 0;
constexpr uint8_t kOddParity = 1;
constexpr uint8_t kEvenParity = 2;
constexpr uint8_t kMarkParity = 3;
constexpr uint8_t kSpaceParity = 4;

constexpr uint8_t kOneStopBit = 0;
constexpr uint8_t kOne5StopBits = 1;
constexpr uint8_t kTwoStopBits = 2;

// Time-outs of a port, in milliseconds. With ReadIntervalTimeout 0xFFFFFFFF and both read
// totals 0 a read returns at once; a write of n bytes ends after at most
// WriteTotalTimeoutMultiplier * n + WriteTotalTimeoutConstant.
struct CommTimeouts {
  uint32_t ReadIntervalTimeout = 0;
  uint32_t ReadTotalTimeoutMultiplier = 0;
  uint32_t ReadTotalTimeoutConstant = 0;
  uint32_t WriteTotalTimeoutMultiplier = 0;
  uint32_t WriteTotalTimeoutConstant = 0;

  bool operator==(const CommTimeouts&) const = default;
};

// Line events (the event mask and the mask a completed wait reports).
constexpr uint32_t kEvRxChar = 0x0001;
constexpr uint32_t kEvRxFlag = 0x0002;
constexpr uint32_t kEvTxEmpty = 0x0004;
constexpr uint32_t kEvCts = 0x0008;
constexpr uint32_t kEvDsr = 0x0010;
constexpr uint32_t kEvRlsd = 0x0020;
constexpr uint32_t kEvBreak = 0x0040;
constexpr uint32_t kEvErr = 0x0080;
constexpr uint32_t kEvRing = 0x0100;

// Modem status: the input lines as the port reads them, and the output lines it drives.
constexpr uint32_t kModemDtrOn = 0x0001;
constexpr uint32_t kModemRtsOn = 0x0002;
constexpr uint32_t kModemCtsOn = 0x0010;
constexpr uint32_t kModemDsrOn = 0x0020;
constexpr uint32_t kModemRingOn = 0x0040;
constexpr uint32_t kModemRlsdOn = 0x0080;

// Line errors seen since they were last taken (a bit mask).
constexpr uint32_t kLineErrorOverrun = 0x0002;
constexpr uint32_t kLineErrorParity = 0x0004;
constexpr uint32_t kLineErrorFraming = 0x0008;
constexpr uint32_t kLineErrorBreak = 0x0010;

// Line commands.
constexpr uint32_t kSetXoff = 1;
constexpr uint32_t kSetXon = 2;
constexpr uint32_t kSetRts = 3;
constexpr uint32_t kClrRts = 4;
constexpr uint32_t kSetDtr = 5;
constexpr uint32_t kClrDtr = 6;
constexpr uint32_t kSetBreak = 8;
constexpr uint32_t kClrBreak = 9;

}  // namespace qb

/*
 * Translates between the port's CommState record and Linux termios2. It handles the rate, the byte
 * size, parity (including mark and space through CMSPAR), stop bits, CTS/RTS handshake and
 * XON/XOFF flow control. CommStateToTermios checks the whole record before it touches the termios
 * and rewrites only the bits it owns, so every other flag, such as those MakeRaw sets, stays as it
 * was. TermiosToCommState reads a termios back on top of a remembered record, which supplies the
 * fields termios has no place for. TermiosKeeps compares the owned bits of what was asked with
 * what the driver ended up holding, so settings the tty dropped can be detected.
 */
#include "device/posix/termios_settings.h"

#include <iterator>

namespace qb {
namespace {

struct RateCode {
  tcflag_t nCode;
  uint32_t nRate;
};

// The kernel's fixed rate codes: written for these rates, BOTHER for all others.
constexpr RateCode kRateCodes[] = {
    {B0, 0},
    {B50, 50},
    {B75, 75},
    {B110, 110},
    {B134, 134},
    {B150, 150},
    {B200, 200},
    {B300, 300},
    {B600, 600},
    {B1200, 1200},
    {B1800, 1800},
    {B2400, 2400},
    {B4800, 4800},
    {B9600, 9600},
    {B19200, 19200},
    {B38400, 38400},
    {B57600, 57600},
    {B115200, 115200},
    {B230400, 230400},
    {B460800, 460800},
    {B500000, 500000},
    {B576000, 576000},
    {B921600, 921600},
    {B1000000, 1000000},
    {B1152000, 1152000},
    {B1500000, 1500000},
    {B2000000, 2000000},
    {B2500000, 2500000},
    {B3000000, 3000000},
    {B3500000, 3500000},
    {B4000000, 4000000},
};

// A code not in the table gives 0, the same as B0. Under BOTHER the rate comes from the speed
// field instead.
uint32_t RateOfCode(tcflag_t nCode, speed_t nOtherSpeed) {
  if (nCode == BOTHER) return nOtherSpeed;
  for (const RateCode& r : kRateCodes) {
    if (r.nCode == nCode) return r.nRate;
  }
  return 0;
}

// B0 is skipped, so a rate of 0 never turns into the hang-up code. For example, 9600 gives B9600,
// while 31250 gives BOTHER.
tcflag_t CodeOfRate(uint32_t nRate) {
  for (const RateCode& r : kRateCodes) {
    if (r.nRate == nRate && r.nCode != B0) return r.nCode;
  }
  return BOTHER;
}

// Indexed by ByteSize minus 5: for example, 7 picks CS7.
constexpr tcflag_t kSizeCodes[] = {CS5, CS6, CS7, CS8};

// The cflag and iflag bits that CommStateToTermios owns.
constexpr tcflag_t kLineCflags = CSIZE | CSTOPB | PARENB | PARODD | CMSPAR | CRTSCTS;
// TermiosKeeps compares only these bits and kLineCflags. IXANY is cleared by CommStateToTermios
// but not compared.
constexpr tcflag_t kFlowIflags = IXON | IXOFF;

// An unknown parity value fails and leaves *pFlags unset.
bool ParityFlags(uint8_t nParity, tcflag_t* pFlags) {
  switch (nParity) {
    case kNoParity:
      *pFlags = 0;
      return true;
    case kOddParity:
      *pFlags = PARENB | PARODD;
      return true;
    case kEvenParity:
      *pFlags = PARENB;
      return true;
    case kMarkParity:  // CMSPAR: the parity bit is always PARODD's value
      *pFlags = PARENB | CMSPAR | PARODD;
      return true;
    case kSpaceParity:
      *pFlags = PARENB | CMSPAR;
      return true;
    default:
      return false;
  }
}

// CSTOPB means a different thing depending on the byte size, so only the matching value passes.
// For example, 5 bits with kTwoStopBits fails, and 8 bits with kOne5StopBits fails.
bool StopBitFlags(uint8_t nStopBits, uint8_t nByteSize, tcflag_t* pFlags) {
  if (nStopBits == kOneStopBit) {
    *pFlags = 0;
    return true;
  }
  // A UART's second stop bit lasts half a bit with 5-bit characters, a whole bit otherwise.
  uint8_t nCstopbMeans = nByteSize == 5 ? kOne5StopBits : kTwoStopBits;
  *pFlags = CSTOPB;
  return nStopBits == nCstopbMeans;
}

}  // namespace

uint32_t OutputRate(const termios2& t) {
  return RateOfCode(t.c_cflag & CBAUD, t.c_ospeed);
}

uint32_t InputRate(const termios2& t) {
  tcflag_t nCode = (t.c_cflag & CIBAUD) >> IBSHIFT;
  // With an input code of B0, the input rate is taken to be the output rate.
  if (nCode == B0) return OutputRate(t);  // no input code: input follows output
  return RateOfCode(nCode, t.c_ispeed);
}

// Turns off input translation, flow control, echo, canonical mode and signals, and sets 8 bits
// without parity. CLOCAL makes the tty ignore the modem lines. VMIN 1 with VTIME 0 makes a
// blocking read wait for at least one byte. The rate is left as it is.
void MakeRaw(termios2* pT) {
  pT->c_iflag &= ~static_cast<tcflag_t>(BRKINT | PARMRK | INPCK | ISTRIP | INLCR | IGNCR | ICRNL |
                                        IUCLC | IXON | IXOFF | IXANY | IMAXBEL);
  pT->c_iflag |= IGNBRK;
  pT->c_oflag &= ~static_cast<tcflag_t>(OPOST);
  pT->c_lflag &=
      ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK | ECHONL | ICANON | ISIG | IEXTEN | XCASE);
  pT->c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CMSPAR | CRTSCTS);
  pT->c_cflag |= CS8 | CREAD | CLOCAL;
  pT->c_cc[VMIN] = 1;
  pT->c_cc[VTIME] = 0;
}

// Every check comes before the first write to *pT, so a refused record leaves the termios
// untouched.
bool CommStateToTermios(const CommState& state, termios2* pT) {
  if (state.BaudRate == 0) return false;
  if (state.ByteSize < 5 || state.ByteSize > 8) return false;
  tcflag_t nParity = 0;
  if (!ParityFlags(state.Parity, &nParity)) return false;
  tcflag_t nStop = 0;
  if (!StopBitFlags(state.StopBits, state.ByteSize, &nStop)) return false;

  bool bCtsFlow = (state.Flags & kFlagOutxCtsFlow) != 0;
  uint32_t nRts = RtsControl(state);
  // RTS toggling has no termios equivalent.
  if (nRts == kRtsControlToggle) return false;
  // CRTSCTS ties RTS handshake and CTS flow together, so one cannot be asked for without the
  // other.
  if (nRts == kRtsControlHandshake && !bCtsFlow) return false;
  bool bOutX = (state.Flags & kFlagOutX) != 0;
  bool bInX = (state.Flags & kFlagInX) != 0;
  // With XON and XOFF set to the same character, the two could not be told apart.
  if ((bOutX || bInX) && state.XonChar == state.XoffChar) return false;

  // Clears only the owned line bits and both rate codes. CREAD, CLOCAL and the rest survive.
  tcflag_t nCflag = pT->c_cflag & ~(kLineCflags | CBAUD | CIBAUD);
  nCflag |= kSizeCodes[state.ByteSize - 5] | nParity | nStop;
  if (bCtsFlow) nCflag |= CRTSCTS;
  // A standard rate goes in with its own code, so that programs that know only those codes
  // (stty, tcgetattr) read it too; other rates need BOTHER and the speed fields.
  tcflag_t nRateCode = CodeOfRate(state.BaudRate);
  // The input code is the output code shifted by IBSHIFT. For 31250, both are BOTHER, and the
  // speed fields carry the rate.
  nCflag |= nRateCode | (nRateCode << IBSHIFT);
  tcflag_t nIflag = pT->c_iflag & ~(kFlowIflags | IXANY);
  if (bOutX) nIflag |= IXON;
  if (bInX) nIflag |= IXOFF;

  pT->c_cflag = nCflag;
  pT->c_iflag = nIflag;
  // The speed fields are always filled, but OutputRate and InputRate read them only under BOTHER.
  pT->c_ospeed = state.BaudRate;
  pT->c_ispeed = state.BaudRate;
  pT->c_cc[VSTART] = static_cast<cc_t>(state.XonChar);
  pT->c_cc[VSTOP] = static_cast<cc_t>(state.XoffChar);
  return true;
}

CommState TermiosToCommState(const termios2& t, const CommState& remembered) {
  CommState s = remembered;
  s.BaudRate = OutputRate(t);
  tcflag_t nSize = t.c_cflag & CSIZE;
  // A size code outside CS5 to CS8 keeps the remembered byte size.
  for (size_t i = 0; i < std::size(kSizeCodes); ++i) {
    if (kSizeCodes[i] == nSize) s.ByteSize = static_cast<uint8_t>(5 + i);
  }
  bool bOdd = (t.c_cflag & PARODD) != 0;
  if ((t.c_cflag & PARENB) == 0) {
    s.Parity = kNoParity;
  } else if ((t.c_cflag & CMSPAR) != 0) {
    // With CMSPAR, PARODD set means mark parity and PARODD clear means space parity.
    s.Parity = bOdd ? kMarkParity : kSpaceParity;
  } else {
    s.Parity = bOdd ? kOddParity : kEvenParity;
  }
  if ((t.c_cflag & CSTOPB) == 0) {
    s.StopBits = kOneStopBit;
  } else {
    s.StopBits = nSize == CS5 ? kOne5StopBits : kTwoStopBits;
  }

  // The remembered RTS control stands as long as the tty agrees about CTS flow control.
  bool bCrtscts = (t.c_cflag & CRTSCTS) != 0;
  // For example, if the record had no CTS flow but the tty has CRTSCTS, the record becomes RTS
  // handshake with CTS flow. Any other RTS choice is kept only while the two agree.
  if (bCrtscts != ((s.Flags & kFlagOutxCtsFlow) != 0)) {
    uint32_t nRts = bCrtscts ? kRtsControlHandshake : kRtsControlEnable;
    s.Flags &= ~(kFlagOutxCtsFlow | kFlagRtsControlMask);
    s.Flags |= nRts << kRtsControlShift;
    if (bCrtscts) s.Flags |= kFlagOutxCtsFlow;
  }
  s.Flags &= ~(kFlagOutX | kFlagInX);
  if ((t.c_iflag & IXON) != 0) s.Flags |= kFlagOutX;
  if ((t.c_iflag & IXOFF) != 0) s.Flags |= kFlagInX;
  s.XonChar = static_cast<char>(t.c_cc[VSTART]);
  s.XoffChar = static_cast<char>(t.c_cc[VSTOP]);
  return s;
}

// Compares only the bits CommStateToTermios owns, plus the rates as they would be read. A driver
// changing other flags therefore does not count, but a pseudo-terminal turning 7 bits into 8 does.
bool TermiosKeeps(const termios2& wanted, const termios2& got) {
  return (wanted.c_cflag & kLineCflags) == (got.c_cflag & kLineCflags) &&
         (wanted.c_iflag & kFlowIflags) == (got.c_iflag & kFlowIflags) &&
         wanted.c_cc[VSTART] == got.c_cc[VSTART] && wanted.c_cc[VSTOP] == got.c_cc[VSTOP] &&
         OutputRate(wanted) == OutputRate(got) && InputRate(wanted) == InputRate(got);
}

}  // namespace qb

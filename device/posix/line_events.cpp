/*
 * Turns what the kernel reports about a tty into event, line-error and modem-status bits.
 * ReadLineSnapshot takes one look. EventsBetween and LineErrorsBetween compare two looks by
 * inequality, so a wrapped counter still counts as a change. CLineEventTracker keeps the last look
 * and gathers masked events until they are taken.
 */
#include "device/posix/line_events.h"

#include <linux/serial.h>
#include <sys/ioctl.h>

#include "device/comm.h"

namespace qb {

LineSnapshot ReadLineSnapshot(int hFd) {
  LineSnapshot s;
  serial_icounter_struct counters{};
  // The two ioctls are tried independently. A tty failing one, as a pseudo-terminal does, leaves
  // that part's flag false.
  if (::ioctl(hFd, TIOCGICOUNT, &counters) == 0) {
    s.bHasCounters = true;
    s.nCts = static_cast<uint32_t>(counters.cts);
    s.nDsr = static_cast<uint32_t>(counters.dsr);
    s.nRing = static_cast<uint32_t>(counters.rng);
    s.nDcd = static_cast<uint32_t>(counters.dcd);
    s.nBreaks = static_cast<uint32_t>(counters.brk);
    s.nFraming = static_cast<uint32_t>(counters.frame);
    s.nParity = static_cast<uint32_t>(counters.parity);
    // The UART and buffer overrun counts fold into one. The 32-bit sums may wrap, which is
    // harmless because they are only compared for inequality.
    s.nOverruns =
        static_cast<uint32_t>(counters.overrun) + static_cast<uint32_t>(counters.buf_overrun);
    s.nErrors = s.nFraming + s.nParity + s.nOverruns;
  }
  int nLines = 0;
  if (::ioctl(hFd, TIOCMGET, &nLines) == 0) {
    s.bHasLines = true;
    s.nLines = static_cast<uint32_t>(nLines);
  }
  return s;
}

uint32_t EventsBetween(const LineSnapshot& before, const LineSnapshot& after) {
  uint32_t nEvents = 0;
  if (before.bHasCounters && after.bHasCounters) {
    // Inequality, not growth, so a counter going from 0xFFFFFFFF to 0 still yields its event.
    if (before.nCts != after.nCts) nEvents |= kEvCts;
    if (before.nDsr != after.nDsr) nEvents |= kEvDsr;
    if (before.nDcd != after.nDcd) nEvents |= kEvRlsd;
    if (before.nRing != after.nRing) nEvents |= kEvRing;
    if (before.nBreaks != after.nBreaks) nEvents |= kEvBreak;
    if (before.nErrors != after.nErrors) nEvents |= kEvErr;
  }
  // Some drivers count only some lines; the line state covers the rest.
  if (before.bHasLines && after.bHasLines) {
    // The XOR keeps the bits that differ. Only the four input lines are mapped, so DTR or RTS
    // moves give no event.
    uint32_t nChanged = before.nLines ^ after.nLines;
    if ((nChanged & TIOCM_CTS) != 0) nEvents |= kEvCts;
    if ((nChanged & TIOCM_DSR) != 0) nEvents |= kEvDsr;
    if ((nChanged & TIOCM_CD) != 0) nEvents |= kEvRlsd;
    if ((nChanged & TIOCM_RNG) != 0) nEvents |= kEvRing;
  }
  return nEvents;
}

uint32_t LineErrorsBetween(const LineSnapshot& before, const LineSnapshot& after) {
  // Without counters on both sides no error kind can be told, even if line states differ.
  if (!before.bHasCounters || !after.bHasCounters) return 0;
  uint32_t nErrors = 0;
  if (before.nFraming != after.nFraming) nErrors |= kLineErrorFraming;
  if (before.nParity != after.nParity) nErrors |= kLineErrorParity;
  if (before.nOverruns != after.nOverruns) nErrors |= kLineErrorOverrun;
  if (before.nBreaks != after.nBreaks) nErrors |= kLineErrorBreak;
  return nErrors;
}

// On false, *pStatus is left untouched.
bool ModemStatusOf(const LineSnapshot& now, uint32_t* pStatus) {
  if (!now.bHasLines) return false;
  struct Bit {
    uint32_t nTiocm;
    uint32_t nModem;
  };
  constexpr Bit kBits[] = {{TIOCM_DTR, kModemDtrOn},  {TIOCM_RTS, kModemRtsOn},
                           {TIOCM_CTS, kModemCtsOn},  {TIOCM_DSR, kModemDsrOn},
                           {TIOCM_RNG, kModemRingOn}, {TIOCM_CD, kModemRlsdOn}};
  uint32_t nStatus = 0;
  for (const Bit& bit : kBits) {
    // TIOCM bits outside the table, such as TIOCM_LE, are dropped.
    if ((now.nLines & bit.nTiocm) != 0) nStatus |= bit.nModem;
  }
  *pStatus = nStatus;
  return true;
}

void CLineEventTracker::Reset(uint32_t nMask, const LineSnapshot& now) {
  m_nMask = nMask;
  m_nPending = 0;
  m_last = now;
}

void CLineEventTracker::Update(const LineSnapshot& now) {
  // Events outside the mask are discarded here and never pend, so a later wider mask cannot
  // recover them. m_last advances either way.
  m_nPending |= EventsBetween(m_last, now) & m_nMask;
  m_last = now;
}

uint32_t CLineEventTracker::Take() {
  uint32_t n = m_nPending;
  m_nPending = 0;
  return n;
}

}  // namespace qb

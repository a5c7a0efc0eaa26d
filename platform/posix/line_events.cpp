/*
 * Works out serial line events from two snapshots of a tty. ReadLineSnapshot records the driver's
 * interrupt counters and the modem line bits, each only if its ioctl succeeds. EventsBetween
 * compares two snapshots. CLineEventTracker keeps the last snapshot and ORs the requested events
 * into a pending set until Take clears it.
 */
#include "platform/posix/line_events.h"

#include <linux/serial.h>
#include <sys/ioctl.h>

#include "platform/comm.h"

namespace qb {

LineSnapshot ReadLineSnapshot(int hFd) {
  LineSnapshot s;
  serial_icounter_struct counters{};
  if (::ioctl(hFd, TIOCGICOUNT, &counters) == 0) {
    s.bHasCounters = true;
    s.nCts = static_cast<uint32_t>(counters.cts);
    s.nDsr = static_cast<uint32_t>(counters.dsr);
    s.nRing = static_cast<uint32_t>(counters.rng);
    s.nDcd = static_cast<uint32_t>(counters.dcd);
    s.nBreaks = static_cast<uint32_t>(counters.brk);
    // Frame, parity, overrun and buffer-overrun counts are summed into one number, since a change
    // in any of them maps to kEvErr.
    s.nErrors = static_cast<uint32_t>(counters.frame) + static_cast<uint32_t>(counters.parity) +
                static_cast<uint32_t>(counters.overrun) +
                static_cast<uint32_t>(counters.buf_overrun);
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
    // A counter that moved catches a line that toggled and came back between snapshots, which the
    // line bits alone would miss.
    if (before.nCts != after.nCts) nEvents |= kEvCts;
    if (before.nDsr != after.nDsr) nEvents |= kEvDsr;
    if (before.nDcd != after.nDcd) nEvents |= kEvRlsd;
    if (before.nRing != after.nRing) nEvents |= kEvRing;
    if (before.nBreaks != after.nBreaks) nEvents |= kEvBreak;
    if (before.nErrors != after.nErrors) nEvents |= kEvErr;
  }
  // Some drivers count only some lines; the line state covers the rest.
  if (before.bHasLines && after.bHasLines) {
    // XOR keeps only the bits that differ: CTS set before and clear after leaves TIOCM_CTS, which
    // gives kEvCts.
    uint32_t nChanged = before.nLines ^ after.nLines;
    if ((nChanged & TIOCM_CTS) != 0) nEvents |= kEvCts;
    if ((nChanged & TIOCM_DSR) != 0) nEvents |= kEvDsr;
    if ((nChanged & TIOCM_CD) != 0) nEvents |= kEvRlsd;
    if ((nChanged & TIOCM_RNG) != 0) nEvents |= kEvRing;
  }
  return nEvents;
}

void CLineEventTracker::Reset(uint32_t nMask, const LineSnapshot& now) {
  m_nMask = nMask;
  m_nPending = 0;
  m_last = now;
}

void CLineEventTracker::Update(const LineSnapshot& now) {
  // Events outside the mask are dropped; the rest pile up until Take clears them.
  m_nPending |= EventsBetween(m_last, now) & m_nMask;
  m_last = now;
}

uint32_t CLineEventTracker::Take() {
  uint32_t n = m_nPending;
  m_nPending = 0;
  return n;
}

}  // namespace qb

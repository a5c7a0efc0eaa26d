// Line events of a tty from what the kernel tells about it: the modem-line state (TIOCMGET)
// and the driver's counters of line changes, breaks and receive errors (TIOCGICOUNT). The
// counters let a change be seen even when a line went and came back between two looks.
#pragma once

#include <cstdint>

namespace qb {

// One look at a tty. A tty without modem lines (a pseudo-terminal) has neither part.
struct LineSnapshot {
  bool bHasCounters = false;
  uint32_t nCts = 0;  // changes counted per line
  uint32_t nDsr = 0;
  uint32_t nRing = 0;
  uint32_t nDcd = 0;
  uint32_t nBreaks = 0;
  uint32_t nErrors = 0;   // framing, parity and overrun errors (in the UART and in the buffer)
  uint32_t nFraming = 0;  // the same errors by kind
  uint32_t nParity = 0;
  uint32_t nOverruns = 0;
  bool bHasLines = false;
  uint32_t nLines = 0;  // TIOCM_* bits
};

// Reads what the tty at hFd supports of a snapshot.
LineSnapshot ReadLineSnapshot(int hFd);

// The line events (kEvCts, kEvDsr, kEvRlsd, kEvRing, kEvBreak, kEvErr) between two looks.
uint32_t EventsBetween(const LineSnapshot& before, const LineSnapshot& after);

// Which line errors (kLineError... bits, breaks included) the counters grew by between two
// looks; 0 when either look has no counters.
uint32_t LineErrorsBetween(const LineSnapshot& before, const LineSnapshot& after);

// The modem lines of a look as kModem... bits; false when the look has no line state.
bool ModemStatusOf(const LineSnapshot& now, uint32_t* pStatus);

// The events of a port that nobody has taken yet. Events outside the mask are dropped when
// they are seen; the others wait until taken, however many waits later that is.
class CLineEventTracker {
 public:
  // A new mask: what was pending is forgotten and now becomes the point of comparison.
  void Reset(uint32_t nMask, const LineSnapshot& now);
  void Update(const LineSnapshot& now);
  uint32_t Pending() const { return m_nPending; }
  uint32_t Mask() const { return m_nMask; }
  // The pending events, which are then cleared.
  uint32_t Take();

 private:
  uint32_t m_nMask = 0;
  uint32_t m_nPending = 0;
  LineSnapshot m_last;
};

}  // namespace qb

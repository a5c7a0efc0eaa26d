/*
 * Checks the line-event functions on hand-built snapshots. Each table case changes a copy of a
 * base snapshot and compares the resulting bits, with a name to tell failing cases apart. The
 * tracker test walks a sequence of updates, takes and mask resets on one snapshot changed step by
 * step.
 */
#include "device/posix/line_events.h"

#include <sys/ioctl.h>

#include <gtest/gtest.h>

#include "device/comm.h"

namespace qb {
namespace {

// Base look: both parts present, counters at zero, CTS and DSR up. Clearing CTS or raising CD, RI
// or the outputs therefore changes the line state.
LineSnapshot Counted() {
  LineSnapshot s;
  s.bHasCounters = true;
  s.bHasLines = true;
  s.nLines = TIOCM_CTS | TIOCM_DSR;
  return s;
}

TEST(LineEventsTest, EachKindOfChangeBecomesItsEvent) {
  struct Case {
    const char* pszWhat;
    void (*change)(LineSnapshot*);
    uint32_t nEvents;
  };
  const Case cases[] = {
      {"nothing", [](LineSnapshot*) {}, 0},
      {"CTS counted", [](LineSnapshot* p) { ++p->nCts; }, kEvCts},
      {"DSR counted", [](LineSnapshot* p) { ++p->nDsr; }, kEvDsr},
      {"DCD counted", [](LineSnapshot* p) { ++p->nDcd; }, kEvRlsd},
      {"ring counted", [](LineSnapshot* p) { ++p->nRing; }, kEvRing},
      {"break", [](LineSnapshot* p) { ++p->nBreaks; }, kEvBreak},
      {"receive error", [](LineSnapshot* p) { p->nErrors += 3; }, kEvErr},
      // A line that went and came back between two looks: the state is the same.
      {"CTS toggled twice", [](LineSnapshot* p) { p->nCts += 2; }, kEvCts},
      {"counter wrapped", [](LineSnapshot* p) { p->nDsr = 0; }, kEvDsr},
      // A driver that does not count a line still shows its state.
      {"DCD raised, not counted", [](LineSnapshot* p) { p->nLines |= TIOCM_CD; }, kEvRlsd},
      {"CTS dropped, not counted", [](LineSnapshot* p) { p->nLines &= ~TIOCM_CTS; }, kEvCts},
      {"RI raised, not counted", [](LineSnapshot* p) { p->nLines |= TIOCM_RNG; }, kEvRing},
      {"outputs moved", [](LineSnapshot* p) { p->nLines ^= TIOCM_DTR | TIOCM_RTS; }, 0},
      {"CTS and DSR and a break",
       [](LineSnapshot* p) {
         // CTS changes by counter, DSR by line state only, and the break by counter. The three
         // sources must all add up in one result.
         ++p->nCts;
         p->nLines ^= TIOCM_DSR;
         ++p->nBreaks;
       },
       kEvCts | kEvDsr | kEvBreak},
  };
  for (const Case& c : cases) {
    LineSnapshot before = Counted();
    // Starting DSR at the top of its range makes both "DSR counted" (++ wraps to 0) and "counter
    // wrapped" (set to 0) cross the wrap. Both must still give kEvDsr.
    before.nDsr = 0xFFFFFFFF;
    LineSnapshot after = before;
    c.change(&after);
    EXPECT_EQ(EventsBetween(before, after), c.nEvents) << c.pszWhat;
  }
}

// Either look missing both parts gives nothing, even against four counted breaks.
TEST(LineEventsTest, WithoutCountersOrLinesNothingIsSeen) {
  LineSnapshot none;  // a pseudo-terminal
  LineSnapshot counted = Counted();
  counted.nBreaks = 4;
  EXPECT_EQ(EventsBetween(none, none), 0u);
  EXPECT_EQ(EventsBetween(none, counted), 0u);
  EXPECT_EQ(EventsBetween(counted, none), 0u);
}

TEST(LineEventsTest, CounterGrowthNamesTheKindOfLineError) {
  struct Case {
    const char* pszWhat;
    void (*change)(LineSnapshot*);
    uint32_t nErrors;
  };
  const Case cases[] = {
      {"nothing", [](LineSnapshot*) {}, 0},
      {"framing", [](LineSnapshot* p) { ++p->nFraming; }, kLineErrorFraming},
      {"parity", [](LineSnapshot* p) { p->nParity += 5; }, kLineErrorParity},
      {"overrun", [](LineSnapshot* p) { ++p->nOverruns; }, kLineErrorOverrun},
      {"break", [](LineSnapshot* p) { ++p->nBreaks; }, kLineErrorBreak},
      {"counter wrapped", [](LineSnapshot* p) { p->nFraming = 0; }, kLineErrorFraming},
      {"line changes are no errors", [](LineSnapshot* p) { ++p->nCts, p->nLines = 0; }, 0},
      {"parity and overrun",
       [](LineSnapshot* p) {
         ++p->nParity;
         ++p->nOverruns;
       },
       kLineErrorParity | kLineErrorOverrun},
  };
  for (const Case& c : cases) {
    LineSnapshot before = Counted();
    // Framing starts at 0xFFFFFFFF so that setting it to 0 crosses the wrap.
    before.nFraming = 0xFFFFFFFF;
    LineSnapshot after = before;
    c.change(&after);
    EXPECT_EQ(LineErrorsBetween(before, after), c.nErrors) << c.pszWhat;
    LineSnapshot none;
    // A before-look without counters gives 0 for every case, whatever the after-look holds.
    EXPECT_EQ(LineErrorsBetween(none, after), 0u) << c.pszWhat << ": no counters before";
  }
}

TEST(LineEventsTest, ModemStatusMapsEveryLineAndNeedsTheLineState) {
  const struct {
    uint32_t nTiocm;
    uint32_t nModem;
  } cases[] = {{0, 0},
               {TIOCM_DTR, kModemDtrOn},
               {TIOCM_RTS, kModemRtsOn},
               {TIOCM_CTS, kModemCtsOn},
               {TIOCM_DSR, kModemDsrOn},
               {TIOCM_RNG, kModemRingOn},
               {TIOCM_CD, kModemRlsdOn},
               {TIOCM_DTR | TIOCM_CD | TIOCM_LE, kModemDtrOn | kModemRlsdOn}};
  for (const auto& c : cases) {
    LineSnapshot s;
    s.bHasLines = true;
    s.nLines = c.nTiocm;
    // Primed with 0xFFFF, so a match proves the whole value is written rather than OR-ed into. The
    // last case's TIOCM_LE has no modem bit and must vanish.
    uint32_t nStatus = 0xFFFF;
    ASSERT_TRUE(ModemStatusOf(s, &nStatus)) << c.nTiocm;
    EXPECT_EQ(nStatus, c.nModem) << c.nTiocm;
  }
  uint32_t nStatus = 0;
  // A default look has no line state, so the call must fail.
  EXPECT_FALSE(ModemStatusOf(LineSnapshot{}, &nStatus)) << "a pseudo-terminal has no lines";
}

TEST(LineEventsTest, TheTrackerKeepsMaskedEventsUntilTakenAndDropsTheOthers) {
  CLineEventTracker tracker;
  LineSnapshot s = Counted();
  tracker.Reset(kEvCts | kEvBreak, s);

  // DSR is outside the mask, so this change is dropped at once.
  ++s.nDsr;  // outside the mask
  tracker.Update(s);
  EXPECT_EQ(tracker.Pending(), 0u);

  ++s.nCts;
  tracker.Update(s);
  ++s.nBreaks;
  tracker.Update(s);
  // The update repeats the same look, so EventsBetween finds no difference and the pending bits
  // stay.
  tracker.Update(s);  // a look without change keeps what is pending
  EXPECT_EQ(tracker.Take(), kEvCts | kEvBreak);
  EXPECT_EQ(tracker.Take(), 0u);

  // The DSR change long ago stays dropped when the mask later takes DSR in.
  ++s.nCts;
  // CTS pends here, and the Reset right after must discard it.
  tracker.Update(s);
  tracker.Reset(kEvCts | kEvDsr, s);
  EXPECT_EQ(tracker.Pending(), 0u);  // a new mask forgets what was pending
  // Reset took s as its point of comparison, so an unchanged look adds nothing.
  tracker.Update(s);
  EXPECT_EQ(tracker.Pending(), 0u);
  ++s.nDsr;
  tracker.Update(s);
  // Only the DSR change made after the new mask is reported.
  EXPECT_EQ(tracker.Take(), kEvDsr);
}

}  // namespace
}  // namespace qb

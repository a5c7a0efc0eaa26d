// The port's line-event bookkeeping: the event mask, the events nobody has taken yet, and the
// one waiter slot. Not locked itself; the chip's lock guards it, and the chip wakes sleepers
// when Changed() reports something new.
//
// Each signalled change is one completion: a waiter blocked when the change comes completes
// with exactly that change's events. Changes that come while nobody waits (or after the
// waiter has already completed) are OR-ed into the pending mask and complete the next wait
// at once.
#pragma once

#include <cstdint>

namespace qb {

class CLineEvents {
 public:
  uint32_t Mask() const { return m_nMask; }
  // A new mask ends a pending wait with no events and forgets what was pending.
  void SetMask(uint32_t nMask);
  void Signal(uint32_t nEvents);

  // The waiter slot. pOwner identifies the handle that waits.
  bool IsWaiting() const { return m_pWaiter != nullptr; }
  // Takes the pending events at once (true, *pMask set) or makes pOwner the blocked waiter.
  bool BeginWait(const void* pOwner, uint32_t* pMask);
  // True once the blocked waiter's completion is fixed.
  bool IsCompleted() const { return m_bCompleted; }
  // Leaves the slot; true with the completed mask when the wait completed.
  bool EndWait(uint32_t* pMask);
  // The handle went away: whatever it was waiting for or holding is dropped.
  void Forget(const void* pOwner);

  // Every signalled event has been handed out and its taker is blocked again (or gone).
  bool AllTaken() const;
  // Forgets pending events, the mask and the waiter's outstanding completion (port reset).
  void Reset();

  // Reports (once) that a waiter or a watcher should look again.
  bool TakeChanged();

 private:
  uint32_t m_nMask = 0;
  uint32_t m_nPending = 0;
  const void* m_pWaiter = nullptr;
  bool m_bCompleted = false;
  uint32_t m_nCompletion = 0;
  // The handle that took the last completion and has not come back to wait yet.
  const void* m_pOutstanding = nullptr;
  bool m_bChanged = false;
};

}  // namespace qb

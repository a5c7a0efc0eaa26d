/*
 * Implements the event bookkeeping: events that pass the mask either complete a blocked, not yet
 * completed waiter with exactly those bits, or are OR-ed into m_nPending for the next BeginWait.
 * State changes raise m_bChanged, except a Signal whose events the mask drops.
 */
#include "emulator/line_events.h"

namespace qb {

void CLineEvents::SetMask(uint32_t nMask) {
  m_nMask = nMask;
  m_nPending = 0;
  // A blocked waiter is released with zero events, and whatever was pending is dropped.
  if (m_pWaiter != nullptr && !m_bCompleted) {
    m_bCompleted = true;
    m_nCompletion = 0;
  }
  m_bChanged = true;
}

void CLineEvents::Signal(uint32_t nEvents) {
  // With mask 0x8, a signal of 0x9 keeps only 0x8, and a signal of 0x1 changes nothing.
  nEvents &= m_nMask;
  if (nEvents == 0) return;
  if (m_pWaiter != nullptr && !m_bCompleted) {
    m_bCompleted = true;
    m_nCompletion = nEvents;
  } else {
    m_nPending |= nEvents;
  }
  m_bChanged = true;
}

bool CLineEvents::BeginWait(const void* pOwner, uint32_t* pMask) {
  // The owner has come back to wait, so its earlier completion no longer counts as outstanding.
  if (m_pOutstanding == pOwner) m_pOutstanding = nullptr;
  if (m_nPending != 0) {
    *pMask = m_nPending;
    m_nPending = 0;
    m_pOutstanding = pOwner;
    m_bChanged = true;
    return true;
  }
  m_pWaiter = pOwner;
  m_bCompleted = false;
  m_nCompletion = 0;
  m_bChanged = true;
  return false;
}

bool CLineEvents::EndWait(uint32_t* pMask) {
  bool bCompleted = m_bCompleted;
  if (bCompleted) {
    *pMask = m_nCompletion;
    // The waiter now holds a completion until it waits again or is forgotten, which keeps AllTaken
    // false meanwhile.
    m_pOutstanding = m_pWaiter;
  }
  m_pWaiter = nullptr;
  m_bCompleted = false;
  m_nCompletion = 0;
  m_bChanged = true;
  return bCompleted;
}

void CLineEvents::Forget(const void* pOwner) {
  if (m_pOutstanding == pOwner) m_pOutstanding = nullptr;
  m_bChanged = true;
}

bool CLineEvents::AllTaken() const {
  return m_nPending == 0 && !(m_pWaiter != nullptr && m_bCompleted) && m_pOutstanding == nullptr;
}

void CLineEvents::Reset() {
  m_nMask = 0;
  m_nPending = 0;
  m_pOutstanding = nullptr;
  if (m_pWaiter != nullptr && !m_bCompleted) {
    m_bCompleted = true;
    m_nCompletion = 0;
  }
  m_bChanged = true;
}

bool CLineEvents::TakeChanged() {
  bool b = m_bChanged;
  m_bChanged = false;
  return b;
}

}  // namespace qb

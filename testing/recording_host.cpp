/*
 * Records what dialogs show as text events and stands in for the host's modal and waiting calls.
 * Pane lines are kept as "ID| text", which Lines filters by prefix, and Take hands over the whole
 * log and empties it.
 */
#include "testing/recording_host.h"

#include "base/clock.h"
#include "dialog/box_line.h"

namespace qb {

void CRecordingHost::OnLineAdded(CDialog& dlg, int nId, size_t nIndex) {
  const ControlState* pPane = dlg.Control(nId);
  // A pane id the dialog does not know still records an event, with empty text.
  m_events.push_back(std::to_string(nId) + "| " +
                     (pPane != nullptr ? PaneLineShown(*pPane, nIndex) : std::string()));
}

void CRecordingHost::OnListCleared(CDialog&, int nId) {
  m_events.push_back("clear| " + std::to_string(nId));
}

void CRecordingHost::ShowMessageBox(CDialog&, const std::string& strText,
                                    const std::string& strTitle, MessageIcon icon) {
  m_events.push_back(FormatBoxLine(strTitle, icon, strText));
}

int CRecordingHost::TrackPopupMenu(CDialog&, const MenuTemplate& menu, int, int) {
  ++m_nMenusShown;
  m_events.push_back("menu| " + std::to_string(menu.nId));
  return m_nMenuChoice;
}

void CRecordingHost::ShellOpen(const std::string& strPath) {
  m_events.push_back("open| " + strPath);
}

bool CRecordingHost::PumpWaitingMessages(CDialog& dlg) {
  // Queued lines are drained at once and the pump always reports true.
  dlg.DrainQueuedLines();
  return true;
}

void CRecordingHost::WaitForMessage(CDialog&, uint32_t nTimeoutMs) {
  GetClock().Sleep(nTimeoutMs);
}

std::vector<std::string> CRecordingHost::Lines(int nId) const {
  std::vector<std::string> r;
  std::string prefix = std::to_string(nId) + "| ";
  for (const auto& e : m_events) {
    // rfind from position 0 tests for the prefix only. "1001| " does not match lines of pane
    // 10010, because the bar must follow the number.
    if (e.rfind(prefix, 0) == 0) r.push_back(e.substr(prefix.size()));
  }
  return r;
}

std::vector<std::string> CRecordingHost::Take() {
  std::vector<std::string> r;
  r.swap(m_events);
  return r;
}

}  // namespace qb

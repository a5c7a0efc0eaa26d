// The status bar under the console's template: the port's state (closed, gone, or the name,
// what it maps to and its settings as last read) and the last device failure in plain words.
#include "console/shell/console_dlg.h"
#include "console/shell/console_resource.h"
#include "platform/dialog/failure_keeper.h"
#include "platform/port_status.h"

namespace qb {

enum : size_t { kStatusPort = 0, kStatusReason = kStatusReasonField };

void CConsoleDlg::StartStatusBar() {
  m_pFailures = std::make_unique<CFailureKeeper>(*this);
  OnIdleUpdate();
}

void CConsoleDlg::StopStatusBar() {
  m_pFailures.reset();
}

void CConsoleDlg::ClearFailureReason() {
  if (m_pFailures) m_pFailures->Clear();
}

void CConsoleDlg::OnIdleUpdate() {
  WatchGonePort();
  const int nIndex = GetCurSel(IDC_COM_PORT);
  const std::string strSelected = nIndex < 0 ? std::string() : GetItemText(IDC_COM_PORT, nIndex);
  const std::string strNote = m_strPortNote.empty() ? std::string() : " \u00B7 " + m_strPortNote;
  SetStatusText(kStatusPort, DescribePortState(m_hComPort, strSelected) + strNote);
  SetStatusTip(kStatusPort, DescribePortStateInFull(m_hComPort, strSelected) + strNote);
  SetStatusText(kStatusReason, m_pFailures ? m_pFailures->Text() : std::string());
}

void CConsoleDlg::NoteCommandStopped(std::string strWhat) {
  if (m_pFailures) m_pFailures->Note(std::move(strWhat));
  OnIdleUpdate();
}

}  // namespace qb

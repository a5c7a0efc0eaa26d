// The status bar under the console's template: the port's state (closed, gone, or the name,
// what it maps to and its settings as last read, with the progress of a data write that waits),
// the last device failure in plain words, the modem-line lamps with the last line event's
// detail, and the file a live log goes to.
#include "console/shell/console_dlg.h"
#include "console/shell/console_resource.h"
#include "device/port_status.h"
#include "dialog/failure_keeper.h"

namespace qb {

enum : size_t {
  kStatusPort = 0,
  kStatusReason = kStatusReasonField,
  kStatusLamps = 2,
  kStatusLog = 3
};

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
  std::string strNote;
  for (const std::string* pNote : {&m_strPortNote, &m_strWriteNote}) {
    if (!pNote->empty()) strNote += " \u00B7 " + *pNote;
  }
  const PortStateWords port = DescribePortState(m_hComPort, strSelected);
  SetStatusText(kStatusPort, port.strShort + strNote);
  SetStatusTip(kStatusPort, port.strFull + strNote);
  SetStatusText(kStatusReason, m_pFailures ? m_pFailures->Text() : std::string());
  TakeLineEventsForLamps();
  SetStatusText(kStatusLamps, LineLampsText());
  // The log's field comes with the first log: a console that never logs has no empty one.
  if (!PaneLogPath().empty()) m_bLogField = true;
  if (m_bLogField) {
    SetStatusText(kStatusLog, PaneLogPath().empty() ? std::string() : "Log: " + PaneLogPath());
  }
}

void CConsoleDlg::ShowWriteProgress(std::string strNote) {
  m_strWriteNote = std::move(strNote);
  OnIdleUpdate();
}

void CConsoleDlg::NoteCommandStopped(std::string strWhat) {
  if (m_pFailures) m_pFailures->Note(std::move(strWhat));
  OnIdleUpdate();
}

}  // namespace qb

// Raising and lowering DTR and RTS.
#include "console/shell/console_dlg.h"
#include "console/shell/console_resource.h"

namespace qb {

void CConsoleDlg::OnDtr() {
  const bool bOn = !m_bDtrOn;
  m_bDtrOn = bOn;
  SetDtr(bOn);
}

void CConsoleDlg::OnRts() {
  const bool bOn = !m_bRtsOn;
  m_bRtsOn = bOn;
  SetRts(bOn);
}

// The line command's result is not examined: the line is reported as commanded.
void CConsoleDlg::SetDtr(bool bOn) {
  if (m_hComPort == kInvalidHandle) {
    AppendResponseLine("Choose a COM port to set/clear DTR.");
    return;
  }
  EscapeCommFunction(m_hComPort, bOn ? kSetDtr : kClrDtr);
  CheckDlgButton(IDC_DTR, bOn ? 1 : 0);
  m_bDtrOn = bOn;
  ReadLineLamps();
  AppendResponseLine(bOn ? "SET DTR" : "CLEAR DTR");
}

void CConsoleDlg::SetRts(bool bOn) {
  if (m_hComPort == kInvalidHandle) {
    AppendResponseLine("Choose a COM port to set/clear RTS.");
    return;
  }
  EscapeCommFunction(m_hComPort, bOn ? kSetRts : kClrRts);
  CheckDlgButton(IDC_RTS, bOn ? 1 : 0);
  m_bRtsOn = bOn;
  ReadLineLamps();
  AppendResponseLine(bOn ? "SET RTS" : "CLEAR RTS");
}

}  // namespace qb

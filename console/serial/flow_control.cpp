// The three flow-control modes. Each rewrites the six flow-control fields of the port's
// settings and leaves every other field as the port reported it.
#include "console/shell/console_dlg.h"

namespace qb {
namespace {

// Output waits for CTS and DSR; DTR and RTS handed to the handshake (control code 2).
constexpr uint32_t kHardwareClear = 0x1310;
constexpr uint32_t kHardwareSet = 0x202C;
// XON/XOFF both ways; DTR and RTS held by their disable codes.
constexpr uint32_t kSoftwareClear = 0x303C;
constexpr uint32_t kSoftwareSet = 0x0300;
// All six fields zero.
constexpr uint32_t kNoFlowClear = 0x333C;

void WriteFlowControl(CConsoleDlg& dlg, uint32_t nClear, uint32_t nSet, const char* pszDone) {
  if (dlg.m_hComPort == kInvalidHandle) {
    dlg.AppendResponseLine("Choose a COM port first!");
    return;
  }
  if (!GetCommState(dlg.m_hComPort, &dlg.m_dcb)) {
    dlg.AppendResponseLine("GET port status FAILED.");
    return;
  }
  dlg.m_dcb.Flags = (dlg.m_dcb.Flags & ~nClear) | nSet;
  const bool bSet = SetCommState(dlg.m_hComPort, dlg.m_dcb);
  dlg.ReadLineLamps();  // a handshake mode or its end moves DTR and RTS
  dlg.AppendResponseLine(bSet ? pszDone : "Set flow control FAILED.");
}

}  // namespace

// The radio buttons check themselves when clicked, whatever the outcome.
void CConsoleDlg::OnHardwareFlow() {
  SetHardwareFlowControl();
}

void CConsoleDlg::OnSoftwareFlow() {
  SetSoftwareFlowControl();
}

void CConsoleDlg::OnNoFlow() {
  DisableFlowControl();
}

void CConsoleDlg::SetHardwareFlowControl() {
  WriteFlowControl(*this, kHardwareClear, kHardwareSet, "Set hardware flow control successfully!");
}

void CConsoleDlg::SetSoftwareFlowControl() {
  WriteFlowControl(*this, kSoftwareClear, kSoftwareSet, "Set software flow control successfully!");
}

void CConsoleDlg::DisableFlowControl() {
  WriteFlowControl(*this, kNoFlowClear, 0, "Disable any flow control successfully!");
}

}  // namespace qb

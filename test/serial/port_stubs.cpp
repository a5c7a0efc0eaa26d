// Placeholders until the serial module lands.
#include "test/shell/console_dlg.h"

namespace qb {

// Every handler here returns at once with no effect, so the port, DTR, RTS and flow-control
// controls change nothing, and neither a handle nor any line state is touched.
void CConsoleDlg::OnOpenPort() {}
void CConsoleDlg::OnClosePort() {}
void CConsoleDlg::OnSetPortStatus() {}
void CConsoleDlg::OnGetPortStatus() {}
void CConsoleDlg::OnDtr() {}
void CConsoleDlg::OnRts() {}
void CConsoleDlg::SetDtr(bool) {}
void CConsoleDlg::SetRts(bool) {}
void CConsoleDlg::OnHardwareFlow() {}
void CConsoleDlg::OnSoftwareFlow() {}
void CConsoleDlg::OnNoFlow() {}
void CConsoleDlg::SetHardwareFlowControl() {}
void CConsoleDlg::SetSoftwareFlowControl() {}
void CConsoleDlg::DisableFlowControl() {}
void CConsoleDlg::OnDestroy() {}
void CConsoleDlg::StopMonitor() {}

}  // namespace qb

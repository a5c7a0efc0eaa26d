/*
 * Each step calls the dialog's own handlers in a fixed order. On open it checks N/F and disables
 * flow control, then applies the line settings, opens the driver and raises DTR and RTS. On close
 * it lowers the lines, clears the buttons, then drops the driver.
 */
#include "console/serial/port_preparation.h"

#include "console/shell/console_dlg.h"
#include "console/shell/console_resource.h"

namespace qb {

void PrepareAfterTimeouts(CConsoleDlg& dlg) {
  dlg.CheckDlgButton(IDC_HW_FLOW, 0);
  dlg.CheckDlgButton(IDC_SW_FLOW, 0);
  dlg.CheckDlgButton(IDC_NO_FLOW, 1);
  dlg.DisableFlowControl();
}

void PrepareAfterMonitorStart(CConsoleDlg& dlg) {
  dlg.OnSetPortStatus();
  dlg.OnOpenDrv();
  dlg.SetDtr(true);
  dlg.SetRts(true);
}

void PrepareBeforePortClose(CConsoleDlg& dlg) {
  dlg.SetDtr(false);
  dlg.SetRts(false);
  dlg.CheckDlgButton(IDC_HW_FLOW, 0);
  dlg.CheckDlgButton(IDC_SW_FLOW, 0);
  dlg.CheckDlgButton(IDC_NO_FLOW, 0);
}

void PrepareAfterPortClose(CConsoleDlg& dlg) {
  dlg.OnCloseDrv();
}

}  // namespace qb

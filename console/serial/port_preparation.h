// The steps that other commands add to opening and closing a port, each run at its fixed
// point of the sequence and exactly as its own button would run it, with its own lines.
#pragma once

namespace qb {

class CConsoleDlg;

// After the time-outs are written: "N/F" checked, flow control off.
void PrepareAfterTimeouts(CConsoleDlg& dlg);
// Last step of an open: the dialog's line settings, the driver connection, DTR and RTS raised.
void PrepareAfterMonitorStart(CConsoleDlg& dlg);
// Before the handle is closed: DTR and RTS lowered, the flow-control buttons cleared.
void PrepareBeforePortClose(CConsoleDlg& dlg);
// Last step of a close: the driver connection dropped.
void PrepareAfterPortClose(CConsoleDlg& dlg);

}  // namespace qb

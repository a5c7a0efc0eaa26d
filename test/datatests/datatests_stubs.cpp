// Placeholders until the data-test module lands.
#include "test/shell/console_dlg.h"

namespace qb {

void CConsoleDlg::OnWriteData() {}
void CConsoleDlg::OnReadData() {}
void CConsoleDlg::OnSendTxt() {}
void CConsoleDlg::OnOpenTxt() {}
void CConsoleDlg::OnLoopCheck() {}

}  // namespace qb

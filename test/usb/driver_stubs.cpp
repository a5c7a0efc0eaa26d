// Placeholders until the driver connection lands.
#include "test/shell/console_dlg.h"

namespace qb {

void CConsoleDlg::OnOpenDrv() {}
void CConsoleDlg::OnCloseDrv() {}
void CConsoleDlg::OnVendorSet() {}
void CConsoleDlg::OnVendorGet() {}
void CConsoleDlg::OnSetLineState() {}
void CConsoleDlg::OnFeatureSet() {}
void CConsoleDlg::OnFeatureGet() {}
void CConsoleDlg::OnFeatureClear() {}

}  // namespace qb

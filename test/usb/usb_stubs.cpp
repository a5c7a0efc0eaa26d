// Placeholders until the bridge-command module lands.
#include "test/shell/console_dlg.h"

namespace qb {

// Every handler here returns at once: the descriptor, interrupt, bulk, EEPROM and GP0/GP1 commands
// send nothing and add no pane line, and AppendFieldLine ignores both its value and its text.
void CConsoleDlg::OnDeviceDesc() {}
void CConsoleDlg::OnConfigDesc() {}
void CConsoleDlg::OnStringDesc() {}
void CConsoleDlg::AppendFieldLine(uint32_t, const char*) {}
void CConsoleDlg::OnReadInterrupt() {}
void CConsoleDlg::OnWriteBulk() {}
void CConsoleDlg::OnReadBulk() {}
void CConsoleDlg::OnIncrement() {}
void CConsoleDlg::OnEepromWrite() {}
void CConsoleDlg::OnEepromReadData() {}
void CConsoleDlg::OnEepromReadStatus() {}
void CConsoleDlg::OnGp0OutputEnable() {}
void CConsoleDlg::OnGp0Get() {}
void CConsoleDlg::OnGp0Set() {}
void CConsoleDlg::OnGp1OutputEnable() {}
void CConsoleDlg::OnGp1Get() {}
void CConsoleDlg::OnGp1Set() {}

}  // namespace qb

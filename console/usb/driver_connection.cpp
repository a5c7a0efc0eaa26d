// The driver handle on which every bridge request travels. On the NT family it is the open
// COM port's own handle, borrowed and never closed here; on the 9x family it is a handle of
// its own on the driver's device named in "Driver Name".
#include <string>

#include "console/shell/console_dlg.h"
#include "console/shell/console_resource.h"

namespace qb {

void CConsoleDlg::OnOpenDrv() {
  if (m_hDriver != kInvalidHandle) {
    if (!m_bWinNT) CloseDevice(m_hDriver);
    m_hDriver = kInvalidHandle;
  }
  if (m_bWinNT) {
    if (m_hComPort != kInvalidHandle) {
      m_hDriver = m_hComPort;
      AppendResponseLine("Open USB port successfully!");
    } else {
      AppendResponseLine("Open COM port first!");
    }
    return;
  }
  // The typed name is looked up in the device map; it never becomes a file path.
  m_hDriver = OpenDeviceHandle("\\\\.\\" + GetDlgItemText(IDC_DRIVER_NAME), ShareMode::kShared);
  AppendResponseLine(std::string("OPEN USB driver ") +
                     (m_hDriver != kInvalidHandle ? "Successfully!" : "FAILED."));
}

void CConsoleDlg::OnCloseDrv() {
  if (m_bWinNT) {
    m_hDriver = kInvalidHandle;
    return;
  }
  if (m_hDriver == kInvalidHandle) return;
  CloseDevice(m_hDriver);
  m_hDriver = kInvalidHandle;
  AppendResponseLine("Close USB port Successfully!");
}

}  // namespace qb

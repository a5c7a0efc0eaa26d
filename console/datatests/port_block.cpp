#include "console/datatests/port_block.h"

#include "console/shell/console_dlg.h"

namespace qb {

uint32_t WritePortBlock(DeviceHandle hPort, const uint8_t* pBytes, uint32_t nCount) {
  if (nCount == 0) return 0;
  return WritePort(hPort, pBytes, nCount);
}

bool WritePortBlockAnswering(CConsoleDlg& dlg, const uint8_t* pBytes, uint32_t nCount,
                             uint32_t* pnWritten) {
  *pnWritten = 0;
  if (nCount == 0) return !dlg.IsEnded();
  const DeviceHandle hPort = dlg.m_hComPort;
  return dlg.RunBlockingStep([&] { *pnWritten = WritePortBlock(hPort, pBytes, nCount); },
                             [&dlg] {
                               if (dlg.m_hComPort == kInvalidHandle) return;
                               CloseDevice(dlg.m_hComPort);
                               dlg.m_hComPort = kInvalidHandle;
                             });
}

uint32_t ReadPortBlock(DeviceHandle hPort, uint8_t* pBuffer, uint32_t nCount) {
  if (nCount == 0) return 0;
  return ReadPort(hPort, pBuffer, nCount);
}

}  // namespace qb

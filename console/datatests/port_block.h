// Block transfers over an open port: one write of a whole block, bounded by the port's write
// time-outs, and one read that returns at once with what has arrived. Both report the count
// moved; a failed transfer shows only as a smaller count.
#pragma once

#include <cstdint>

#include "device/device_api.h"

namespace qb {

uint32_t WritePortBlock(DeviceHandle hPort, const uint8_t* pBytes, uint32_t nCount);
uint32_t ReadPortBlock(DeviceHandle hPort, uint8_t* pBuffer, uint32_t nCount);

class CConsoleDlg;

// WritePortBlock on the console's port while the window keeps answering: a write can wait
// 5 ms per byte plus 1 s for a far end that does not read. When the window is closed
// meanwhile, the port is closed at once (the first step of the window's close handling),
// which ends the write; false is returned then and the command must stop. While the write
// waits, the status bar shows how much the port has taken and the time left.
bool WritePortBlockAnswering(CConsoleDlg& dlg, const uint8_t* pBytes, uint32_t nCount,
                             uint32_t* pnWritten);

}  // namespace qb

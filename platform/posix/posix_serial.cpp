#include "platform/posix/posix_serial.h"

#include "platform/device_api.h"
#include "platform/posix/posix_serial_port.h"
#include "platform/posix/tty_finder.h"

namespace qb {

// Registers, under "/", the backend that opens a mapped target as a POSIX serial port, and a tty
// finder over the default roots.
void RegisterPosixSerialBackend() {
  RegisterDeviceBackend("/", [](const std::string& /*strName*/, const std::string& strTarget,
                                ShareMode mode, OpenedDevice* pDevice) {
    std::shared_ptr<CPosixSerialPort> pPort = CPosixSerialPort::Open(strTarget, mode);
    if (!pPort) return false;
    pDevice->pPort = std::move(pPort);
    // A plain tty has no bridge, so only pPort is set.
    pDevice->pBridge = nullptr;
    return true;
  });
  RegisterTtyFinder([] { return FindTtys(DefaultTtyRoots()); });
}

}  // namespace qb

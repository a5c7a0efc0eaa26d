// A second process for the tty backend's tests: tries to open a tty through the backend.
// Usage: posix_serial_probe PATH exclusive|shared. Exits 0 when the tty opened, 1 when it was
// refused, 2 on wrong arguments.
#include <string>

#include "device/device_api.h"
#include "device/posix/posix_serial.h"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  std::string strMode = argv[2];
  if (strMode != "exclusive" && strMode != "shared") return 2;
  qb::RegisterPosixSerialBackend();
  qb::SetDeviceMap(qb::CDeviceMap::FromText(std::string("[devices]\nCOM9 = ") + argv[1] + "\n"));
  qb::DeviceHandle h = qb::OpenDeviceHandle(
      "COM9", strMode == "exclusive" ? qb::ShareMode::kExclusive : qb::ShareMode::kShared);
  if (h == qb::kInvalidHandle) return 1;
  qb::CloseDevice(h);
  return 0;
}

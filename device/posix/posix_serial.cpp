#include "device/posix/posix_serial.h"

#include <sys/stat.h>

#include "device/device_api.h"
#include "device/posix/posix_serial_port.h"
#include "device/posix/tty_finder.h"

namespace qb {
namespace {

bool OpenTty(const std::string& /*strName*/, const std::string& strTarget, ShareMode mode,
             OpenedDevice* pDevice) {
  std::shared_ptr<CPosixSerialPort> pPort = CPosixSerialPort::Open(strTarget, mode);
  if (!pPort) return false;
  pDevice->pPort = std::move(pPort);
  pDevice->pBridge = nullptr;
  return true;
}

// Any absolute path: a pty's link may live outside /dev.
bool IsTtyTarget(std::string_view strTarget) {
  return strTarget.size() > 1 && strTarget.front() == '/';
}

// What the path is now; a found adapter is described from what the finder saw.
std::string DescribeTty(const CDeviceMap& /*map*/, const std::string& strTarget) {
  struct stat st {};
  if (::stat(strTarget.c_str(), &st) != 0) return "tty, not present";
  return S_ISCHR(st.st_mode) ? "tty" : "not a tty";
}

}  // namespace

void RegisterPosixSerialBackend() {
  DeviceBackendDescriptor backend;
  backend.strPrefix = "/";
  backend.fnOpen = OpenTty;
  backend.targetForms = {"an absolute tty path"};
  backend.fnIsTarget = IsTtyTarget;
  backend.fnDescribe = DescribeTty;
  backend.fnFindTtys = [] { return FindTtys(DefaultTtyRoots()); };
  // Only this backend's open makes the ports it holds.
  backend.fnSettleForScriptedRun = [](ISerialPort& port, uint32_t nRealMs) {
    return static_cast<CPosixSerialPort&>(port).SettleEventsForScriptedRun(nRealMs);
  };
  RegisterDeviceBackend(std::move(backend));
}

}  // namespace qb

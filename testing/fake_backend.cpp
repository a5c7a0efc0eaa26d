#include "testing/fake_backend.h"

#include <mutex>

#include "testing/fake_serial_port.h"

namespace qb {
namespace {

std::mutex g_mutex;
DeviceBackend g_handler;

bool OpenFake(const std::string& strName, const std::string& strTarget, ShareMode mode,
              OpenedDevice* pDevice) {
  std::lock_guard lock(g_mutex);
  return g_handler && g_handler(strName, strTarget, mode, pDevice);
}

}  // namespace

CFakeBackend::CFakeBackend(DeviceBackend handler) {
  {
    std::lock_guard lock(g_mutex);
    g_handler = std::move(handler);
  }
  DeviceBackendDescriptor backend;
  backend.strPrefix = "fake";
  backend.fnOpen = OpenFake;
  // A handler may give ports of any kind; the fake port's settling is the one to ask.
  backend.fnSettleForScriptedRun = [](ISerialPort& port, uint32_t nRealMs) {
    auto* pFake = dynamic_cast<CFakeSerialPort*>(&port);
    return pFake == nullptr || pFake->SettleEventsForScriptedRun(nRealMs);
  };
  RegisterDeviceBackend(std::move(backend));
}

CFakeBackend::~CFakeBackend() {
  std::lock_guard lock(g_mutex);
  g_handler = nullptr;
}

}  // namespace qb

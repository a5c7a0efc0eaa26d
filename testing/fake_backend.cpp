#include "testing/fake_backend.h"

#include <mutex>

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
  RegisterDeviceBackend("fake", OpenFake);
}

CFakeBackend::~CFakeBackend() {
  std::lock_guard lock(g_mutex);
  g_handler = nullptr;
}

}  // namespace qb

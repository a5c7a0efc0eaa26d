#include "testing/fake_console_devices.h"

#include <algorithm>

#include "platform/device_api.h"

namespace qb {
namespace {

std::mutex g_activeMutex;
CFakeConsoleDevices* g_pActive = nullptr;

// A bridge handle of its own, so that closing it leaves the chip's bridge usable.
class CBridgeHandle final : public IBridgeControl {
 public:
  explicit CBridgeHandle(std::shared_ptr<CFakeBridge> pBridge) : m_pBridge(std::move(pBridge)) {}
  bool Control(uint32_t nCode, const uint8_t* pIn, uint32_t nIn, uint8_t* pOut, uint32_t nOut,
               uint32_t* pReturned) override {
    std::lock_guard lock(m_mutex);
    return !m_bClosed && m_pBridge->Control(nCode, pIn, nIn, pOut, nOut, pReturned);
  }
  void Close() override {
    std::lock_guard lock(m_mutex);
    m_bClosed = true;
  }

 private:
  std::mutex m_mutex;
  std::shared_ptr<CFakeBridge> m_pBridge;
  bool m_bClosed = false;
};

}  // namespace

bool CFakeBridge::Control(uint32_t nCode, const uint8_t* pIn, uint32_t nIn, uint8_t* pOut,
                          uint32_t nOut, uint32_t* pReturned) {
  std::lock_guard lock(m_mutex);
  m_requests.push_back(Request{nCode, std::vector<uint8_t>(pIn, pIn + nIn), nOut});
  if (m_bFail) return false;
  const uint32_t n = std::min<uint32_t>(nOut, static_cast<uint32_t>(m_answer.size()));
  std::copy_n(m_answer.begin(), n, pOut);
  *pReturned = n;
  return true;
}

std::vector<CFakeBridge::Request> CFakeBridge::Requests() {
  std::lock_guard lock(m_mutex);
  return m_requests;
}

void CFakeBridge::SetFail(bool bFail) {
  std::lock_guard lock(m_mutex);
  m_bFail = bFail;
}

void CFakeBridge::SetAnswer(std::vector<uint8_t> answer) {
  std::lock_guard lock(m_mutex);
  m_answer = std::move(answer);
}

CFakeConsoleDevices::CFakeConsoleDevices(const std::string& strMapText) {
  {
    std::lock_guard lock(g_activeMutex);
    g_pActive = this;
  }
  RegisterDeviceBackend("fake", [](const std::string& strName, const std::string& strTarget,
                                   ShareMode mode, OpenedDevice* pDevice) {
    std::lock_guard lock(g_activeMutex);
    return g_pActive != nullptr && g_pActive->Open(strName, strTarget, mode, pDevice);
  });
  SetDeviceMap(CDeviceMap::FromText(strMapText));
}

CFakeConsoleDevices::~CFakeConsoleDevices() {
  ReloadDeviceMap();
  std::lock_guard lock(g_activeMutex);
  g_pActive = nullptr;
}

CFakeConsoleDevices::Chip& CFakeConsoleDevices::ChipLocked(const std::string& strName) {
  return m_chips[strName];
}

bool CFakeConsoleDevices::Open(const std::string& strName, const std::string& strTarget,
                               ShareMode /*mode*/, OpenedDevice* pDevice) {
  std::lock_guard lock(m_mutex);
  const size_t nColon = strTarget.find(':');
  if (nColon != std::string::npos) {
    pDevice->pBridge =
        std::make_shared<CBridgeHandle>(ChipLocked(strTarget.substr(nColon + 1)).pBridge);
    return true;
  }
  Chip& chip = ChipLocked(strName);
  if (chip.pPort && !chip.pPort->IsClosed()) return false;  // in use
  chip.pPort = std::make_shared<CFakeSerialPort>();
  ++chip.nOpens;
  pDevice->pPort = chip.pPort;
  pDevice->pBridge = std::make_shared<CBridgeHandle>(chip.pBridge);
  return true;
}

std::shared_ptr<CFakeSerialPort> CFakeConsoleDevices::Port(const std::string& strName) {
  std::lock_guard lock(m_mutex);
  return ChipLocked(strName).pPort;
}

std::shared_ptr<CFakeBridge> CFakeConsoleDevices::Bridge(const std::string& strName) {
  std::lock_guard lock(m_mutex);
  return ChipLocked(strName).pBridge;
}

int CFakeConsoleDevices::OpenCount(const std::string& strName) {
  std::lock_guard lock(m_mutex);
  return ChipLocked(strName).nOpens;
}

}  // namespace qb

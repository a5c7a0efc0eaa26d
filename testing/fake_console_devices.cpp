/*
 * Backs the console tests' fake devices. The CFakeBackend member routes every "fake" open to Open,
 * which works under m_mutex. A target with a colon gets the bridge of the chip named after the
 * colon. Any other target gets a new port on the device's own chip, refused while the previous
 * port is still open. ChipLocked expects m_mutex held and creates chips on first use, each with a
 * recording bridge that takes every code and answers no bytes.
 */
#include "testing/fake_console_devices.h"

#include <algorithm>

#include "device/device_api.h"

namespace qb {
CFakeConsoleDevices::CFakeConsoleDevices(const std::string& strMapText)
    : m_backend([this](const std::string& strName, const std::string& strTarget, ShareMode mode,
                       OpenedDevice* pDevice) { return Open(strName, strTarget, mode, pDevice); }) {
  SetDeviceMap(CDeviceMap::FromText(strMapText));
}

CFakeConsoleDevices::~CFakeConsoleDevices() {
  ReloadDeviceMap();
}

CFakeConsoleDevices::Chip& CFakeConsoleDevices::ChipLocked(const std::string& strName) {
  Chip& chip = m_chips[strName];
  if (!chip.pBridge) {
    chip.pBridge = std::make_shared<CRecordingBridge>(nullptr);
    chip.pBridge->AnswerBytes(CRecordingBridge::kEveryCode, {});
  }
  return chip;
}

bool CFakeConsoleDevices::Open(const std::string& strName, const std::string& strTarget,
                               ShareMode /*mode*/, OpenedDevice* pDevice) {
  std::lock_guard lock(m_mutex);
  const size_t nColon = strTarget.find(':');
  if (nColon != std::string::npos) {
    pDevice->pBridge = BridgeHandleOn(ChipLocked(strTarget.substr(nColon + 1)).pBridge);
    return true;
  }
  Chip& chip = ChipLocked(strName);
  // A closed earlier port does not block: the new port replaces it, Port returns the new one, and
  // nOpens counts only the opens that succeed.
  if (chip.pPort && !chip.pPort->IsClosed()) return false;  // in use
  chip.pPort = std::make_shared<CFakeSerialPort>();
  ++chip.nOpens;
  pDevice->pPort = chip.pPort;
  pDevice->pBridge = BridgeHandleOn(chip.pBridge);
  return true;
}

std::shared_ptr<CFakeSerialPort> CFakeConsoleDevices::Port(const std::string& strName) {
  std::lock_guard lock(m_mutex);
  return ChipLocked(strName).pPort;
}

std::shared_ptr<CRecordingBridge> CFakeConsoleDevices::Bridge(const std::string& strName) {
  std::lock_guard lock(m_mutex);
  return ChipLocked(strName).pBridge;
}

int CFakeConsoleDevices::OpenCount(const std::string& strName) {
  std::lock_guard lock(m_mutex);
  return ChipLocked(strName).nOpens;
}

}  // namespace qb

/*
 * Keeps one emulated chip and one recording bridge per name, both made on first use under one
 * mutex, and serves them through the fake backend's open callback. Open takes the chip named after
 * the target's first colon, or else the device's own name, and gives each caller a new handle over
 * that chip's shared bridge.
 */
#include "testing/recorded_chips.h"

#include <vector>

#include "driver/eeprom_layout.h"
#include "testing/emulated_recording_bridge.h"
#include "testing/fake_serial_port.h"

namespace qb {

CRecordedChips::CRecordedChips()
    : m_backend([this](const std::string& strName, const std::string& strTarget, ShareMode,
                       OpenedDevice* pDevice) { return Open(strName, strTarget, pDevice); }) {}

CRecordedChips::Entry& CRecordedChips::Find(const std::string& strName) {
  Entry& entry = m_entries[strName];
  if (!entry.pChip) {
    entry.pChip = MakeOwnEmulatedChip(strName);
    // A new chip gets kEepromSize zero bytes written from offset 0.
    entry.pChip->PreloadEeprom(0, std::vector<uint8_t>(kEepromSize, 0));
    // One session for the chip's life: handles come and go over it (BridgeHandleOn).
    entry.pBridge = std::make_shared<CRecordingBridge>(OpenEmulatedBridge(entry.pChip));
  }
  return entry;
}

bool CRecordedChips::Open(const std::string& strName, const std::string& strTarget,
                          OpenedDevice* pDevice) {
  if (strTarget == "fake-port") {
    pDevice->pPort = std::make_shared<CFakeSerialPort>();
    return true;
  }
  std::lock_guard lock(m_mutex);
  const size_t nColon = strTarget.find(':');
  // Opening A with target "fake:B" finds the colon at 4 and uses B's chip; plain "fake" has no
  // colon and uses A's.
  Entry& entry = Find(nColon == std::string::npos ? strName : strTarget.substr(nColon + 1));
  // An unplugged chip fails the open and no handle is made.
  if (!entry.pChip->IsPlugged()) return false;
  pDevice->pBridge = BridgeHandleOn(entry.pBridge);
  return true;
}

std::shared_ptr<CRecordingBridge> CRecordedChips::Bridge(const std::string& strName) {
  std::lock_guard lock(m_mutex);
  return Find(strName).pBridge;
}

std::shared_ptr<CEmulatedChip> CRecordedChips::Chip(const std::string& strName) {
  std::lock_guard lock(m_mutex);
  return Find(strName).pChip;
}

}  // namespace qb

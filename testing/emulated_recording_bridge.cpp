/*
 * Builds emulated chips outside the device map and opens their bridge-driver endpoint as an
 * IBridgeControl. MakeOwnEmulatedChip puts the chip's EEPROM file in a new temporary folder, which
 * goes when the last shared_ptr releases the chip. OpenEmulatedBridge wraps a shared driver
 * session in a CEmulatedBridge. The recording bridge's default constructor chains both on a chip
 * named QB.
 */
#include "testing/emulated_recording_bridge.h"

#include <stdlib.h>

#include <filesystem>

#include "emulator/emulated_device.h"
#include "testing/recording_bridge.h"

namespace qb {

std::shared_ptr<CEmulatedChip> MakeOwnEmulatedChip(const std::string& strName) {
  std::string strDir = (std::filesystem::temp_directory_path() / "qb-chip-XXXXXX").string();
  if (::mkdtemp(strDir.data()) == nullptr) return nullptr;
  return std::shared_ptr<CEmulatedChip>(
      new CEmulatedChip(strName, strDir + "/" + strName + ".eeprom"),
      [strDir](CEmulatedChip* pChip) {
        delete pChip;
        std::error_code ec;
        std::filesystem::remove_all(strDir, ec);
      });
}

std::shared_ptr<IBridgeControl> OpenEmulatedBridge(const std::shared_ptr<CEmulatedChip>& pChip) {
  if (!pChip) return nullptr;
  auto pSession = pChip->Open(CEmulatedChip::Endpoint::kDriver, ShareMode::kShared);
  if (!pSession) return nullptr;
  return std::make_shared<CEmulatedBridge>(pChip, std::move(pSession));
}

// A failed mkdtemp, or a chip whose driver endpoint opens nothing, reaches the delegated
// constructor as a null bridge.
CRecordingBridge::CRecordingBridge()
    : CRecordingBridge(OpenEmulatedBridge(MakeOwnEmulatedChip("QB"))) {}

}  // namespace qb

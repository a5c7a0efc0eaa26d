// Emulated chips for the recording bridge (library qb_testing_emulated, which a test links
// to use these or the recording bridge's default constructor).
#pragma once

#include <memory>
#include <string>

#include "device/device.h"
#include "emulator/emulated_chip.h"

namespace qb {

// A chip of its own, outside the device map, with the factory EEPROM in a temporary folder
// that goes with the chip.
std::shared_ptr<CEmulatedChip> MakeOwnEmulatedChip(const std::string& strName);

// The bridge driver's device on pChip, opened shared as a handle would open it; null when the
// chip opens nothing (unplugged).
std::shared_ptr<IBridgeControl> OpenEmulatedBridge(const std::shared_ptr<CEmulatedChip>& pChip);

}  // namespace qb

// The chip's USB descriptors. The identity (VID, PID, release, serial number, load mode)
// comes from the EEPROM when it holds a programmed image and from the factory image otherwise.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "emulator/eeprom_file.h"
#include "emulator/emulator.h"

namespace qb {

struct ChipIdentity {
  uint16_t nVendorId = 0;
  uint16_t nProductId = 0;
  uint16_t nRelease = 0;
  bool bHeavyLoad = false;            // 500 mA instead of 100 mA
  std::vector<uint16_t> serialUnits;  // UTF-16 code units; empty: no serial number
};

ChipIdentity IdentityFromEeprom(const EepromBytes& eeprom);

std::vector<uint8_t> DeviceDescriptor(const ChipIdentity& identity);
// The whole configuration set: configuration, interface, three endpoints (39 bytes), and in
// the functional layout the 19-byte communications functional block after them.
std::vector<uint8_t> ConfigurationSet(const ChipIdentity& identity, ConfigLayout layout);
// Strings 0 (languages) to 3 (serial number, empty without one); none for other indices. The
// device descriptor names string 3 only when there is a serial number.
std::optional<std::vector<uint8_t>> StringDescriptor(const ChipIdentity& identity, uint8_t nIndex);

}  // namespace qb

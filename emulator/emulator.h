// The emulated QB-7140 bridge, the built-in default device. RegisterEmulatedBridge() makes
// the device map's "emulated" targets open: "NAME = emulated" is a chip of its own (its COM
// port, with the bridge behind it), "NAME = emulated:OTHER" is the bridge driver's own device
// of OTHER's chip. The controls below serve tests and the script host.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qb {

enum class LineError { kFraming, kParity, kOverrun };
enum class ConfigLayout { kPlain, kFunctional };

class CEmulatedChip;

// Registers the "emulated" backend with the platform's device namespace.
void RegisterEmulatedBridge();

// The chip behind a device name of the map ("COM3", "USBCOM-1"); null when the name is not an
// emulated device. The chip is created on first use.
std::shared_ptr<CEmulatedChip> FindEmulatedChip(const std::string& strDeviceName);

// Forgets every chip of this process (their EEPROM files stay); for tests.
void ResetEmulatedChips();

}  // namespace qb

// The emulator's controls as script commands.
#pragma once

#include <string>
#include <vector>

#include "hosts/script/script_command.h"

namespace qb {

// Runs one device command; lines to print go to *pOutput. False with *pError set when the
// device is no emulated chip or the chip refuses the command.
bool RunDeviceCommand(const DeviceCommand& command, std::vector<std::string>* pOutput,
                      std::string* pError);

}  // namespace qb

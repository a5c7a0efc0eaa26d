// COM names for adapters found on the machine. An adapter keeps its name when it is unplugged
// and plugged in again: the names given are remembered in a small state file, keyed by the
// adapter's identity. The map's own names always win; found adapters are numbered from COM4
// (COM3 is the emulated chip's); platform UARTs get no name of their own.
#pragma once

#include <string>
#include <vector>

#include "platform/device_map.h"
#include "platform/found_tty.h"

namespace qb {

// Gives every adapter in ttys that the map does not already name (by its /dev path or its
// stable link) a COM name, adds those names to *pMap, remembers them in strStateFile, and
// keeps all of ttys in the map for describing. Works without the state file (nothing is then
// remembered).
void AssignComNames(CDeviceMap* pMap, std::vector<FoundTty> ttys, const std::string& strStateFile);

}  // namespace qb

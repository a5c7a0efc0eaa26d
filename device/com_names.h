// COM names for adapters found on the machine. An adapter keeps its name when it is unplugged
// and plugged in again: the names given are remembered in a small state file, keyed by the
// adapter's identity. The map's own names always win; found adapters are numbered from COM4
// (COM3 is the emulated chip's); platform UARTs get no name of their own.
#pragma once

#include <string>
#include <vector>

#include "device/device_map.h"
#include "device/found_tty.h"

namespace qb {

// Gives every adapter in ttys that the map does not already name (by its /dev path or its
// stable link) a COM name, adds those names to *pMap, remembers them in strStateFile, and
// keeps all of ttys in the map for describing. A name stays with one physical adapter: units
// that share vendor, product and serial number are told apart by their USB ports, and the
// name of an adapter that is not plugged in is kept for it (the map lists it as absent).
// Start-up never waits on the state file: its lock is waited for at most a second (less when
// a signal comes), and a state file that is no regular file is not read. Without the lock,
// or when the file could not be read whole, only the names it gives are used and it is not
// rewritten; adapters it does not name then get none. Without a usable state folder names
// are given but not remembered. What went wrong is in the map's NamingProblems().
void AssignComNames(CDeviceMap* pMap, std::vector<FoundTty> ttys, const std::string& strStateFile);

}  // namespace qb

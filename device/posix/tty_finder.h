// Finds the machine's ttys in sysfs: /sys/class/tty/NAME/device leads to the hardware, and a
// USB device above it (a directory with idVendor and idProduct) makes it an adapter with a
// vendor and product id, manufacturer, product and serial. /dev/serial/by-id links give the
// path it opens through. Both roots can point at small fake trees for tests.
#pragma once

#include <string>
#include <vector>

#include "device/found_tty.h"

namespace qb {

struct TtyRoots {
  std::string strSysfs = "/sys";
  std::string strDev = "/dev";
};

// The real roots, unless QB7140_SYSFS_ROOT or QB7140_DEV_ROOT name others (for tests).
TtyRoots DefaultTtyRoots();

// Every tty with hardware behind it, adapters first in name order (ttyACM0, ttyUSB0,
// ttyUSB1, ...), then platform UARTs.
std::vector<FoundTty> FindTtys(const TtyRoots& roots);

}  // namespace qb

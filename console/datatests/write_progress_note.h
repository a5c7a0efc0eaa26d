// The status bar's words for a port write that waits on its far end.
#pragma once

#include <string>

#include "device/device.h"

namespace qb {

// "writing 33,280 of 40,000 bytes · 2:41 left": the count the port took, the block, and the
// time until the write time-out in whole seconds rounded up (h:mm:ss from an hour on). A
// write without a time-out has no time part.
std::string FormatWriteProgressNote(const WriteProgress& progress);

}  // namespace qb

// Reading a port whose reads return at once, until a count came or a real-time limit passed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "device/device_api.h"

namespace qb {

// Reads until nCount bytes came or nRealMs real milliseconds passed.
std::vector<uint8_t> ReadPortUntil(DeviceHandle h, size_t nCount, uint32_t nRealMs);

}  // namespace qb

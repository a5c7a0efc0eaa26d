// The writer's record of the chip's configuration image; the layout is the driver's.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "driver/eeprom_layout.h"

namespace qb {

struct EepromImage {
  std::array<uint8_t, kEepromImageSize> bytes{};

  uint16_t Get16(size_t nOffset) const;
  void Set16(size_t nOffset, uint16_t nValue);
  bool operator==(const EepromImage&) const = default;
};

// True when bytes 0-1 hold the signature.
bool IsProgrammed(const EepromImage& image);

}  // namespace qb

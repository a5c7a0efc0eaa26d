// The chip's 30-byte configuration record, stored in the EEPROM from offset 0. Multi-byte
// fields are little-endian.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace qb {

constexpr uint32_t kEepromImageSize = 30;
constexpr uint16_t kImageSignature = 0x0E3C;  // bytes 0-1 of a programmed EEPROM
constexpr uint8_t kSerialFlag = 0x69;         // byte 11: a serial number follows

// Byte offsets.
constexpr size_t kOffsetSignature = 0;
constexpr size_t kOffsetVendorId = 2;
constexpr size_t kOffsetProductId = 4;
constexpr size_t kOffsetRelease = 6;
constexpr size_t kOffsetDcr0 = 8;  // DCR0, DCR1, DCR2 follow one another
constexpr size_t kOffsetSerialFlag = 11;
constexpr size_t kOffsetSerial = 12;  // UTF-16LE, up to 8 units and a zero unit
constexpr size_t kSerialUnits = 9;

struct EepromImage {
  std::array<uint8_t, kEepromImageSize> bytes{};

  uint16_t Get16(size_t nOffset) const;
  void Set16(size_t nOffset, uint16_t nValue);
  bool operator==(const EepromImage&) const = default;
};

// True when bytes 0-1 hold the signature.
bool IsProgrammed(const EepromImage& image);

}  // namespace qb

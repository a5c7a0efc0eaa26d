/*
 * Reads fields out of a configuration image held as bytes: little-endian 16-bit values, the
 * signature check, and the serial number's UTF-16 code units.
 */
#include "driver/eeprom_layout.h"

namespace qb {

uint16_t ImageField16(const uint8_t* pImage, size_t nOffset) {
  // The low byte comes first, so bytes 3C 0E give 0x0E3C.
  return static_cast<uint16_t>(pImage[nOffset] | (pImage[nOffset + 1] << 8));
}

bool HasImageSignature(const uint8_t* pImage) {
  return ImageField16(pImage, kOffsetSignature) == kImageSignature;
}

std::u16string ImageSerialUnits(const uint8_t* pImage) {
  std::u16string units;
  for (size_t i = 0; i < kSerialUnits; ++i) {
    const uint16_t nUnit = ImageField16(pImage, kOffsetSerial + 2 * i);
    // Offsets 12 to 29 hold the nine units, so the loop stops at the image's last byte.
    if (nUnit == 0) break;
    units += static_cast<char16_t>(nUnit);
  }
  return units;
}

}  // namespace qb

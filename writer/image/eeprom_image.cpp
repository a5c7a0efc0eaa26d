/*
 * Reads and writes 16-bit fields of an EEPROM image and tests the image's signature.
 */
#include "writer/image/eeprom_image.h"

namespace qb {

uint16_t EepromImage::Get16(size_t nOffset) const {
  return ImageField16(bytes.data(), nOffset);
}

// Stores the low byte first: 0x1A2B becomes 2B, 1A.
void EepromImage::Set16(size_t nOffset, uint16_t nValue) {
  bytes[nOffset] = static_cast<uint8_t>(nValue & 0xFF);
  bytes[nOffset + 1] = static_cast<uint8_t>(nValue >> 8);
}

bool IsProgrammed(const EepromImage& image) {
  return HasImageSignature(image.bytes.data());
}

}  // namespace qb

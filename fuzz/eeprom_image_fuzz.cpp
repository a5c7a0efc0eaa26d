// EEPROM images come from the chip and may be anything. What the form shows of a programmed
// image must write back the same identity, the same serial number and every bit the form does
// not own.
#include <algorithm>
#include <cstdint>
#include <string>

#include "base/text.h"
#include "writer/image/eeprom_image.h"
#include "writer/image/form_conversions.h"
#include "writer/image/writer_form.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
  qb::EepromImage image;
  std::copy_n(pData, std::min(nSize, image.bytes.size()), image.bytes.begin());
  image.bytes[0] = 0x3C;  // the writer shows programmed images only
  image.bytes[1] = 0x0E;
  qb::WriterForm form;
  qb::ShowImage(image, &form);
  const qb::EepromImage rebuilt = qb::BuildImage(form);
  // A serial number the form would write back (at most 8 units, and no lone surrogate, which
  // reads as U+FFFD) is written back unit for unit.
  const std::u16string units = qb::ImageSerialUnits(image.bytes.data());
  if (form.bUseSerialNumber && units.size() <= qb::kSerialMaxUnits &&
      qb::Utf8ToUtf16(form.strSerialNumber) == units &&
      qb::ImageSerialUnits(rebuilt.bytes.data()) != units) {
    __builtin_trap();
  }
  for (size_t i = 2; i < 8; ++i) {
    if (rebuilt.bytes[i] != image.bytes[i]) __builtin_trap();  // VID, PID, release
  }
  if (rebuilt.bytes[9] != image.bytes[9]) __builtin_trap();                 // DCR1 is carried whole
  if (((rebuilt.bytes[8] ^ image.bytes[8]) & 0x0C) != 0) __builtin_trap();  // DCR0 bits 3-2
  return 0;
}

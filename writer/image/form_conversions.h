// Conversions between the form and the configuration image.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "writer/image/eeprom_image.h"
#include "writer/image/writer_form.h"

namespace qb {

using DcrBytes = std::array<uint8_t, 3>;  // DCR0, DCR1, DCR2

// Sets the raw bits from the three option bytes and selects the choices they name; a value
// that names no choice leaves its group as it was.
void ShowDcrBytes(WriterForm* pForm, uint8_t nDcr0, uint8_t nDcr1, uint8_t nDcr2);

// The option bytes the form describes: the raw bits, overlaid by every selected choice.
DcrBytes CollectDcrBytes(const WriterForm& form);

// The image to write. The serial number text is stored only with the switch on, as its first
// kSerialMaxUnits UTF-16 code units (the form refuses a longer one).
EepromImage BuildImage(const WriterForm& form);

// Fills the form from a programmed image (the caller checks the signature).
void ShowImage(const EepromImage& image, WriterForm* pForm);

// An ID text that cannot be written as it reads, with the label of its field.
struct UnwritableField {
  const char* pszLabel;
  std::string strText;
};
// The first of the vendor ID, product ID and release number texts that is not one to four
// hexadecimal digits (an empty release number is written as 0000 and passes); none when all
// can be written.
std::optional<UnwritableField> FindUnwritableIdField(const WriterForm& form);

// The serial number text as a number; texts without hex digits read as 0.
uint32_t ReadSerialNumber(std::string_view strSerial);
// The successor of a serial number text, as eight upper-case hex digits; wraps to 00000000.
std::string NextSerialNumber(std::string_view strSerial);

}  // namespace qb

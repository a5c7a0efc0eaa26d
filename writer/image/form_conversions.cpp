/*
 * Moves data between the form record and the configuration image by walking the field table. ID
 * texts become little-endian 16-bit words. Raw bit texts, radio choices and wake check boxes
 * become the three option bytes. The serial switch and text become a flag byte and UTF-16 units.
 * BuildImage and ShowImage each cover a whole image in one direction, through CollectDcrBytes and
 * ShowDcrBytes, and building parses ID texts leniently, so FindUnwritableIdField is the strict
 * check to run before a write.
 */
#include "writer/image/form_conversions.h"

#include <cctype>
#include <cstdio>
#include <iterator>

#include "base/numbers.h"
#include "base/text.h"
#include "writer/image/writer_fields.h"

namespace qb {
namespace {

// Keeps the low 16 bits of the 32-bit reading, so out-of-range text still yields a word; the tests
// read "FFFFF" as 0xFFFF.
uint16_t ReadHex16(std::string_view text) {
  return static_cast<uint16_t>(static_cast<uint32_t>(ReadHex32(text)) & 0xFFFFu);
}

std::string Hex4(uint16_t nValue) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%04X", static_cast<unsigned>(nValue));
  return buf;
}

// Only the first character decides: "7x" is set, while "01", " 1" and an empty text are clear.
bool IsRawBitSet(const std::string& strField) {
  return !strField.empty() && strField[0] >= '1' && strField[0] <= '9';
}

bool IsOneToFourHexDigits(std::string_view text) {
  if (text.empty() || text.size() > static_cast<size_t>(kIdFieldChars)) return false;
  for (char c : text) {
    // The cast to unsigned char keeps bytes of multi-byte UTF-8 text, negative as char, within
    // std::isxdigit's defined input.
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

}  // namespace

std::optional<UnwritableField> FindUnwritableIdField(const WriterForm& form) {
  for (const WriterIdField& field : kIdFields) {
    const std::string& strText = form.*field.pText;
    if (field.bMayBeEmpty && strText.empty()) continue;
    if (!IsOneToFourHexDigits(strText)) return UnwritableField{field.pszLabel, strText};
  }
  return std::nullopt;
}

void ShowDcrBytes(WriterForm* pForm, uint8_t nDcr0, uint8_t nDcr1, uint8_t nDcr2) {
  EepromImage image;
  image.bytes[kOffsetDcr0] = nDcr0;
  image.bytes[kOffsetDcr1] = nDcr1;
  image.bytes[kOffsetDcr2] = nDcr2;
  for (int i = 0; i < kRawBitCount; ++i) {
    const uint8_t nByte = image.bytes[kOptionBytes[i / 8].nOffset];
    // Raw field i holds bit i % 8 of option byte i / 8: field 9 is DCR1 bit 1.
    pForm->rawBits[i] = ((nByte >> (i % 8)) & 1) != 0 ? "1" : "0";
  }
  for (const WriterChoiceGroup& group : kChoiceGroups) {
    const uint8_t nBits = image.bytes[group.nOffset] & group.nReadMask;
    for (const WriterChoice& choice : group.choices) {
      // Choice values within a group are distinct, so at most one matches; when none does, the
      // earlier selection stays.
      if (choice.nValue == nBits) pForm->*group.pSelected = choice.nValue;
    }
  }
  for (size_t i = 0; i < std::size(kWakeTriggers); ++i) {
    pForm->bWake[i] = (image.bytes[kWakeTriggers[i].nOffset] & kWakeTriggers[i].nMask) != 0;
  }
}

DcrBytes CollectDcrBytes(const WriterForm& form) {
  EepromImage image;
  for (int i = 0; i < kRawBitCount; ++i) {
    uint8_t& nByte = image.bytes[kOptionBytes[i / 8].nOffset];
    if (IsRawBitSet(form.rawBits[i])) nByte = static_cast<uint8_t>(nByte | 1u << (i % 8));
  }
  // Clears the bits under the mask and puts the given bits in; with a byte of 0xFF, mask 0x0C and
  // bits 0x04 the result is 0xF7.
  const auto overlay = [&image](size_t nOffset, uint8_t nMask, uint8_t nBits) {
    uint8_t& nByte = image.bytes[nOffset];
    nByte = static_cast<uint8_t>((nByte & ~nMask) | nBits);
  };
  // Choices are overlaid after the raw bits so that a visible selection wins over its raw fields;
  // an unselected group leaves them as they are.
  for (const WriterChoiceGroup& group : kChoiceGroups) {
    const std::optional<uint8_t>& nSelected = form.*group.pSelected;
    if (nSelected) overlay(group.nOffset, group.nWriteMask, *nSelected);
  }
  for (size_t i = 0; i < std::size(kWakeTriggers); ++i) {
    const WriterCheckBit& check = kWakeTriggers[i];
    overlay(check.nOffset, check.nMask, form.bWake[i] ? check.nMask : 0);
  }
  return {image.bytes[kOffsetDcr0], image.bytes[kOffsetDcr1], image.bytes[kOffsetDcr2]};
}

EepromImage BuildImage(const WriterForm& form) {
  EepromImage image;
  image.Set16(kOffsetSignature, kImageSignature);
  for (const WriterIdField& field : kIdFields) {
    image.Set16(field.nOffset, ReadHex16(form.*field.pText));
  }
  const DcrBytes dcr = CollectDcrBytes(form);
  // DcrBytes is in kOptionBytes order, so dcr[k] returns to the byte it came from.
  for (size_t k = 0; k < dcr.size(); ++k) image.bytes[kOptionBytes[k].nOffset] = dcr[k];
  if (form.bUseSerialNumber) {
    image.bytes[kSerialField.nFlagOffset] = kSerialField.nFlagValue;
    const std::u16string units = Utf8ToUtf16(form.strSerialNumber);
    // The form refuses a longer text before anything is built; the last unit stays the
    // terminator whatever comes.
    for (size_t i = 0; i < units.size() && i < kSerialMaxUnits; ++i) {
      image.Set16(kSerialField.nTextOffset + 2 * i, static_cast<uint16_t>(units[i]));
    }
  }
  return image;
}

void ShowImage(const EepromImage& image, WriterForm* pForm) {
  for (const WriterIdField& field : kIdFields) {
    pForm->*field.pText = Hex4(image.Get16(field.nOffset));
  }
  ShowDcrBytes(pForm, image.bytes[kOptionBytes[0].nOffset], image.bytes[kOptionBytes[1].nOffset],
               image.bytes[kOptionBytes[2].nOffset]);
  // Only the exact flag value turns the switch on; any other byte turns it off and clears the
  // text.
  if (image.bytes[kSerialField.nFlagOffset] == kSerialField.nFlagValue) {
    pForm->bUseSerialNumber = true;
    // Every unit the chip holds, nine when the area has no terminator: the form's limit then
    // refuses to write it back rather than the reading cutting it.
    pForm->strSerialNumber = Utf16ToUtf8(ImageSerialUnits(image.bytes.data()));
  } else {
    pForm->bUseSerialNumber = false;
    pForm->strSerialNumber.clear();
  }
}

uint32_t ReadSerialNumber(std::string_view strSerial) {
  return ReadHexU32(strSerial);
}

std::string NextSerialNumber(std::string_view strSerial) {
  char buf[16];
  // Unsigned addition wraps 0xFFFFFFFF to 0, which prints as 00000000.
  std::snprintf(buf, sizeof buf, "%08X", static_cast<unsigned>(ReadSerialNumber(strSerial) + 1u));
  return buf;
}

}  // namespace qb

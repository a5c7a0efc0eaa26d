/*
 * Fills the writer's form from section Application of an INI-style profile: each id field, the
 * three option bytes and the serial number are looked up by key, and the built-in text is the
 * fallback for every missing key. Values are cut to 8 characters by counting UTF-8 lead bytes;
 * option bytes are read as hex, only the low byte is kept, and ShowDcrBytes puts them on the form.
 * A file that loads but is not text leaves the form untouched; one that cannot be loaded still
 * yields the built-in values, plus a reason for the caller.
 */
#include "writer/image/defaults_file.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "base/numbers.h"
#include "base/paths.h"
#include "base/profile.h"
#include "writer/image/form_conversions.h"
#include "writer/image/writer_fields.h"

namespace qb {
namespace {

constexpr std::string_view kSection = "Application";
// Values are read into a buffer of 8 characters and a terminator. Characters, not bytes: a
// serial number of 8 characters beyond ASCII reaches the form whole, where the form's own
// limit judges it.
constexpr size_t kValueChars = 8;

// A byte starts a character unless its top bits are 10. The count is compared before it is
// incremented, so the ninth start returns everything before it; e.g. "123456789" gives "12345678"
// at i = 8, while three 3-byte characters stay whole.
std::string ReadValue(const CProfile& profile, std::string_view key, std::string_view strDefault) {
  std::string value(strDefault);
  profile.Lookup(kSection, key, &value);
  size_t nChars = 0;
  for (size_t i = 0; i < value.size(); ++i) {
    const bool bStartsChar = (static_cast<unsigned char>(value[i]) & 0xC0) != 0x80;
    if (bStartsChar && nChars++ == kValueChars) return value.substr(0, i);
  }
  return value;
}

// Parses the value as hex and keeps the low 8 bits: "1FF" gives 0x1FF and then 0xFF. The tests
// show that "zz" gives 0.
uint8_t ReadByte(const CProfile& profile, std::string_view key, std::string_view strDefault) {
  return static_cast<uint8_t>(
      static_cast<uint32_t>(ReadHex32(ReadValue(profile, key, strDefault))) & 0xFFu);
}

// None and Missing give an empty string, so the caller sees no reason at all. The size limit is
// printed in MiB, kMaxProfileBytes shifted right by 20. Unreadable falls through to the text of
// the saved errno.
std::string DescribeIgnoredFile(OutsideFileError error, int nErrno) {
  switch (error) {
    case OutsideFileError::kNone:
    case OutsideFileError::kMissing:
      return {};
    case OutsideFileError::kTooLarge:
      return "larger than " + std::to_string(kMaxProfileBytes >> 20) +
             " MiB, the most a defaults file may hold";
    case OutsideFileError::kNotRegular:
      return "not a regular file";
    case OutsideFileError::kUnreadable:
      break;
  }
  return std::strerror(nErrno);
}

}  // namespace

std::string DefaultsFilePath() {
  return CurrentDirectory() + "/Kilnmark.ini";
}

bool LoadDefaultsFile(const std::string& strPath, WriterForm* pForm, std::string* pWhyIgnored) {
  CProfile profile;
  OutsideFileError error = OutsideFileError::kNone;
  // A missing file leaves the profile empty: built-in values apply.
  const bool bLoaded = profile.Load(strPath, &error);
  // errno is saved right after Load, before any later call can overwrite it.
  const int nErrno = errno;
  // Returns before pWhyIgnored or any form member is written, so a file that is not text leaves
  // both as they were.
  if (bLoaded && !profile.IsText()) return false;
  if (pWhyIgnored != nullptr) *pWhyIgnored = DescribeIgnoredFile(error, nErrno);
  for (const WriterIdField& field : kIdFields) {
    pForm->*field.pText = ReadValue(profile, field.pszIniKey, FactoryText(field));
  }
  // Starts at zero; each byte is then read from its own key in kOptionBytes, in order.
  DcrBytes dcr{};
  for (size_t k = 0; k < dcr.size(); ++k) {
    dcr[k] = ReadByte(profile, kOptionBytes[k].pszIniKey, FactoryText(kOptionBytes[k]));
  }
  ShowDcrBytes(pForm, dcr[0], dcr[1], dcr[2]);
  // The serial's fallback is the field's pszDefault rather than FactoryText. bUseSerialNumber is
  // never assigned here.
  pForm->strSerialNumber = ReadValue(profile, kSerialField.pszIniKey, kSerialField.pszDefault);
  return true;
}

}  // namespace qb

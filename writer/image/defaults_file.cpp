#include "writer/image/defaults_file.h"

#include <cstdint>
#include <string_view>

#include "platform/numbers.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "writer/image/form_conversions.h"

namespace qb {
namespace {

constexpr std::string_view kSection = "Application";
// Values are read into a buffer of 8 characters and a terminator. Characters, not bytes: a
// serial number of 8 characters beyond ASCII reaches the form whole, where the form's own
// limit judges it.
constexpr size_t kValueChars = 8;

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

uint8_t ReadByte(const CProfile& profile, std::string_view key, std::string_view strDefault) {
  return static_cast<uint8_t>(
      static_cast<uint32_t>(ReadHex32(ReadValue(profile, key, strDefault))) & 0xFFu);
}

}  // namespace

std::string DefaultsFilePath() {
  return CurrentDirectory() + "/Kilnmark.ini";
}

bool LoadDefaultsFile(const std::string& strPath, WriterForm* pForm) {
  CProfile profile;
  // A missing file leaves the profile empty: built-in values apply.
  if (profile.Load(strPath) && !profile.IsText()) return false;
  pForm->strVendorID = ReadValue(profile, "VendorID", "0E3C");
  pForm->strProductID = ReadValue(profile, "ProductID", "7140");
  pForm->strReleaseNO = ReadValue(profile, "ReleaseNO", "0300");
  const uint8_t nDcr0 = ReadByte(profile, "DCR0", "01");
  const uint8_t nDcr1 = ReadByte(profile, "DCR1", "00");
  const uint8_t nDcr2 = ReadByte(profile, "DCR2", "44");
  ShowDcrBytes(pForm, nDcr0, nDcr1, nDcr2);
  pForm->strSerialNumber = ReadValue(profile, "SerialNumber", "00000001");
  return true;
}

}  // namespace qb

#include "writer/image/defaults_file.h"

#include <cstdint>
#include <string_view>

#include "platform/numbers.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "platform/text.h"
#include "writer/image/form_conversions.h"

namespace qb {
namespace {

constexpr std::string_view kSection = "Application";
// Values are read into a 9-byte buffer: at most 8 bytes of text, never a split character.
constexpr size_t kValueBytes = 8;

std::string ReadValue(const CProfile& profile, std::string_view key, std::string_view strDefault) {
  std::string value(strDefault);
  profile.Lookup(kSection, key, &value);
  return CutUtf8(value, kValueBytes);
}

uint8_t ReadByte(const CProfile& profile, std::string_view key, std::string_view strDefault) {
  return static_cast<uint8_t>(
      static_cast<uint32_t>(ReadHex32(ReadValue(profile, key, strDefault))) & 0xFFu);
}

}  // namespace

std::string DefaultsFilePath() {
  return CurrentDirectory() + "/Kilnmark.ini";
}

void LoadDefaultsFile(const std::string& strPath, WriterForm* pForm) {
  CProfile profile;
  profile.Load(strPath);  // a missing file leaves the profile empty: built-in values apply
  pForm->strVendorID = ReadValue(profile, "VendorID", "0E3C");
  pForm->strProductID = ReadValue(profile, "ProductID", "7140");
  pForm->strReleaseNO = ReadValue(profile, "ReleaseNO", "0300");
  const uint8_t nDcr0 = ReadByte(profile, "DCR0", "01");
  const uint8_t nDcr1 = ReadByte(profile, "DCR1", "00");
  const uint8_t nDcr2 = ReadByte(profile, "DCR2", "44");
  ShowDcrBytes(pForm, nDcr0, nDcr1, nDcr2);
  pForm->strSerialNumber = ReadValue(profile, "SerialNumber", "00000001");
}

}  // namespace qb

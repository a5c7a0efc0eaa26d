#include "emulator/descriptors.h"

#include <string_view>

#include "driver/eeprom_layout.h"

namespace qb {
namespace {

constexpr uint8_t kSerialStringIndex = 3;
constexpr std::string_view kManufacturer = "Quillon";
constexpr std::string_view kProduct = "QB-7140 USB-Serial Cable";

void PutLe16(std::vector<uint8_t>* p, uint16_t n) {
  p->push_back(static_cast<uint8_t>(n & 0xFF));
  p->push_back(static_cast<uint8_t>(n >> 8));
}

std::vector<uint8_t> StringOf(const std::vector<uint16_t>& units) {
  std::vector<uint8_t> d{static_cast<uint8_t>(2 + 2 * units.size()), 0x03};
  for (uint16_t n : units) PutLe16(&d, n);
  return d;
}

std::vector<uint16_t> UnitsOf(std::string_view text) {
  return std::vector<uint16_t>(text.begin(), text.end());
}

}  // namespace

ChipIdentity IdentityFromEeprom(const EepromBytes& eeprom) {
  // An unprogrammed EEPROM leaves the chip with the factory image's identity.
  const uint8_t* pImage = HasImageSignature(eeprom.data()) ? eeprom.data() : kFactoryImage.data();
  ChipIdentity identity;
  identity.nVendorId = ImageField16(pImage, kOffsetVendorId);
  identity.nProductId = ImageField16(pImage, kOffsetProductId);
  identity.nRelease = ImageField16(pImage, kOffsetRelease);
  identity.bHeavyLoad = (pImage[kOffsetDcr2] & kDcr2HeavyLoad) != 0;
  if (pImage[kOffsetSerialFlag] == kSerialFlag) {
    const std::u16string units = ImageSerialUnits(pImage);
    identity.serialUnits.assign(units.begin(), units.end());
  }
  return identity;
}

std::vector<uint8_t> DeviceDescriptor(const ChipIdentity& identity) {
  std::vector<uint8_t> d{18, 0x01};
  PutLe16(&d, 0x0110);               // bcdUSB
  d.insert(d.end(), {0, 0, 0, 64});  // class, subclass, protocol, max packet size 0
  PutLe16(&d, identity.nVendorId);
  PutLe16(&d, identity.nProductId);
  PutLe16(&d, identity.nRelease);
  // Manufacturer, product and serial number strings (none without a serial number); one
  // configuration.
  const uint8_t nSerialIndex = identity.serialUnits.empty() ? 0 : kSerialStringIndex;
  d.insert(d.end(), {1, 2, nSerialIndex, 1});
  return d;
}

std::vector<uint8_t> ConfigurationSet(const ChipIdentity& identity, ConfigLayout layout) {
  const bool bFunctional = layout == ConfigLayout::kFunctional;
  const uint16_t nTotal = bFunctional ? 58 : 39;
  std::vector<uint8_t> d{9, 0x02};
  PutLe16(&d, nTotal);
  // One interface, configuration 1, no string, bus powered with remote wake-up; MaxPower in
  // 2 mA units.
  d.insert(d.end(), {1, 1, 0, 0xA0, static_cast<uint8_t>(identity.bHeavyLoad ? 250 : 50)});
  d.insert(d.end(), {9, 0x04, 0, 0, 3, 0xFF, 0x00, 0x00, 0});  // vendor-class interface
  d.insert(d.end(), {7, 0x05, 0x81, 0x03, 16, 0, 1});          // interrupt IN, 1 ms
  d.insert(d.end(), {7, 0x05, 0x02, 0x02, 64, 0, 0});          // bulk OUT
  d.insert(d.end(), {7, 0x05, 0x83, 0x02, 64, 0, 0});          // bulk IN
  if (bFunctional) {
    d.insert(d.end(), {5, 0x24, 0x00, 0x10, 0x01});  // header, 1.10
    d.insert(d.end(), {4, 0x24, 0x02, 0x02});        // abstract control: line coding, state
    d.insert(d.end(), {5, 0x24, 0x06, 0, 0});        // union: interface 0 with itself
    d.insert(d.end(), {5, 0x24, 0x01, 0x00, 0});     // call management: none, data on 0
  }
  return d;
}

std::optional<std::vector<uint8_t>> StringDescriptor(const ChipIdentity& identity, uint8_t nIndex) {
  switch (nIndex) {
    case 0:
      return std::vector<uint8_t>{4, 0x03, 0x09, 0x04};
    case 1:
      return StringOf(UnitsOf(kManufacturer));
    case 2:
      return StringOf(UnitsOf(kProduct));
    case kSerialStringIndex:
      return StringOf(identity.serialUnits);
    default:
      return std::nullopt;
  }
}

}  // namespace qb

/*
 * Checks the descriptor builders against fixed byte sequences, starting from either
 * FactoryEeprom() or a programmed image in which the tests patch single bytes. Each case runs
 * IdentityFromEeprom first and then the descriptor functions, so a wrong expectation may come from
 * either step.
 */
#include "emulator/descriptors.h"

#include <gtest/gtest.h>

namespace qb {
namespace {

using Bytes = std::vector<uint8_t>;

// The first 30 bytes are replaced; the rest stay as FactoryEeprom() leaves them. The tests below
// use byte 11 as the serial flag and even bytes from 12 as the low bytes of the serial's code
// units.
EepromBytes ProgrammedWithSerial() {
  // VID 1234, PID 5678, release 0102, heavy load (DCR2 bit 5), serial "00000001".
  EepromBytes e = FactoryEeprom();
  const uint8_t kImage[30] = {0x3C, 0x0E, 0x34, 0x12, 0x78, 0x56, 0x02, 0x01, 0x01, 0x00,
                              0x64, 0x69, '0',  0,    '0',  0,    '0',  0,    '0',  0,
                              '0',  0,    '0',  0,    '0',  0,    '1',  0,    0,    0};
  std::copy(std::begin(kImage), std::end(kImage), e.begin());
  return e;
}

TEST(DescriptorsTest, DeviceDescriptorOfTheFactoryImage) {
  // Byte 16 is iSerialNumber, and it is 0 here. VID and PID go out low byte first, so 0x3C, 0x0E
  // is 0x0E3C.
  EXPECT_EQ(
      DeviceDescriptor(IdentityFromEeprom(FactoryEeprom())),
      (Bytes{18, 1, 0x10, 0x01, 0, 0, 0, 64, 0x3C, 0x0E, 0x40, 0x71, 0x00, 0x03, 1, 2, 0, 1}));
}

TEST(DescriptorsTest, DeviceDescriptorNamesTheSerialStringOnlyWhenThereIsOne) {
  // The device descriptor is laid out as iManufacturer, iProduct, iSerialNumber,
  // bNumConfigurations in bytes 14 to 17.
  constexpr size_t kSerialIndexByte = 16;
  struct Case {
    const char* pszWhat;
    uint8_t nFlag;
    uint8_t nFirstUnit;
    uint8_t nIndex;
  };
  // The third case keeps the flag but puts 0 in the first unit, and the test expects that to give
  // an empty serial, so string 3 is not named.
  const Case cases[] = {
      {"serial number", 0x69, '0', 3},
      {"flag without a serial number", 0x00, '0', 0},
      {"flag set, empty serial area", 0x69, 0, 0},
  };
  for (const Case& c : cases) {
    EepromBytes e = ProgrammedWithSerial();
    e[11] = c.nFlag;
    e[12] = c.nFirstUnit;
    EXPECT_EQ(DeviceDescriptor(IdentityFromEeprom(e))[kSerialIndexByte], c.nIndex) << c.pszWhat;
  }
}

TEST(DescriptorsTest, IdentityComesFromAProgrammedImageOnly) {
  ChipIdentity programmed = IdentityFromEeprom(ProgrammedWithSerial());
  EXPECT_EQ(programmed.nVendorId, 0x1234);
  EXPECT_EQ(programmed.nProductId, 0x5678);
  EXPECT_EQ(programmed.nRelease, 0x0102);
  EXPECT_TRUE(programmed.bHeavyLoad);
  EXPECT_EQ(*StringDescriptor(programmed, 3),
            (Bytes{18, 3, '0', 0, '0', 0, '0', 0, '0', 0, '0', 0, '0', 0, '0', 0, '1', 0}));

  // Byte-swapped signature, all zeros, erased: the chip's own defaults, no serial number.
  for (auto signature : {std::pair<uint8_t, uint8_t>{0x0E, 0x3C}, {0, 0}, {0xFF, 0xFF}}) {
    EepromBytes e = ProgrammedWithSerial();
    e[0] = signature.first;
    e[1] = signature.second;
    ChipIdentity identity = IdentityFromEeprom(e);
    EXPECT_EQ(identity.nVendorId, 0x0E3C);
    EXPECT_EQ(identity.nProductId, 0x7140);
    EXPECT_EQ(identity.nRelease, 0x0300);
    EXPECT_FALSE(identity.bHeavyLoad);
    EXPECT_EQ(*StringDescriptor(identity, 3), (Bytes{2, 3}));
  }
}

TEST(DescriptorsTest, SerialNumberNeedsItsFlagAndStopsAtTheImageEnd) {
  EepromBytes e = ProgrammedWithSerial();
  e[11] = 0x68;
  EXPECT_EQ(*StringDescriptor(IdentityFromEeprom(e), 3), (Bytes{2, 3}));

  // Nine code units and no terminator: the serial area ends at byte 29.
  e = ProgrammedWithSerial();
  // This sets bytes 12, 14, ..., 28, which is nine units. The odd bytes stay 0 from the image.
  // Byte 30 lies outside the image, so 'Z' must not appear in the serial.
  for (size_t i = 12; i < 30; i += 2) e[i] = 'A';
  e[30] = 'Z';
  Bytes serial = *StringDescriptor(IdentityFromEeprom(e), 3);
  // 2 header bytes + 2 × 9 units = 20, and byte 18 is the low byte of the ninth unit.
  ASSERT_EQ(serial.size(), 20u);
  EXPECT_EQ(serial[18], 'A');
}

TEST(DescriptorsTest, ConfigurationSetPlainLayout) {
  Bytes expected = {9, 2, 39,   0, 1,  1,    0, 0xA0, 50,  // configuration
                    9, 4, 0,    0, 3,  0xFF, 0, 0,    0,   // vendor interface
                    7, 5, 0x81, 3, 16, 0,    1,            // interrupt IN
                    7, 5, 0x02, 2, 64, 0,    0,            // bulk OUT
                    7, 5, 0x83, 2, 64, 0,    0};           // bulk IN
  // The factory identity is not heavy-load, so MaxPower is 50 (100 mA).
  EXPECT_EQ(ConfigurationSet(IdentityFromEeprom(FactoryEeprom()), ConfigLayout::kPlain), expected);
}

TEST(DescriptorsTest, ConfigurationSetFollowsLoadModeAndLayout) {
  ChipIdentity heavy = IdentityFromEeprom(ProgrammedWithSerial());
  Bytes set = ConfigurationSet(heavy, ConfigLayout::kFunctional);
  // 58 = 39 + 5 + 4 + 5 + 5: the four functional descriptors follow the plain set.
  ASSERT_EQ(set.size(), 58u);
  EXPECT_EQ(set[2] | (set[3] << 8), 58);
  EXPECT_EQ(set[8], 250);  // 500 mA
  // Header, abstract control management, union, call management after the endpoints.
  EXPECT_EQ(Bytes(set.begin() + 39, set.end()),
            (Bytes{5, 0x24, 0, 0x10, 1, 4, 0x24, 2, 2, 5, 0x24, 6, 0, 0, 5, 0x24, 1, 0, 0}));
}

TEST(DescriptorsTest, StringDescriptors) {
  ChipIdentity identity = IdentityFromEeprom(FactoryEeprom());
  EXPECT_EQ(*StringDescriptor(identity, 0), (Bytes{4, 3, 0x09, 0x04}));
  for (uint8_t n : {uint8_t{1}, uint8_t{2}}) {
    Bytes s = *StringDescriptor(identity, n);
    // Both strings are built by StringOf, so bLength must match the real size.
    ASSERT_GE(s.size(), 4u);
    EXPECT_EQ(s[0], s.size());
    EXPECT_EQ(s[1], 3);
  }
  EXPECT_FALSE(StringDescriptor(identity, 4).has_value());
  EXPECT_FALSE(StringDescriptor(identity, 0xEE).has_value());
}

}  // namespace
}  // namespace qb

/*
 * Checks the descriptor listings against hand-built USB descriptors. Small builders give each
 * descriptor's bytes together with the lines its listing should produce, and Join chains them into
 * whole configuration sets. Parameterised cases feed ListConfigDescriptor well-formed sets, sets
 * with bad lengths or counts, and answers cut short of their buffer, comparing both panes. A
 * seeded random walk runs the same function on arbitrary bytes. Separate tests cover the device
 * and string listings and the two line formatters.
 */
#include "console/usb/descriptor_walk.h"

#include <gtest/gtest.h>

#include <random>

namespace qb {
namespace {

using Bytes = std::vector<uint8_t>;
using Lines = std::vector<std::string>;

// Concatenates the parts in order, so a configuration set can be written as its descriptors one
// after another; an empty list gives an empty vector.
Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// The same concatenation for expected lines, so each expected block can sit beside the bytes it
// comes from.
Lines Join(std::initializer_list<Lines> parts) {
  Lines all;
  for (const Lines& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// A 9-byte configuration descriptor with wTotalLength stored low byte first, so Config(39, 1) puts
// 0x27, 0x00 in bytes 2 and 3; nLength overrides only bLength, which lets a case claim a length
// the bytes do not have.
Bytes Config(uint16_t nTotal, uint8_t nInterfaces, uint8_t nLength = 9) {
  return {nLength,
          0x02,
          static_cast<uint8_t>(nTotal & 0xFF),
          static_cast<uint8_t>(nTotal >> 8),
          nInterfaces,
          0x01,
          0x00,
          0x80,
          0x32};
}
// Expected lines for Config. The caller passes the hex text itself, e.g. "0x27" for 39, because
// the listing prints every value in the FormatFieldLine form.
Lines ConfigLines(const char* pszTotal, const char* pszInterfaces, const char* pszLength = "0x09") {
  return {"<< CONFIGURATION DESCRIPTOR >>",
          std::string("bLength: ") + pszLength,
          "bDescriptorType: 0x02",
          std::string("wTotalLength: ") + pszTotal,
          std::string("bNumInterfaces: ") + pszInterfaces,
          "bConfigurationValue: 0x01",
          "iConfiguration: 0x00",
          "bmAttributes: 0x80",
          "MaxPower: 0x32"};
}

// A 9-byte interface descriptor in which only bNumEndpoints and bLength vary; the walk takes
// bNumEndpoints as the number of endpoint descriptors that follow.
Bytes Interface(uint8_t nEndpoints, uint8_t nLength = 9) {
  return {nLength, 0x04, 0x00, 0x00, nEndpoints, 0xFF, 0x00, 0x00, 0x00};
}
// The leading empty string is part of the expected output: each interface block is preceded by a
// blank line, unlike the configuration, endpoint and functional blocks.
Lines InterfaceLines(const char* pszEndpoints, const char* pszLength = "0x09") {
  return {"",
          "<< INTERFACE DESCRIPTOR >>",
          std::string("bLength: ") + pszLength,
          "bDescriptorType: 0x04",
          "bInterfaceNumber: 0x00",
          "bAlternateSetting: 0x00",
          std::string("bNumEndpoints: ") + pszEndpoints,
          "bInterfaceClass: 0xFF",
          "bInterfaceSubClass: 0x00",
          "bInterfaceProtocol: 0x00",
          "iInterface: 0x00"};
}

// Interrupt in, bulk out, bulk in.
const Bytes kEndpoints[] = {{0x07, 0x05, 0x81, 0x03, 0x0A, 0x00, 0x01},
                            {0x07, 0x05, 0x02, 0x02, 0x40, 0x00, 0x00},
                            {0x07, 0x05, 0x83, 0x02, 0x40, 0x00, 0x00}};
// Endpoint headers are numbered from 0 within the interface. wMaxPacketSize is read low byte
// first, so 0x0A, 0x00 prints as 0x0A.
const Lines kEndpointLines[] = {
    {"<< ENDPOINT 0 DESCRIPTOR >>", "bLength: 0x07", "bDescriptorType: 0x05",
     "bEndpointAddress: 0x81", "bmAttributes: 0x03", "wMaxPacketSize: 0x0A", "bInterval: 0x01"},
    {"<< ENDPOINT 1 DESCRIPTOR >>", "bLength: 0x07", "bDescriptorType: 0x05",
     "bEndpointAddress: 0x02", "bmAttributes: 0x02", "wMaxPacketSize: 0x40", "bInterval: 0x00"},
    {"<< ENDPOINT 2 DESCRIPTOR >>", "bLength: 0x07", "bDescriptorType: 0x05",
     "bEndpointAddress: 0x83", "bmAttributes: 0x02", "wMaxPacketSize: 0x40", "bInterval: 0x00"}};

// Four class-specific blocks of 5, 4, 5 and 5 bytes, 19 in all, which is the exact size the walk
// requires for a functional block.
const Bytes kFunctional = {0x05, 0x24, 0x00, 0x10, 0x01, 0x04, 0x24, 0x02, 0x02, 0x05,
                           0x24, 0x06, 0x00, 0x01, 0x05, 0x24, 0x01, 0x03, 0x01};
// Field names carry the block's ordinal as a suffix. bcdCDC is built from bytes 3 and 4 low byte
// first, so 0x10 and 0x01 give 0x110.
const Lines kFunctionalLines = {"<< FUNCTIONAL DESCRIPTOR >>",
                                "bFunctionLength1: 0x05",
                                "bDescriptorType1: 0x24",
                                "bDescriptorSubtype1: 0x00",
                                "bcdCDC: 0x110",
                                "bFunctionLength2: 0x04",
                                "bDescriptorType2: 0x24",
                                "bDescriptorSubtype2: 0x02",
                                "bmCapabilities2: 0x02",
                                "bFunctionLength3: 0x05",
                                "bDescriptorType3: 0x24",
                                "bDescriptorSubtype3: 0x06",
                                "bMasterInterface: 0x00",
                                "bSlaveInterface: 0x01",
                                "bFunctionLength4: 0x05",
                                "bDescriptorType4: 0x24",
                                "bDescriptorSubtype4: 0x01",
                                "bmCapabilities4: 0x03",
                                "bDataInterface: 0x01"};

// A std::string copy, so it can go into brace lists and compare equal inside Lines vectors.
const std::string kSep = kDescriptorSeparator;

// Copies endpoint i and overwrites only its bLength, so the other six bytes still match
// kEndpointLines.
Bytes Ep(int i, uint8_t nLength = 7) {
  Bytes b = kEndpoints[i];
  b[0] = nLength;
  return b;
}
Lines EpLines(int i, const char* pszLength = "0x07") {
  Lines l = kEndpointLines[i];
  l[1] = std::string("bLength: ") + pszLength;
  return l;
}

// One row of the parameterised suite; pszName also names the generated test through CaseName.
struct ConfigCase {
  const char* pszName;
  Bytes answer;
  uint32_t nTotal;  // the buffer's length; 0: the answer's length
  Lines lines;
  std::string strError;  // empty: none
};

// gtest requires parameter names that are unique and made of letters, digits and underscores, and
// every pszName in the suite meets this.
std::string CaseName(const ::testing::TestParamInfo<ConfigCase>& param) {
  return param.param.pszName;
}

class ConfigWalkTest : public ::testing::TestWithParam<ConfigCase> {};

TEST_P(ConfigWalkTest, ListsWhatLiesInsideTheAnswer) {
  const ConfigCase& c = GetParam();
  // An exact-size copy, so a read past the end is a heap overflow for the sanitizer.
  const Bytes answer(c.answer.begin(), c.answer.end());
  const uint32_t nTotal = c.nTotal != 0 ? c.nTotal : static_cast<uint32_t>(answer.size());
  DescriptorListing listing = ListConfigDescriptor(answer, nTotal);
  EXPECT_EQ(listing.lines, c.lines);
  // An absent strError compares as empty, so cases that expect no error put "" there.
  EXPECT_EQ(listing.strError.value_or(""), c.strError);
}

// 9 + 9 + 3 × 7 = 39 bytes, exactly the wTotalLength 0x27 it declares, so the walk ends at the
// buffer's last byte.
const Bytes kOneInterfaceThreeEndpoints =
    Join({Config(39, 1), Interface(3), kEndpoints[0], kEndpoints[1], kEndpoints[2]});
// The expected listing for those 39 bytes without the closing separator, so each case appends the
// separator, and any further blocks, itself.
const Lines kOneInterfaceThreeEndpointsLines =
    Join({ConfigLines("0x27", "0x01"), InterfaceLines("0x03"), kEndpointLines[0], kEndpointLines[1],
          kEndpointLines[2]});

// Offsets in the expected errors count from the answer's start: 25 = 9 + 9 + 7 and 32 = 25 + 7. A
// descriptor with a bad stated bLength is still listed when its fixed fields fit. One whose fixed
// fields would cross wTotalLength, like the 3-byte endpoint at 18 with total 21, is not listed at
// all. Leftover bytes are walked only as one 19-byte block: with 20 left, 19 are listed and the
// last is ignored, and fewer than 19 gives an error. When the answer is shorter than the buffer,
// the listing stops at the answer's end.
INSTANTIATE_TEST_SUITE_P(
    Descriptors, ConfigWalkTest,
    ::testing::Values(
        ConfigCase{"OneInterfaceThreeEndpoints", kOneInterfaceThreeEndpoints, 0,
                   Join({kOneInterfaceThreeEndpointsLines, {kSep}}), ""},
        ConfigCase{"NoInterfacesWithFunctionalBlock", Join({Config(28, 0), kFunctional}), 0,
                   Join({ConfigLines("0x1C", "0x00"), kFunctionalLines, {kSep}}), ""},
        ConfigCase{"NineteenLeftAfterEndpoints",
                   Join({Config(58, 1), Interface(3), kEndpoints[0], kEndpoints[1], kEndpoints[2],
                         kFunctional}),
                   0,
                   Join({ConfigLines("0x3A", "0x01"),
                         InterfaceLines("0x03"),
                         kEndpointLines[0],
                         kEndpointLines[1],
                         kEndpointLines[2],
                         kFunctionalLines,
                         {kSep}}),
                   ""},
        ConfigCase{"TwentyLeftUsesNineteen", Join({Config(29, 0), kFunctional, {0xEE}}), 0,
                   Join({ConfigLines("0x1D", "0x00"), kFunctionalLines, {kSep}}), ""},
        ConfigCase{"InterfaceWithoutEndpointsExactlyConsumed", Join({Config(18, 1), Interface(0)}),
                   0, Join({ConfigLines("0x12", "0x01"), InterfaceLines("0x00"), {kSep}}), ""},
        // Bytes beyond the buffer's length are never walked into.
        ConfigCase{"BytesPastTotalLengthIgnored", Join({kOneInterfaceThreeEndpoints, kFunctional}),
                   39, Join({kOneInterfaceThreeEndpointsLines, {kSep}}), ""},
        ConfigCase{"TotalLengthBelowNine",
                   Bytes{0x09, 0x02, 0x05, 0x00, 0x00},
                   0,
                   {},
                   "Configuration descriptor BAD: wTotalLength 0x05 is below 9."},
        ConfigCase{"ConfigurationLengthZero", Join({Config(39, 1, 0), Interface(3)}), 39,
                   Join({ConfigLines("0x27", "0x01", "0x00"), {kSep}}),
                   "Configuration descriptor BAD: bLength 0x00 at offset 0."},
        ConfigCase{"ConfigurationLengthPastEnd", Config(9, 1, 10), 0,
                   Join({ConfigLines("0x09", "0x01", "0x0A"), {kSep}}),
                   "Configuration descriptor BAD: bLength 0x0A at offset 0 runs past "
                   "wTotalLength 0x09."},
        ConfigCase{"EndpointLengthZero",
                   Join({Config(39, 1), Interface(3), kEndpoints[0], Ep(1, 0), kEndpoints[2]}), 0,
                   Join({ConfigLines("0x27", "0x01"),
                         InterfaceLines("0x03"),
                         kEndpointLines[0],
                         EpLines(1, "0x00"),
                         {kSep}}),
                   "Configuration descriptor BAD: bLength 0x00 at offset 25."},
        ConfigCase{
            "InterfaceLengthPastEnd",
            Join({Config(39, 1), Interface(3, 0x40), kEndpoints[0], kEndpoints[1], kEndpoints[2]}),
            0, Join({ConfigLines("0x27", "0x01"), InterfaceLines("0x03", "0x40"), {kSep}}),
            "Configuration descriptor BAD: bLength 0x40 at offset 9 runs past "
            "wTotalLength 0x27."},
        ConfigCase{"EndpointLengthPastEnd",
                   Join({Config(39, 1), Interface(3), kEndpoints[0], kEndpoints[1], Ep(2, 8)}), 0,
                   Join({ConfigLines("0x27", "0x01"),
                         InterfaceLines("0x03"),
                         kEndpointLines[0],
                         kEndpointLines[1],
                         EpLines(2, "0x08"),
                         {kSep}}),
                   "Configuration descriptor BAD: bLength 0x08 at offset 32 runs past "
                   "wTotalLength 0x27."},
        ConfigCase{"MoreInterfacesThanFit",
                   Join({Config(39, 2), Interface(3), kEndpoints[0], kEndpoints[1], kEndpoints[2]}),
                   0,
                   Join({ConfigLines("0x27", "0x02"),
                         InterfaceLines("0x03"),
                         kEndpointLines[0],
                         kEndpointLines[1],
                         kEndpointLines[2],
                         {kSep}}),
                   "Configuration descriptor BAD: interface 1 at offset 39 runs past "
                   "wTotalLength 0x27."},
        ConfigCase{"MoreEndpointsThanFit",
                   Join({Config(39, 1), Interface(4), kEndpoints[0], kEndpoints[1], kEndpoints[2]}),
                   0,
                   Join({ConfigLines("0x27", "0x01"),
                         InterfaceLines("0x04"),
                         kEndpointLines[0],
                         kEndpointLines[1],
                         kEndpointLines[2],
                         {kSep}}),
                   "Configuration descriptor BAD: endpoint 3 at offset 39 runs past "
                   "wTotalLength 0x27."},
        ConfigCase{"EndpointCutByTotalLength",
                   Join({Config(21, 1), Interface(1), {0x07, 0x05, 0x81}}), 0,
                   Join({ConfigLines("0x15", "0x01"), InterfaceLines("0x01"), {kSep}}),
                   "Configuration descriptor BAD: endpoint 0 at offset 18 runs past "
                   "wTotalLength 0x15."},
        ConfigCase{"OneByteLeftForFunctionalBlock", Join({Config(19, 1), Interface(0), {0x05}}), 0,
                   Join({ConfigLines("0x13", "0x01"), InterfaceLines("0x00"), {kSep}}),
                   "Configuration descriptor BAD: functional block needs 19 bytes, 1 left."},
        ConfigCase{"EighteenBytesLeftForFunctionalBlock",
                   Join({Config(27, 0), Bytes(kFunctional.begin(), kFunctional.end() - 1)}), 0,
                   Join({ConfigLines("0x1B", "0x00"), {kSep}}),
                   "Configuration descriptor BAD: functional block needs 19 bytes, 18 left."},
        ConfigCase{
            "AnswerShorterThanBuffer",
            Bytes(kOneInterfaceThreeEndpoints.begin(), kOneInterfaceThreeEndpoints.begin() + 30),
            39,
            Join({ConfigLines("0x27", "0x01"), InterfaceLines("0x03"), kEndpointLines[0], {kSep}}),
            "Configuration descriptor SHORT: 30 of 39 bytes returned."},
        ConfigCase{"AnswerTooShortForTheConfiguration",
                   Bytes{0x09, 0x02, 0x27, 0x00, 0x01},
                   39,
                   {},
                   "Configuration descriptor SHORT: 5 of 39 bytes returned."},
        ConfigCase{"AnswerShortOfFunctionalBlock", Join({Config(28, 0), {0x05, 0x24}}), 28,
                   Join({ConfigLines("0x1C", "0x00"), {kSep}}),
                   "Configuration descriptor SHORT: 11 of 28 bytes returned."}),
    CaseName);

// The error string is written on each failure. The third call replaces the second call's BAD
// message with a SHORT one, measured against the 9 bytes of the first request. Config(0x0110, 1)
// stores 0x10, 0x01 and reads back as 0x0110.
TEST(ConfigWalk, ReadsTotalLengthFromTheFirstAnswer) {
  std::string strError;
  EXPECT_EQ(ReadConfigTotalLength(Config(0x0110, 1), &strError), 0x0110);
  EXPECT_EQ(strError, "");
  EXPECT_EQ(ReadConfigTotalLength(Config(8, 1), &strError), std::nullopt);
  EXPECT_EQ(strError, "Configuration descriptor BAD: wTotalLength 0x08 is below 9.");
  EXPECT_EQ(ReadConfigTotalLength(Bytes{0x09, 0x02, 0x27}, &strError), std::nullopt);
  EXPECT_EQ(strError, "Configuration descriptor SHORT: 3 of 9 bytes returned.");
}

// Whatever the device returns, the walk ends, lists only inside the answer (the sanitizer
// build checks the reads) and closes any listing with the separator.
TEST(ConfigWalk, ArbitraryBytesNeverEscapeTheAnswer) {
  // A fixed seed makes every round repeatable, so the round number streamed with a failure
  // identifies the input to rerun.
  std::mt19937 random(7140);
  std::uniform_int_distribution<int> byte(0, 255);
  std::uniform_int_distribution<int> small(0, 12);
  for (int nRound = 0; nRound < 20000; ++nRound) {
    // Answer lengths run from 0 to 79, so many are shorter than the 9-byte configuration.
    Bytes answer(static_cast<size_t>(byte(random) % 80));
    // About ten bytes in thirteen are drawn from 0 to 12, small enough to act as plausible lengths
    // and counts so the walk goes past the first descriptor; the rest are any byte value.
    for (uint8_t& b : answer)
      b = static_cast<uint8_t>(small(random) < 10 ? small(random) : byte(random));
    // Totals run from 0 to 95, so some are below 9 and some exceed the answer's size, the two
    // cases that must report an error.
    const uint32_t nTotal = static_cast<uint32_t>(byte(random) % 96);
    DescriptorListing listing = ListConfigDescriptor(answer, nTotal);
    // An empty listing may have no separator, but a nonempty one must close with it.
    if (!listing.lines.empty()) {
      ASSERT_EQ(listing.lines.back(), kSep);
    }
    // These are the only inputs for which the test requires an error; other inputs may or may not
    // produce one.
    if (nTotal < 9 || answer.size() < nTotal) {
      ASSERT_TRUE(listing.strError.has_value()) << nRound;
    }
  }
}

// Multi-byte fields are read low byte first: 0x34, 0x12 gives idVendor 0x1234 and 0x40, 0x71 gives
// idProduct 0x7140. bcdUSB prints as 0x110, not padded to four digits.
TEST(DeviceDescriptorListing, ListsTheFourteenFields) {
  const Bytes device = {0x12, 0x01, 0x10, 0x01, 0x00, 0x00, 0x00, 0x40, 0x34,
                        0x12, 0x40, 0x71, 0x00, 0x01, 0x01, 0x02, 0x03, 0x01};
  const Lines all = {"<< DEVICE DESCRIPTOR >>",  "bLength: 0x12",
                     "bDescriptorType: 0x01",    "bcdUSB: 0x110",
                     "bDeviceClass: 0x00",       "bDeviceSubClass: 0x00",
                     "bDeviceProtocol: 0x00",    "bMaxPacketSize0: 0x40",
                     "idVendor: 0x1234",         "idProduct: 0x7140",
                     "bcdDevice: 0x100",         "iManufacturer: 0x01",
                     "iProduct: 0x02",           "iSerialNumber: 0x03",
                     "bNumConfigurations: 0x01", kSep};
  DescriptorListing listing = ListDeviceDescriptor(device);
  EXPECT_EQ(listing.lines, all);
  EXPECT_FALSE(listing.strError.has_value());

  // A short answer lists only the fields it holds: idVendor ends at byte 10, idProduct does not.
  const Bytes part(device.begin(), device.begin() + 11);
  listing = ListDeviceDescriptor(part);
  // The header plus the eight fields through idVendor make nine lines, and the separator still
  // closes the cut listing.
  Lines expected(all.begin(), all.begin() + 9);
  expected.push_back(kSep);
  EXPECT_EQ(listing.lines, expected);
  EXPECT_EQ(listing.strError.value_or(""), "Device descriptor SHORT: 11 of 18 bytes returned.");
}

// Unlike the configuration listing, every string listing ends with the separator, even when no
// byte is shown. Bytes past bLength, such as the 0x77 after a 4-byte list, are left out, and a
// zero bLength lists nothing and reports no error.
TEST(StringDescriptorListing, DumpsBytesUpToTheLength) {
  struct Case {
    const char* pszName;
    uint32_t nIndex;
    Bytes answer;
    Lines lines;
    std::string strError;
  };
  const Case cases[] = {
      {"language list",
       0,
       {0x04, 0x03, 0x09, 0x04, 0x77},
       {"Offset  0: 0x04 - .", "Offset  1: 0x03 - .", "Offset  2: 0x09 - .", "Offset  3: 0x04 - .",
        kSep},
       ""},
      {"text with zero bytes",
       1,
       {0x06, 0x03, 'Q', 0x00, 'b', 0x00},
       {"Offset  0: 0x06 - .", "Offset  1: 0x03 - .", "Offset  2: 0x51 - Q", "Offset  3: 0x00 - ",
        "Offset  4: 0x62 - b", "Offset  5: 0x00 - ", kSep},
       ""},
      {"zero length", 2, {0x00, 0x03, 'Q'}, {kSep}, ""},
      {"short answer",
       2,
       {0x08, 0x03, '~'},
       {"Offset  0: 0x08 - .", "Offset  1: 0x03 - .", "Offset  2: 0x7E - ~", kSep},
       "String descriptor 2 SHORT: 3 of 8 bytes returned."},
      {"nothing returned", 3, {}, {kSep}, "String descriptor 3 SHORT: 0 bytes returned."},
  };
  for (const Case& c : cases) {
    DescriptorListing listing = ListStringDescriptor(c.nIndex, c.answer);
    EXPECT_EQ(listing.lines, c.lines) << c.pszName;
    EXPECT_EQ(listing.strError.value_or(""), c.strError) << c.pszName;
  }
}

// The offset is right-aligned in three places, so offset 100 runs straight on from "Offset". 0x7F
// and every byte from 0x80 up show as '.', while a space stays a space.
TEST(StringDescriptorListing, ByteLinesCarryNoRawControlBytes) {
  struct Case {
    uint32_t nOffset;
    uint8_t nByte;
    const char* pszLine;
  };
  const Case cases[] = {
      {5, 'A', "Offset  5: 0x41 - A"},    {10, ' ', "Offset 10: 0x20 -  "},
      {100, '~', "Offset100: 0x7E - ~"},  {0, 0x00, "Offset  0: 0x00 - "},
      {1, 0x01, "Offset  1: 0x01 - ."},   {2, 0x0A, "Offset  2: 0x0A - ."},
      {3, 0x1F, "Offset  3: 0x1F - ."},   {4, 0x7F, "Offset  4: 0x7F - ."},
      {6, 0x80, "Offset  6: 0x80 - ."},   {7, 0xE9, "Offset  7: 0xE9 - ."},
      {255, 0xFF, "Offset255: 0xFF - ."},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatStringByteLine(c.nOffset, c.nByte), c.pszLine);
}

// Values are not padded to four digits: 0x0110 prints as 0x110, and only values below 0x10 gain a
// leading zero.
TEST(FieldLine, ShowsAtLeastTwoUpperCaseDigits) {
  EXPECT_EQ(FormatFieldLine(0x0110, "bcdUSB"), "bcdUSB: 0x110");
  EXPECT_EQ(FormatFieldLine(0x0040, "wMaxPacketSize"), "wMaxPacketSize: 0x40");
  EXPECT_EQ(FormatFieldLine(0x5, "iProduct"), "iProduct: 0x05");
  EXPECT_EQ(FormatFieldLine(0xABCD, "idVendor"), "idVendor: 0xABCD");
}

}  // namespace
}  // namespace qb

/*
 * Checks the conversions against worked byte layouts and round trips: building an image from a
 * form, reading one back into a form, and reading the option bytes then writing them again.
 * DefaultsForm sets the choices directly, so its built image is the reference layout the other
 * tests vary. ImageOf and Bytes let images be written as their leading bytes and compared whole.
 * Tables of cases cover lenient number parsing, the strict check before a write, serial text in
 * UTF-16 units, and serial number succession.
 */
#include "writer/image/form_conversions.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "base/text.h"

namespace qb {
namespace {

// A vector of every byte, so two images compare and print whole.
std::vector<uint8_t> Bytes(const EepromImage& image) {
  return {image.bytes.begin(), image.bytes.end()};
}

// Bytes past the given head stay zero from the value-initialized array.
EepromImage ImageOf(std::vector<uint8_t> head) {
  EepromImage image;
  for (size_t i = 0; i < head.size(); ++i) image.bytes[i] = head[i];
  return image;
}

// The form as the built-in defaults leave it, choices set directly and the raw bits empty.
WriterForm DefaultsForm() {
  WriterForm form;
  form.strVendorID = "0E3C";
  form.strProductID = "7140";
  form.strReleaseNO = "0300";
  form.strSerialNumber = "00000001";
  form.nFlowControl = kDcr0FlowNone;
  form.nShutdownPin = kDcr0ShutdownLowSuspend;
  form.nSerialOutput = kDcr2OutputDisable;
  form.nUsbLoad = kDcr2LightLoad;
  // Only the RI wake trigger, DCR2 bit 2, is checked.
  form.bWake = {false, false, true, false, false};
  return form;
}

TEST(EepromImageTest, ProgrammedOnlyWithTheLittleEndianSignature) {
  EXPECT_FALSE(IsProgrammed(EepromImage{}));
  // The signature's bytes in big-endian order do not count as programmed.
  EXPECT_FALSE(IsProgrammed(ImageOf({0x0E, 0x3C})));
  EXPECT_TRUE(IsProgrammed(ImageOf({0x3C, 0x0E})));
}

TEST(BuildImageTest, WorkedExampleWithAndWithoutSerialNumber) {
  // Signature 0E3C, vendor 0E3C, product 7140 and release 0300, each low byte first, then DCR0
  // 0x01 for the low-suspend shutdown pin, DCR1 0x00, and DCR2 0x44, which is 0x40 for the
  // disabled output plus 0x04 for the RI wake bit.
  std::vector<uint8_t> expected = {0x3C, 0x0E, 0x3C, 0x0E, 0x40, 0x71,
                                   0x00, 0x03, 0x01, 0x00, 0x44};
  expected.resize(kEepromImageSize, 0);
  WriterForm form = DefaultsForm();
  EXPECT_EQ(Bytes(BuildImage(form)), expected);

  form.bUseSerialNumber = true;
  // With the switch on, byte 11 holds the flag, and from byte 12 each of the eight characters of
  // "00000001" is one UTF-16 unit, low byte first, followed by a zero unit.
  expected[11] = 0x69;
  const uint8_t serial[] = {0x30, 0,    0x30, 0,    0x30, 0,    0x30, 0, 0x30,
                            0,    0x30, 0,    0x30, 0,    0x31, 0,    0, 0};
  for (size_t i = 0; i < sizeof serial; ++i) expected[12 + i] = serial[i];
  EXPECT_EQ(Bytes(BuildImage(form)), expected);
}

TEST(BuildImageTest, NumberFieldsAreReadLenientlyAndKeepTheLow16Bits) {
  struct Case {
    const char* text;
    uint16_t nValue;
  };
  // Each text goes into all three fields, so one expected word checks every offset; "12G4" stops
  // at the first non-hex digit, and texts with no hex digit read as 0.
  const Case cases[] = {
      {"12G4", 0x0012}, {"", 0x0000},    {"0", 0x0000},     {"0x1A", 0x001A},
      {"  ff", 0x00FF}, {"-1", 0xFFFF},  {"FFFFF", 0xFFFF}, {"123456789", 0xFFFF},
      {"zz", 0x0000},   {"e3c", 0x0E3C},
  };
  for (const Case& c : cases) {
    WriterForm form = DefaultsForm();
    form.strVendorID = c.text;
    form.strProductID = c.text;
    form.strReleaseNO = c.text;
    const EepromImage image = BuildImage(form);
    EXPECT_EQ(image.Get16(kOffsetVendorId), c.nValue) << c.text;
    EXPECT_EQ(image.Get16(kOffsetProductId), c.nValue) << c.text;
    EXPECT_EQ(image.Get16(kOffsetRelease), c.nValue) << c.text;
  }
}

// The lenient reading above stays for the image; a write refuses what it would misread.
TEST(FindUnwritableIdFieldTest, NamesTheFirstFieldThatIsNotOneToFourHexDigits) {
  struct Case {
    const char* pszVendor;
    const char* pszProduct;
    const char* pszRelease;
    const char* pszField;  // null: every field can be written
  };
  // The fields are checked in table order, so with all three bad only the vendor ID is named.
  const Case cases[] = {
      {"0E3C", "7140", "0300", nullptr},
      {"e3c", "0", "", nullptr},  // lower case, one digit, an empty release
      {"ZZG9", "7140", "0300", "Vendor ID (VID)"},
      {"12G4", "7140", "0300", "Vendor ID (VID)"},
      {"0x1A", "7140", "0300", "Vendor ID (VID)"},
      {" 1A", "7140", "0300", "Vendor ID (VID)"},
      {"-1", "7140", "0300", "Vendor ID (VID)"},
      {"12345", "7140", "0300", "Vendor ID (VID)"},
      {"", "7140", "0300", "Vendor ID (VID)"},
      {"ZZG9", "XYZ", "Q", "Vendor ID (VID)"},
      {"0E3C", "71 0", "0300", "Product ID (PID)"},
      {"0E3C", "", "0300", "Product ID (PID)"},
      {"0E3C", "7140", "03.0", "Release No (BCD)"},
      {"0E3C", "7140", "\xC3\xA9", "Release No (BCD)"},
  };
  for (const Case& c : cases) {
    WriterForm form = DefaultsForm();
    form.strVendorID = c.pszVendor;
    form.strProductID = c.pszProduct;
    form.strReleaseNO = c.pszRelease;
    const std::optional<UnwritableField> field = FindUnwritableIdField(form);
    SCOPED_TRACE(std::string(c.pszVendor) + "/" + c.pszProduct + "/" + c.pszRelease);
    ASSERT_EQ(field.has_value(), c.pszField != nullptr);
    if (!field) continue;
    EXPECT_STREQ(field->pszLabel, c.pszField);
    // The label's first letter picks the text the field must report back.
    const std::string strExpected = field->pszLabel[0] == 'V'   ? c.pszVendor
                                    : field->pszLabel[0] == 'P' ? c.pszProduct
                                                                : c.pszRelease;
    EXPECT_EQ(field->strText, strExpected);
  }
}

TEST(BuildImageTest, SerialNumberIsStoredAsTextOnlyWithTheSwitchOn) {
  struct Case {
    bool bSwitch;
    const char* text;
    std::vector<uint16_t> units;  // the serial area up to and including its terminator
  };
  // Each units list ends at its terminator; the loop below expects zero in every unit after it,
  // which also checks the cut of a ten-character text to eight units.
  const Case cases[] = {
      {true, "1", {'1', 0}},
      {true, "00000001", {'0', '0', '0', '0', '0', '0', '0', '1', 0}},
      {true, "", {0}},
      {false, "1234", {}},  // flag and area stay zero
      {true,
       "\xC3\xA9"
       "1",
       {0x00E9, '1', 0}},  // é1
      {true,
       "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9",  // five é: 10 bytes, 5 units
       {0x00E9, 0x00E9, 0x00E9, 0x00E9, 0x00E9, 0}},
      {true, "1\xF0\x9F\x98\x80", {'1', 0xD83D, 0xDE00, 0}},  // 1😀: a surrogate pair
      // Longer texts never get here past the form; the terminator stays whatever comes.
      {true, "ABCDEFGHIJ", {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 0}},
  };
  for (const Case& c : cases) {
    WriterForm form = DefaultsForm();
    form.bUseSerialNumber = c.bSwitch;
    form.strSerialNumber = c.text;
    const EepromImage image = BuildImage(form);
    // 0x69 is the flag BuildImage writes with the switch on; with the switch off the byte stays
    // zero.
    EXPECT_EQ(image.bytes[kOffsetSerialFlag], c.bSwitch ? 0x69 : 0x00) << c.text;
    for (size_t i = 0; i < kSerialUnits; ++i) {
      const uint16_t nExpected = i < c.units.size() ? c.units[i] : 0;
      EXPECT_EQ(image.Get16(kOffsetSerial + 2 * i), nExpected) << c.text << " unit " << i;
    }
  }
}

// A read (ShowDcrBytes) followed by a write (CollectDcrBytes): which choices the read makes,
// and which bits the write keeps, from a form never touched or one the defaults set up.
TEST(DcrBytesTest, ReadThenWrite) {
  struct Case {
    const char* name;
    bool bAfterDefaults;
    DcrBytes read;
    std::optional<uint8_t> nFlow;    // the flow-control choice after the read
    std::optional<uint8_t> nOutput;  // the serial-output choice after the read
    DcrBytes written;
  };
  // A value that names no choice leaves the group as the earlier read left it, so the same bytes
  // write back differently: DCR2 0xC4 alone writes back 0xC4, but after the defaults the disabled
  // output stays selected and replaces the output bits, giving 0x44.
  const Case cases[] = {
      {"DCR0 0x10 loses bit 4", false, {0x10, 0, 0}, kDcr0FlowNone, std::nullopt, {0x00, 0, 0}},
      {"DCR0 0x20 without a choice", false, {0x20, 0, 0}, std::nullopt, std::nullopt, {0x20, 0, 0}},
      {"DCR0 0x20 after the defaults",
       true,
       {0x20, 0, 0},
       kDcr0FlowNone,
       kDcr2OutputDisable,
       {0x00, 0, 0x40}},
      {"DCR0 0xE0 names no choice", false, {0xE0, 0, 0}, std::nullopt, std::nullopt, {0xE0, 0, 0}},
      {"DCR2 0x04 without a choice",
       false,
       {0, 0, 0x04},
       kDcr0FlowNone,
       std::nullopt,
       {0, 0, 0x04}},
      {"DCR2 0x04 after the defaults",
       true,
       {0, 0, 0x04},
       kDcr0FlowNone,
       kDcr2OutputDisable,
       {0, 0, 0x44}},
      {"DCR2 0xC4 without a choice",
       false,
       {0, 0, 0xC4},
       kDcr0FlowNone,
       std::nullopt,
       {0, 0, 0xC4}},
      {"DCR2 0xC4 after the defaults",
       true,
       {0, 0, 0xC4},
       kDcr0FlowNone,
       kDcr2OutputDisable,
       {0, 0, 0x44}},
      {"DCR2 0x80 selects output high",
       true,
       {0, 0, 0x80},
       kDcr0FlowNone,
       kDcr2OutputHigh,
       {0, 0, 0x80}},
      {"hidden bits survive",
       false,
       {0x6D, 0xA5, 0x9B},
       kDcr0FlowHardware,
       kDcr2OutputHigh,
       {0x6D, 0xA5, 0x9B}},
      {"hidden bits survive the defaults",
       true,
       {0xCE, 0xFF, 0x7F},
       kDcr0FlowSoftware,
       kDcr2OutputDisable,
       {0xCE, 0xFF, 0x7F}},
  };
  for (const Case& c : cases) {
    WriterForm form;
    // The option bytes the defaults form builds, read first to select the groups.
    if (c.bAfterDefaults) ShowDcrBytes(&form, 0x01, 0x00, 0x44);
    ShowDcrBytes(&form, c.read[0], c.read[1], c.read[2]);
    EXPECT_EQ(form.nFlowControl, c.nFlow) << c.name;
    EXPECT_EQ(form.nSerialOutput, c.nOutput) << c.name;
    EXPECT_EQ(CollectDcrBytes(form), c.written) << c.name;
  }
}

TEST(DcrBytesTest, ChoicesFollowTheirBits) {
  struct Case {
    DcrBytes read;
    uint8_t nPin;
    uint8_t nLoad;
    std::array<bool, kWakeTriggerCount> bWake;  // RXD, DSR, RI, DCD, CTS
  };
  // The low bits of DCR0 select the shutdown pin; in DCR2, 0x20 selects heavy load and bits 4 to 0
  // are the wake triggers RXD to CTS.
  const Case cases[] = {
      {{0x00, 0, 0x00}, kDcr0ShutdownHigh, kDcr2LightLoad, {false, false, false, false, false}},
      {{0x01, 0, 0x10},
       kDcr0ShutdownLowSuspend,
       kDcr2LightLoad,
       {true, false, false, false, false}},
      {{0x02, 0, 0x28}, kDcr0ShutdownLow, kDcr2HeavyLoad, {false, true, false, false, false}},
      {{0x03, 0, 0x03},
       kDcr0ShutdownHighSuspend,
       kDcr2LightLoad,
       {false, false, false, true, true}},
  };
  for (const Case& c : cases) {
    WriterForm form;
    ShowDcrBytes(&form, c.read[0], c.read[1], c.read[2]);
    EXPECT_EQ(form.nShutdownPin, c.nPin);
    EXPECT_EQ(form.nUsbLoad, c.nLoad);
    EXPECT_EQ(form.bWake, c.bWake);
    for (int i = 0; i < kRawBitCount; ++i) {
      // Every raw field mirrors its bit, whether a visible control owns that bit or not.
      EXPECT_EQ(form.rawBits[i], ((c.read[i / 8] >> (i % 8)) & 1) != 0 ? "1" : "0") << i;
    }
  }
}

TEST(DcrBytesTest, VisibleChoicesOverrideTheRawBits) {
  WriterForm form;
  ShowDcrBytes(&form, 0x6D, 0xA5, 0x9B);
  form.nFlowControl = kDcr0FlowSoftware;
  form.nShutdownPin = kDcr0ShutdownHigh;
  form.nSerialOutput = kDcr2OutputDisable;
  form.nUsbLoad = kDcr2HeavyLoad;
  form.bWake = {false, true, true, false, false};
  // DCR1 has no visible field and keeps 0xA5 from its raw bits; in DCR0 and DCR2 only the bits
  // under the chosen groups' masks and the wake bits change.
  EXPECT_EQ(CollectDcrBytes(form), (DcrBytes{0xCC, 0xA5, 0x6C}));
}

TEST(DcrBytesTest, ARawFieldIsSetWhenItStartsWithANonZeroDigit) {
  struct Case {
    const char* text;
    bool bSet;
  };
  // Only a first character from 1 to 9 sets the bit; a leading zero or space does not.
  const Case cases[] = {{"1", true}, {"9", true},   {"7x", true},  {"0", false},
                        {"", false}, {"01", false}, {" 1", false}, {"x", false}};
  for (const Case& c : cases) {
    WriterForm form;
    form.rawBits[9] = c.text;  // DCR1 bit 1
    // Raw field 9 is bit 1 of DCR1, so a set field gives 0x02.
    EXPECT_EQ(CollectDcrBytes(form)[1], c.bSet ? 0x02 : 0x00) << '"' << c.text << '"';
  }
}

TEST(ShowImageTest, FillsTheFormFromAProgrammedImage) {
  WriterForm form;
  form.strSerialNumber = "old";
  // Vendor 1234, product ABCD and release 0005, then DCR0 0x61, DCR1 0x00, DCR2 0xA4, the flag,
  // and the units 'Z' and '9'; the zero bytes after them end the text.
  ShowImage(ImageOf({0x3C, 0x0E, 0x34, 0x12, 0xCD, 0xAB, 0x05, 0x00, 0x61, 0x00, 0xA4, 0x69, 'Z', 0,
                     '9', 0}),
            &form);
  EXPECT_EQ(form.strVendorID, "1234");
  EXPECT_EQ(form.strProductID, "ABCD");
  EXPECT_EQ(form.strReleaseNO, "0005");
  EXPECT_EQ(form.nFlowControl, kDcr0FlowHardware);
  EXPECT_EQ(form.nShutdownPin, kDcr0ShutdownLowSuspend);
  EXPECT_EQ(form.nSerialOutput, kDcr2OutputHigh);
  EXPECT_EQ(form.nUsbLoad, kDcr2HeavyLoad);
  EXPECT_TRUE(form.bUseSerialNumber);
  EXPECT_EQ(form.strSerialNumber, "Z9");
}

TEST(ShowImageTest, SerialFlagAndSerialArea) {
  struct Case {
    const char* name;
    uint8_t nFlag;
    std::vector<uint16_t> units;
    bool bSwitch;
    const char* text;
  };
  // Only the exact flag 0x69 turns the switch on; 0x68 does not.
  const Case cases[] = {
      {"flag 0x69", 0x69, {'A', 'B', 0}, true, "AB"},
      {"flag 0x68", 0x68, {'A', 'B', 0}, false, ""},
      {"flag 0x00", 0x00, {'A', 'B', 0}, false, ""},
      {"empty text", 0x69, {0}, true, ""},
      // A read shows every unit the chip holds, also the ninth of an area without terminator.
      {"9 units, no terminator",
       0x69,
       {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I'},
       true,
       "ABCDEFGHI"},
      {"stops at the first zero", 0x69, {'1', 0, '2'}, true, "1"},
      {"two-byte characters",
       0x69,
       {0xE9, 0xE9, 0xE9, 0xE9, 0xE9, 0xE9, 0xE9, 0xE9, 0xE9},
       true,
       "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"},
      {"three-byte characters",
       0x69,
       {0x4E2D, 0x6587, 0x5B57, 0},
       true,
       "\xE4\xB8\xAD\xE6\x96\x87\xE5\xAD\x97"},
      {"surrogate pairs",
       0x69,
       {0xD83D, 0xDE00, 0xD83D, 0xDE00, 0xD83D, 0xDE00, 0xD83D, 0xDE00, 0},
       true,
       "\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80"},
  };
  for (const Case& c : cases) {
    EepromImage image = ImageOf({0x3C, 0x0E});
    image.bytes[kOffsetSerialFlag] = c.nFlag;
    for (size_t i = 0; i < c.units.size(); ++i) image.Set16(kOffsetSerial + 2 * i, c.units[i]);
    WriterForm form;
    // The form starts with the opposite switch and a previous text, so each expectation shows that
    // ShowImage replaced both.
    form.bUseSerialNumber = !c.bSwitch;
    form.strSerialNumber = "previous";
    ShowImage(image, &form);
    EXPECT_EQ(form.bUseSerialNumber, c.bSwitch) << c.name;
    EXPECT_EQ(form.strSerialNumber, c.text) << c.name;
  }
}

TEST(ShowImageTest, AnImageReadBackWritesTheSameBytes) {
  // Bytes with hidden option bits set and a serial area of 'Q', 0xE9 and '7' with its terminator,
  // so BuildImage after ShowImage must reproduce every byte, hidden ones included.
  const EepromImage image = ImageOf({0x3C, 0x0E, 0x34, 0x12, 0xCD, 0xAB, 0x99, 0x19, 0xCE, 0x5A,
                                     0x7F, 0x69, 'Q', 0, 0xE9, 0, '7', 0});
  WriterForm form;
  ShowImage(image, &form);
  EXPECT_EQ(Bytes(BuildImage(form)), Bytes(image));
}

// Serial numbers of 1 to 8 characters from each kind of script: what fits the serial area
// (8 UTF-16 code units) is stored unit for unit and reads back as the same text.
TEST(ShowImageTest, SerialNumbersThatFitRoundTripExactly) {
  struct Script {
    const char* name;
    std::string strChar;  // one character
    size_t nUnits;        // its UTF-16 code units
  };
  const Script scripts[] = {
      {"ASCII", "7", 1},
      {"Latin-1", "\xC3\x84", 1},                 // Ä
      {"CJK", "\xE5\xAD\x97", 1},                 // 字
      {"beyond the BMP", "\xF0\x9F\x98\x80", 2},  // 😀
  };
  for (const Script& script : scripts) {
    for (size_t nChars = 1; nChars <= kSerialMaxUnits; ++nChars) {
      std::string strText;
      for (size_t i = 0; i < nChars; ++i) strText += script.strChar;
      // Texts over the unit limit are skipped: at two units per character, a character beyond the
      // BMP allows four characters at most.
      if (nChars * script.nUnits > kSerialMaxUnits) continue;  // refused by the form
      WriterForm form = DefaultsForm();
      form.bUseSerialNumber = true;
      form.strSerialNumber = strText;
      const EepromImage image = BuildImage(form);
      const std::u16string units = Utf8ToUtf16(strText);
      // The stored area holds exactly the text's UTF-16 units, with zeros after them.
      for (size_t i = 0; i < kSerialUnits; ++i) {
        const uint16_t nExpected = i < units.size() ? units[i] : 0;
        EXPECT_EQ(image.Get16(kOffsetSerial + 2 * i), nExpected)
            << script.name << " x" << nChars << " unit " << i;
      }
      WriterForm shown;
      ShowImage(image, &shown);
      EXPECT_EQ(shown.strSerialNumber, strText) << script.name << " x" << nChars;
    }
  }
}

TEST(SerialNumberTest, ReadAndSuccessor) {
  struct Case {
    const char* text;
    uint32_t nValue;
    const char* next;
  };
  // "123456789" reads as 0xFFFFFFFF like "FFFFFFFF", and both succeed to 00000000; lower-case and
  // 0x-prefixed texts print back as eight upper-case digits.
  const Case cases[] = {
      {"0", 0, "00000001"},
      {"00000000", 0, "00000001"},
      {"XYZ", 0, "00000001"},
      {"", 0, "00000001"},
      {"1", 1, "00000002"},
      {"FFFFFFFF", 0xFFFFFFFF, "00000000"},
      {"0x1f", 0x1F, "00000020"},
      {" 7", 7, "00000008"},
      {"abcdeF", 0xABCDEF, "00ABCDF0"},
      {"123456789", 0xFFFFFFFF, "00000000"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReadSerialNumber(c.text), c.nValue) << c.text;
    EXPECT_EQ(NextSerialNumber(c.text), c.next) << c.text;
  }
}

}  // namespace
}  // namespace qb

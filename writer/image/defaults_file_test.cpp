/*
 * Tests LoadDefaultsFile against files written into a fresh temporary directory. The cases cover a
 * table of file contents with the texts, option bytes and chosen options each must give; the
 * encodings editors save; byte sequences that are not text; special files standing at the path;
 * and the form members a load must leave alone. RawBytes rebuilds the option bytes from the hidden
 * raw bit texts, so the checks see what ShowDcrBytes actually stored rather than the values read
 * from the file.
 */
#include "writer/image/defaults_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "base/text.h"
#include "testing/special_files.h"
#include "writer/image/form_conversions.h"

namespace qb {
namespace {

// The option bytes the raw bit fields hold.
DcrBytes RawBytes(const WriterForm& form) {
  // Bit i goes to byte i / 8, bit i % 8; e.g. i = 10 sets bit 2 of the second byte. Only the text
  // "1" counts as set, and any other text leaves the bit clear.
  DcrBytes dcr = {0, 0, 0};
  for (int i = 0; i < kRawBitCount; ++i) {
    if (form.rawBits[i] == "1") dcr[i / 8] = static_cast<uint8_t>(dcr[i / 8] | 1u << (i % 8));
  }
  return dcr;
}

// Each test gets its own mkdtemp directory, and TearDown removes it with an error_code, so a
// failed removal does not throw.
class DefaultsFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char dir[] = "/tmp/kilnmark_defaults_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    m_strDir = dir;
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(m_strDir, ec);
  }
  // Always the same file name, replaced on every call; binary mode writes the bytes unchanged,
  // with no newline translation.
  std::string WriteFile(const std::string& text) {
    const std::string strPath = m_strDir + "/Kilnmark.ini";
    std::ofstream(strPath, std::ios::binary) << text;
    return strPath;
  }
  std::string m_strDir;
};

TEST_F(DefaultsFileTest, FilesAndTheFormTheyGive) {
  // An empty optional means the byte picks no button of that group; e.g. DCR2 of 00 or FF leaves
  // the serial output choice unset.
  struct Case {
    const char* name;
    const char* file;  // null: no file
    const char* vid;
    const char* pid;
    const char* rel;
    const char* serial;
    DcrBytes dcr;
    std::optional<uint8_t> nFlow;
    std::optional<uint8_t> nPin;
    std::optional<uint8_t> nOutput;
    std::optional<uint8_t> nLoad;
  };
  // Besides plain values, the rows show that section and key names match in any case, that blanks
  // around "=" and CR before LF are dropped, that an empty value gives empty text or a zero byte,
  // that texts are shown unchecked, and that the first of two equal keys wins.
  const Case cases[] = {
      {"no file",
       nullptr,
       "0E3C",
       "7140",
       "0300",
       "00000001",
       {0x01, 0x00, 0x44},
       kDcr0FlowNone,
       kDcr0ShutdownLowSuspend,
       kDcr2OutputDisable,
       kDcr2LightLoad},
      {"empty file",
       "",
       "0E3C",
       "7140",
       "0300",
       "00000001",
       {0x01, 0x00, 0x44},
       kDcr0FlowNone,
       kDcr0ShutdownLowSuspend,
       kDcr2OutputDisable,
       kDcr2LightLoad},
      {"every key",
       "[Application]\nVendorID=1234\nProductID=ABCD\nReleaseNO=0101\nDCR0=6E\nDCR1=5A\n"
       "DCR2=A3\nSerialNumber=0000ABCD\n",
       "1234",
       "ABCD",
       "0101",
       "0000ABCD",
       {0x6E, 0x5A, 0xA3},
       kDcr0FlowHardware,
       kDcr0ShutdownLow,
       kDcr2OutputHigh,
       kDcr2HeavyLoad},
      {"names in any case, CRLF, blanks",
       "[application]\r\nvendorid = 1111\r\nPRODUCTID=2222\r\ndcr0=c2\r\n",
       "1111",
       "2222",
       "0300",
       "00000001",
       {0xC2, 0x00, 0x44},
       kDcr0FlowSoftware,
       kDcr0ShutdownLow,
       kDcr2OutputDisable,
       kDcr2LightLoad},
      {"other section only",
       "[Other]\nVendorID=9999\n",
       "0E3C",
       "7140",
       "0300",
       "00000001",
       {0x01, 0x00, 0x44},
       kDcr0FlowNone,
       kDcr0ShutdownLowSuspend,
       kDcr2OutputDisable,
       kDcr2LightLoad},
      {"empty values",
       "[Application]\nVendorID=\nSerialNumber=\nDCR2=\n",
       "",
       "7140",
       "0300",
       "",
       {0x01, 0x00, 0x00},
       kDcr0FlowNone,
       kDcr0ShutdownLowSuspend,
       std::nullopt,
       kDcr2LightLoad},
      {"DCR2=1FF keeps the low byte",
       "[Application]\nDCR2=1FF\n",
       "0E3C",
       "7140",
       "0300",
       "00000001",
       {0x01, 0x00, 0xFF},
       kDcr0FlowNone,
       kDcr0ShutdownLowSuspend,
       std::nullopt,
       kDcr2HeavyLoad},
      {"DCR0=zz gives 0",
       "[Application]\nDCR0=zz\n",
       "0E3C",
       "7140",
       "0300",
       "00000001",
       {0x00, 0x00, 0x44},
       kDcr0FlowNone,
       kDcr0ShutdownHigh,
       kDcr2OutputDisable,
       kDcr2LightLoad},
      {"DCR0=10 selects no flow control",
       "[Application]\nDCR0=10\n",
       "0E3C",
       "7140",
       "0300",
       "00000001",
       {0x10, 0x00, 0x44},
       kDcr0FlowNone,
       kDcr0ShutdownHigh,
       kDcr2OutputDisable,
       kDcr2LightLoad},
      {"texts shown as written",
       "[Application]\nVendorID=XYZ\nReleaseNO=0x12\n",
       "XYZ",
       "7140",
       "0x12",
       "00000001",
       {0x01, 0x00, 0x44},
       kDcr0FlowNone,
       kDcr0ShutdownLowSuspend,
       kDcr2OutputDisable,
       kDcr2LightLoad},
      {"values cut to 8 characters",
       "[Application]\nSerialNumber=123456789\nVendorID=ABCDEFGHIJ\n",
       "ABCDEFGH",
       "7140",
       "0300",
       "12345678",
       {0x01, 0x00, 0x44},
       kDcr0FlowNone,
       kDcr0ShutdownLowSuspend,
       kDcr2OutputDisable,
       kDcr2LightLoad},
      {"characters, not bytes",
       "[Application]\nSerialNumber=\xE4\xB8\xAD\xE6\x96\x87\xE5\xAD\x97\n",
       "0E3C",
       "7140",
       "0300",
       "\xE4\xB8\xAD\xE6\x96\x87\xE5\xAD\x97",
       {0x01, 0x00, 0x44},
       kDcr0FlowNone,
       kDcr0ShutdownLowSuspend,
       kDcr2OutputDisable,
       kDcr2LightLoad},
      {"first occurrence wins",
       "[Application]\nProductID=1\nProductID=2\n",
       "0E3C",
       "1",
       "0300",
       "00000001",
       {0x01, 0x00, 0x44},
       kDcr0FlowNone,
       kDcr0ShutdownLowSuspend,
       kDcr2OutputDisable,
       kDcr2LightLoad},
  };
  // The file is deleted before every case, so a "no file" row never sees the previous row's file;
  // strPath keeps the same name when nothing is written.
  for (const Case& c : cases) {
    std::string strPath = m_strDir + "/Kilnmark.ini";
    std::remove(strPath.c_str());
    if (c.file != nullptr) strPath = WriteFile(c.file);
    WriterForm form;
    // The return value is not checked here, since every row is text that loads.
    LoadDefaultsFile(strPath, &form);
    EXPECT_EQ(form.strVendorID, c.vid) << c.name;
    EXPECT_EQ(form.strProductID, c.pid) << c.name;
    EXPECT_EQ(form.strReleaseNO, c.rel) << c.name;
    EXPECT_EQ(form.strSerialNumber, c.serial) << c.name;
    EXPECT_EQ(RawBytes(form), c.dcr) << c.name;
    EXPECT_EQ(form.nFlowControl, c.nFlow) << c.name;
    EXPECT_EQ(form.nShutdownPin, c.nPin) << c.name;
    EXPECT_EQ(form.nSerialOutput, c.nOutput) << c.name;
    EXPECT_EQ(form.nUsbLoad, c.nLoad) << c.name;
    // No row sets the serial switch, because a load never touches it.
    EXPECT_FALSE(form.bUseSerialNumber) << c.name;
  }
}

// One file as editors save it. "ÄÖÜßÄÖÜßX" has nine characters: the first eight are read.
std::string SavedAs(const std::string& strEncoding) {
  // The serial here has nine characters, all within the basic plane, so each is one UTF-16 unit;
  // only the first eight should be read.
  const std::u16string units =
      u"[Application]\r\nVendorID=1A2B\r\nDCR2=C5\r\nSerialNumber=\u00C4\u00D6\u00DC\u00DF"
      u"\u00C4\u00D6\u00DC\u00DFX\r\n";
  std::string bytes;
  // UTF-16 files begin with FF FE for little endian or FE FF for big endian, and then every unit
  // is written in that byte order.
  if (strEncoding == "UTF-16LE" || strEncoding == "UTF-16BE") {
    const bool bLittle = strEncoding == "UTF-16LE";
    bytes += bLittle ? '\xFF' : '\xFE';
    bytes += bLittle ? '\xFE' : '\xFF';
    for (char16_t c : units) {
      const char lo = static_cast<char>(c & 0xFF);
      const char hi = static_cast<char>(c >> 8);
      bytes += bLittle ? lo : hi;
      bytes += bLittle ? hi : lo;
    }
    return bytes;
  }
  // The UTF-8 byte order mark EF BB BF goes before the text only for this variant.
  if (strEncoding == "UTF-8 with mark") bytes = "\xEF\xBB\xBF";
  return bytes + Utf16ToUtf8(units);
}

// Every encoding must give the same form: VendorID and DCR2 from the file, ProductID, DCR0 and
// DCR1 from the built-in values, and the serial cut to its first eight characters.
TEST_F(DefaultsFileTest, EncodingsEditorsSave) {
  for (const char* pszEncoding : {"UTF-8", "UTF-8 with mark", "UTF-16LE", "UTF-16BE"}) {
    WriterForm form;
    EXPECT_TRUE(LoadDefaultsFile(WriteFile(SavedAs(pszEncoding)), &form)) << pszEncoding;
    EXPECT_EQ(form.strVendorID, "1A2B") << pszEncoding;
    EXPECT_EQ(form.strProductID, "7140") << pszEncoding;
    EXPECT_EQ(RawBytes(form), (DcrBytes{0x01, 0x00, 0xC5})) << pszEncoding;
    EXPECT_EQ(form.strSerialNumber,
              Utf16ToUtf8(u"\u00C4\u00D6\u00DC\u00DF\u00C4\u00D6\u00DC\u00DF"))
        << pszEncoding;
  }
}

TEST_F(DefaultsFileTest, AFileThatIsNotTextLeavesTheFormAlone) {
  const std::string strText = "[Application]\nVendorID=1A2B\n";
  std::string strUtf16NoMark;
  // Each character followed by a zero byte is UTF-16LE without its byte order mark.
  for (char c : strText) strUtf16NoMark += std::string{c, '\0'};
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"UTF-16LE without its mark", strUtf16NoMark},
      {"a code page other than UTF-8", "[Application]\nVendorID=1A2B\n; K\xF6ln\n"},
      {"a zero byte", std::string("[Application]\nVendorID=1A2B\n\0", 29)},
      {"UTF-16 cut in the middle of a unit", std::string("\xFF\xFE[\0A", 5)},
      {"UTF-16 with a lone surrogate", std::string("\xFF\xFEV\0=\0\x3D\xD8\n\0", 10)},
  };
  // Each form starts with known values, so a load that wrongly wrote anything would show up; the
  // serial and the flow choice are still at their defaults and must stay so.
  for (const auto& c : cases) {
    WriterForm form;
    form.strVendorID = "before";
    form.rawBits[0] = "0";
    EXPECT_FALSE(LoadDefaultsFile(WriteFile(c.bytes), &form)) << c.name;
    EXPECT_EQ(form.strVendorID, "before") << c.name;
    EXPECT_EQ(form.strSerialNumber, "") << c.name;
    EXPECT_FALSE(form.nFlowControl.has_value()) << c.name;
  }
}

// With no file, the built-in option bytes leave only the third wake trigger checked.
TEST_F(DefaultsFileTest, WithoutAFileOnlyTheRiWakeUpIsChecked) {
  WriterForm form;
  LoadDefaultsFile(m_strDir + "/Kilnmark.ini", &form);
  EXPECT_EQ(form.bWake, (std::array<bool, kWakeTriggerCount>{false, false, true, false, false}));
}

// Whatever stands at the path instead of a file, the built-in values apply, at once.
TEST_F(DefaultsFileTest, SpecialFilesGiveTheBuiltInValues) {
  // The built-in values are taken from the same path while nothing stands there yet.
  WriterForm builtIn;
  LoadDefaultsFile(m_strDir + "/Kilnmark.ini", &builtIn);
  const std::string strPath = m_strDir + "/Kilnmark.ini";
  for (qb::testing::SpecialFile kind : qb::testing::kSpecialFiles) {
    ASSERT_TRUE(qb::testing::MakeSpecialFile(kind, strPath)) << SpecialFileName(kind);
    // The load runs in a child process under a time limit, so a load that blocks on a special file
    // fails the test instead of hanging it.
    auto result = qb::testing::RunInChildWithin(5000, [&] {
      WriterForm form;
      LoadDefaultsFile(strPath, &form);
      return form.strVendorID + " " + form.strProductID + " " + form.strReleaseNO + " " +
             form.strSerialNumber;
    });
    ASSERT_TRUE(result.has_value()) << SpecialFileName(kind) << ": did not end in time";
    EXPECT_EQ(*result, builtIn.strVendorID + " " + builtIn.strProductID + " " +
                           builtIn.strReleaseNO + " " + builtIn.strSerialNumber)
        << SpecialFileName(kind);
    // The special file is removed after each kind, so the next MakeSpecialFile can create its own
    // at the same path.
    std::error_code ec;
    std::filesystem::remove(strPath, ec);
  }
}

// DCR0=20 and DCR2=C0 name no button of the flow or serial output groups, so those members keep
// the values set before the load.
TEST_F(DefaultsFileTest, LeavesTheSerialSwitchAndUnnamedChoicesAlone) {
  WriterForm form;
  form.bUseSerialNumber = true;
  form.nFlowControl = kDcr0FlowSoftware;
  form.nSerialOutput = kDcr2OutputHigh;
  LoadDefaultsFile(WriteFile("[Application]\nDCR0=20\nDCR2=C0\n"), &form);
  EXPECT_TRUE(form.bUseSerialNumber);
  EXPECT_EQ(form.nFlowControl, kDcr0FlowSoftware);
  EXPECT_EQ(form.nSerialOutput, kDcr2OutputHigh);
}

}  // namespace
}  // namespace qb

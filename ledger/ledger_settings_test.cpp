// The ledger's settings: which URLs and ranges are taken, which are refused and with what
// reason, and how the option and Kilnmark.ini's [Ledger] section combine.
#include "ledger/ledger_settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

namespace qb {
namespace {

class LedgerSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string strTemplate =
        (std::filesystem::temp_directory_path() / "qb-ledger-settings-XXXXXX").string();
    ASSERT_NE(mkdtemp(strTemplate.data()), nullptr);
    m_strFolder = strTemplate;
  }
  void TearDown() override { std::filesystem::remove_all(m_strFolder); }

  std::string WriteIni(const std::string& strText) {
    const std::string strPath = m_strFolder + "/Kilnmark.ini";
    std::ofstream(strPath) << strText;
    return strPath;
  }

  std::string m_strFolder;
};

TEST_F(LedgerSettingsTest, BadSettingsAreRefusedWithTheirReason) {
  struct Case {
    const char* pszOption;
    const char* pszIni;
    const char* pszReason;  // a part of the reason
  };
  const Case kCases[] = {
      {"mysql://db/line", "", "unknown ledger kind \"mysql\""},
      {"ledger.sqlite", "", "unknown ledger kind"},
      {"sqlite:", "", "needs a file name"},
      {"sqlite:/nonexistent-qb-folder/ledger.sqlite", "", "folder /nonexistent-qb-folder does not"},
      {"sqlite:FOLDER", "", "is a folder"},
      {"", "[Ledger]\nFirst=2000\nLast=1000\n", "Last is below First"},
      {"", "[Ledger]\nFirst=1000\nLast=2000\nStep=0\n", "Step \"0\" is not a decimal number"},
      {"", "[Ledger]\nFirst=1000\nLast=2000\nStep=-1\n", "Step \"-1\""},
      {"", "[Ledger]\nFirst=1000\nLast=123456789\n", "Last \"123456789\" has more than 8"},
      {"", "[Ledger]\nFirst=0x10\nLast=20\n", "First \"0x10\" is not a hexadecimal"},
      {"", "[Ledger]\nFirst=0\nLast=20\n", "First is 0"},
      {"", "[Ledger]\nLast=20\n", "First is empty"},
      {"", "[Ledger]\nUrl=ftp://x\n", "unknown ledger kind \"ftp\""},
  };
  for (const Case& c : kCases) {
    std::string strOption = c.pszOption;
    if (strOption == "sqlite:FOLDER") strOption = "sqlite:" + m_strFolder;
    LedgerSettings settings;
    std::string strError;
    EXPECT_TRUE(ReadLedgerSettings(strOption, WriteIni(c.pszIni), &settings, &strError))
        << c.pszOption << " " << c.pszIni;
    EXPECT_NE(strError.find(c.pszReason), std::string::npos)
        << c.pszOption << " " << c.pszIni << ": " << strError;
  }
}

TEST_F(LedgerSettingsTest, WithoutOptionOrSectionNoLedgerIsInUse) {
  LedgerSettings settings;
  std::string strError;
  EXPECT_FALSE(
      ReadLedgerSettings("", WriteIni("[Application]\nSerialNumber=1\n"), &settings, &strError));
  EXPECT_EQ(strError, "");
}

TEST_F(LedgerSettingsTest, TheSectionGivesStationRangeAndTheDefaultFile) {
  LedgerSettings settings;
  std::string strError;
  ASSERT_TRUE(ReadLedgerSettings(
      "", WriteIni("[ledger]\nstation = B\nFirst=00001000\nLast=0001FFFF\nStep=16\n"), &settings,
      &strError));
  EXPECT_EQ(strError, "");
  EXPECT_EQ(settings.kind, LedgerKind::kSqlite);
  EXPECT_EQ(settings.strPath, DefaultLedgerPath());
  EXPECT_EQ(settings.strStation, "B");
  EXPECT_EQ(settings.range, (SerialRange{0x1000, 0x1FFFF, 16}));
}

TEST_F(LedgerSettingsTest, TheOptionWinsOverTheSectionsUrl) {
  LedgerSettings settings;
  std::string strError;
  const std::string strFile = m_strFolder + "/line.sqlite";
  ASSERT_TRUE(ReadLedgerSettings(
      "sqlite:" + strFile, WriteIni("[Ledger]\nUrl=postgresql://db/line\n"), &settings, &strError));
  EXPECT_EQ(strError, "");
  EXPECT_EQ(settings.strPath, strFile);
  EXPECT_EQ(settings.strStation, HostStation());
  EXPECT_FALSE(settings.range);
  ASSERT_TRUE(ReadLedgerSettings("", WriteIni("[Ledger]\nUrl=postgresql://db/line\n"), &settings,
                                 &strError));
  EXPECT_EQ(settings.kind, LedgerKind::kPostgres);
  EXPECT_EQ(settings.strUrl, "postgresql://db/line");
}

TEST(LedgerNameTest, APasswordNeverShows) {
  const std::pair<const char*, const char*> kCases[] = {
      {"postgresql://line:s3cret@db.example/ledger", "postgresql://line@db.example/ledger"},
      {"postgresql://line:s3cret@db/ledger?sslmode=require",
       "postgresql://line@db/ledger?sslmode=require"},
      {"postgresql://db/ledger?user=line&password=s3cret", "postgresql://db/ledger?user=line"},
      {"postgresql://db/ledger?password=s3cret&user=line", "postgresql://db/ledger?user=line"},
      {"postgres://line@db/ledger", "postgres://line@db/ledger"},
  };
  for (const auto& [pszUrl, pszName] : kCases) {
    LedgerSettings settings;
    ASSERT_EQ(ParseLedgerUrl(pszUrl, &settings), "");
    EXPECT_EQ(LedgerName(settings), pszName);
  }
}

TEST(SerialRangeTest, SerialsStopAtTheRangesEnd) {
  const SerialRange range{0xFFFFFFF0, 0xFFFFFFFF, 8};
  EXPECT_EQ(SerialAt(range, 0), 0xFFFFFFF0u);
  EXPECT_EQ(SerialAt(range, 1), 0xFFFFFFF8u);
  EXPECT_EQ(SerialAt(range, 2), std::nullopt);
  EXPECT_EQ(SerialAt(range, int64_t{1} << 40), std::nullopt);  // no wrap-around
}

}  // namespace
}  // namespace qb

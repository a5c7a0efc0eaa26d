// Both stores against one suite: the range, the record's life, status, export order, find and
// void, on a temporary SQLite file and on a database of a throw-away PostgreSQL cluster.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>

#include "ledger/ledger.h"
#include "ledger/ledger_settings.h"
#include "testing/ledger_stores.h"

namespace qb {
namespace {

class LedgerStoreTest : public ::testing::TestWithParam<StoreKind> {
 protected:
  void SetUp() override {
    std::string strTemplate =
        (std::filesystem::temp_directory_path() / "qb-ledger-XXXXXX").string();
    ASSERT_NE(mkdtemp(strTemplate.data()), nullptr);
    m_strFolder = strTemplate;
    std::string strWhy;
    const std::string strUrl = FreshLedgerUrl(GetParam(), m_strFolder, &strWhy);
    if (strUrl.empty()) {
      // CI installs the server: there a missing one is a failure, not a skip.
      if (std::getenv("CI")) FAIL() << strWhy;
      GTEST_SKIP() << "PostgreSQL tests skipped: " << strWhy;
    }
    ASSERT_EQ(ParseLedgerUrl(strUrl, &m_settings), "");
    m_pLedger = Open();
    ASSERT_NE(m_pLedger, nullptr);
  }
  void TearDown() override {
    m_pLedger.reset();
    std::error_code error;
    std::filesystem::remove_all(m_strFolder, error);
  }

  std::unique_ptr<ILedger> Open() {
    LedgerResult result;
    auto pLedger = OpenLedger(m_settings, true, &result);
    EXPECT_TRUE(result) << result.strReason;
    return pLedger;
  }

  static ChipStart Start(const std::string& strStation) {
    ChipStart start;
    start.strVendorID = "0E3C";
    start.strProductID = "7140";
    start.strReleaseNO = "0300";
    start.strStation = strStation;
    start.strUser = "operator";
    start.strProgramVersion = "1.0.0";
    start.strDeviceName = "COM3";
    start.strDeviceTarget = "emulated";
    return start;
  }

  std::optional<uint32_t> Reserve(const std::string& strStation = "A", int64_t nNowMs = 1000,
                                  int64_t* pnId = nullptr) {
    int64_t nId = 0;
    std::optional<uint32_t> serial;
    LedgerResult result = m_pLedger->OpenChip(Start(strStation), true, nNowMs, &nId, &serial);
    EXPECT_TRUE(result || result.error == LedgerError::kExhausted) << result.strReason;
    if (pnId) *pnId = nId;
    return serial;
  }

  std::string m_strFolder;
  LedgerSettings m_settings;
  std::unique_ptr<ILedger> m_pLedger;
};

TEST_P(LedgerStoreTest, ReservationsWalkTheRangeInStepsUntilItIsUsedUp) {
  ASSERT_TRUE(m_pLedger->Init({0x1000, 0x1004, 2}));
  EXPECT_EQ(Reserve(), 0x1000u);
  EXPECT_EQ(Reserve(), 0x1002u);
  EXPECT_EQ(Reserve(), 0x1004u);
  int64_t nId = 0;
  std::optional<uint32_t> serial;
  LedgerResult result = m_pLedger->OpenChip(Start("A"), true, 5, &nId, &serial);
  EXPECT_EQ(result.error, LedgerError::kExhausted);
  EXPECT_NE(result.strReason.find("00001000 to 00001004"), std::string::npos) << result.strReason;
  // A chip without a serial is still recorded once the range is used up.
  EXPECT_TRUE(m_pLedger->OpenChip(Start("A"), false, 5, &nId, &serial));
  EXPECT_FALSE(serial);
  LedgerStatus status;
  ASSERT_TRUE(m_pLedger->Status("A", 0, true, &status));
  EXPECT_FALSE(status.next);
  EXPECT_EQ(status.byState["reserved"], 4);
}

TEST_P(LedgerStoreTest, TheLastSerialOfTheEightDigitsIsHandedOutOnce) {
  ASSERT_TRUE(m_pLedger->Init({0xFFFFFFFE, 0xFFFFFFFF, 1}));
  EXPECT_EQ(Reserve(), 0xFFFFFFFEu);
  EXPECT_EQ(Reserve(), 0xFFFFFFFFu);
  EXPECT_EQ(Reserve(), std::nullopt);
}

TEST_P(LedgerStoreTest, ASecondInitIsRefusedAndKeepsTheCounter) {
  ASSERT_TRUE(m_pLedger->Init({0x10, 0x20, 1}));
  EXPECT_EQ(Reserve(), 0x10u);
  EXPECT_EQ(m_pLedger->Init({0x10, 0x20, 1}).error, LedgerError::kExists);
  // Another connection sees the same counter.
  m_pLedger = Open();
  EXPECT_EQ(Reserve(), 0x11u);
}

TEST_P(LedgerStoreTest, AStoreWithoutALedgerSaysSo) {
  int64_t nId = 0;
  std::optional<uint32_t> serial;
  EXPECT_EQ(m_pLedger->OpenChip(Start("A"), true, 1, &nId, &serial).error,
            LedgerError::kNotInitialized);
  LedgerStatus status;
  EXPECT_EQ(m_pLedger->Status("A", 0, true, &status).error, LedgerError::kNotInitialized);
  std::vector<ChipRecord> records;
  EXPECT_EQ(m_pLedger->List(0, &records).error, LedgerError::kNotInitialized);
}

TEST_P(LedgerStoreTest, ARecordKeepsEverythingAboutItsChip) {
  ASSERT_TRUE(m_pLedger->Init({0x1000, 0x1FFF, 1}));
  int64_t nId = 0;
  ASSERT_EQ(Reserve("A", 1000, &nId), 0x1000u);
  ChipRecord record;
  ASSERT_TRUE(m_pLedger->Find(0x1000, &record));
  EXPECT_EQ(record.state, ChipState::kReserved);
  EXPECT_TRUE(record.image.empty());
  EXPECT_EQ(record.nEndMs, 0);

  std::vector<uint8_t> image(30);
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 7 + 1);
  image[29] = 0;  // bytes are kept as bytes, a zero included
  ASSERT_TRUE(m_pLedger->UpdateChip(nId, ChipState::kWritten, image, "", 1500));
  ASSERT_TRUE(m_pLedger->Find(0x1000, &record));
  EXPECT_EQ(record.state, ChipState::kWritten);
  EXPECT_EQ(record.nEndMs, 0);
  // The failure keeps the image written and adds the offsets that differ.
  ASSERT_TRUE(m_pLedger->UpdateChip(nId, ChipState::kFailed, {}, "3,26", 2500));
  ASSERT_TRUE(m_pLedger->Find(0x1000, &record));
  EXPECT_EQ(record.state, ChipState::kFailed);
  EXPECT_EQ(record.image, image);
  EXPECT_EQ(record.strOffsets, "3,26");
  EXPECT_EQ(record.nStartMs, 1000);
  EXPECT_EQ(record.nEndMs, 2500);
  const ChipStart start = Start("A");
  EXPECT_EQ(record.start.strVendorID, start.strVendorID);
  EXPECT_EQ(record.start.strReleaseNO, start.strReleaseNO);
  EXPECT_EQ(record.start.strUser, start.strUser);
  EXPECT_EQ(record.start.strProgramVersion, start.strProgramVersion);
  EXPECT_EQ(record.start.strDeviceName, "COM3");
  EXPECT_EQ(record.start.strDeviceTarget, "emulated");
  EXPECT_EQ(m_pLedger->UpdateChip(nId + 1000, ChipState::kVerified, {}, "", 1).error,
            LedgerError::kNotFound);
}

TEST_P(LedgerStoreTest, StatusCountsByStateAndStationAndTheStationsDay) {
  ASSERT_TRUE(m_pLedger->Init({0x100, 0x1FF, 1}));
  int64_t nId = 0;
  Reserve("A", 100, &nId);
  ASSERT_TRUE(
      m_pLedger->UpdateChip(nId, ChipState::kVerified, std::vector<uint8_t>(30, 1), "", 110));
  Reserve("A", 5000);
  Reserve("B", 6000);
  LedgerStatus status;
  ASSERT_TRUE(m_pLedger->Status("A", 1000, true, &status));
  EXPECT_EQ(status.range, (SerialRange{0x100, 0x1FF, 1}));
  EXPECT_EQ(status.next, 0x103u);
  EXPECT_EQ(status.byState, (std::map<std::string, int64_t>{{"reserved", 2}, {"verified", 1}}));
  EXPECT_EQ(status.byStation, (std::map<std::string, int64_t>{{"A", 2}, {"B", 1}}));
  EXPECT_EQ(status.nStationSince, 1);
  // Without the counts, the rest is the same.
  LedgerStatus quick;
  ASSERT_TRUE(m_pLedger->Status("A", 1000, false, &quick));
  EXPECT_EQ(quick.next, status.next);
  EXPECT_EQ(quick.nStationSince, 1);
  EXPECT_TRUE(quick.byState.empty());
}

TEST_P(LedgerStoreTest, ListGivesTheRecordsSinceATimeOldestFirst) {
  ASSERT_TRUE(m_pLedger->Init({0x100, 0x1FF, 1}));
  Reserve("A", 100);
  Reserve("B", 200);
  int64_t nId = 0;
  std::optional<uint32_t> serial;
  ASSERT_TRUE(m_pLedger->OpenChip(Start("A"), false, 300, &nId, &serial));
  std::vector<ChipRecord> records;
  ASSERT_TRUE(m_pLedger->List(200, &records));
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].serial, 0x101u);
  EXPECT_EQ(records[0].start.strStation, "B");
  EXPECT_EQ(records[1].serial, std::nullopt);
}

TEST_P(LedgerStoreTest, AVoidedSerialStaysTakenWithItsReason) {
  ASSERT_TRUE(m_pLedger->Init({0x100, 0x1FF, 1}));
  Reserve();
  ASSERT_TRUE(m_pLedger->Void(0x100, "label torn", 900));
  ChipRecord record;
  ASSERT_TRUE(m_pLedger->Find(0x100, &record));
  EXPECT_EQ(record.state, ChipState::kVoided);
  EXPECT_EQ(record.strNote, "label torn");
  EXPECT_EQ(Reserve(), 0x101u);
  EXPECT_EQ(m_pLedger->Void(0x1F0, "never made", 900).error, LedgerError::kNotFound);
  EXPECT_EQ(m_pLedger->Find(0x1F0, &record).error, LedgerError::kNotFound);
}

INSTANTIATE_TEST_SUITE_P(Stores, LedgerStoreTest,
                         ::testing::Values(StoreKind::kSqlite, StoreKind::kPostgres),
                         [](const ::testing::TestParamInfo<StoreKind>& store) {
                           return std::string(StoreKindName(store.param));
                         });

}  // namespace
}  // namespace qb

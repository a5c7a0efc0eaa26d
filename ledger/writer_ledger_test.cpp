// The writer with a ledger: serials from the ledger, a record of every write, and every way a
// ledger can fail to serve (used up, read-only, full, unreachable) refusing the chip before it
// is touched.
#include "ledger/writer_ledger.h"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "base/clock.h"
#include "driver/bridge_requests.h"
#include "testing/ledger_stores.h"
#include "testing/pg_cluster.h"
#include "testing/recorded_chips.h"
#include "testing/recording_host.h"
#include "writer/dialog/writer_dlg.h"
#include "writer/dialog/writer_resource.h"

namespace qb {
namespace {

using Events = std::vector<std::string>;

// The expected message boxes as the recording host reports them, with line breaks shown as
// backslash-n.
const char kWriteOk[] = "box| Notification| information| Write EEPROM successfully!";
const char kWriteOkSerial[] =
    "box| Notification| information| Write EEPROM successfully!\\n\\nSerial Number will add one";
// The ending that OpenChip puts on every refusal.
const char kNothingWritten[] = ".\\n\\nNothing was written to the chip.";

// Runs once per store kind. Each test gets a fresh temporary folder as its working directory, a
// virtual clock, a device map holding COM3, and a fresh ledger URL.
class WriterLedgerTest : public ::testing::TestWithParam<StoreKind> {
 protected:
  void SetUp() override {
    std::string strTemplate =
        (std::filesystem::temp_directory_path() / "qb-writer-ledger-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, so the string then holds the name of the folder it
    // made.
    ASSERT_NE(mkdtemp(strTemplate.data()), nullptr);
    m_strDir = strTemplate;
    char old[4096];
    ASSERT_NE(getcwd(old, sizeof old), nullptr);
    m_strOldDir = old;
    // Changing into the folder makes the relative Kilnmark.ini and any relative files land in it.
    ASSERT_EQ(chdir(m_strDir.c_str()), 0);
    m_pOldClock = SetClock(&m_clock);
    // COM3 maps to "fake", which is the target the first test expects in its record.
    SetDeviceMap(CDeviceMap::FromText("[devices]\nCOM3 = fake\n"));
    const Family family = Family::kNt;
    SetPlatformFamilyOverride(&family);
    std::string strWhy;
    m_strUrl = FreshLedgerUrl(GetParam(), m_strDir, &strWhy);
    // An empty URL means the store could not be provided; with CI set in the environment this is a
    // failure, otherwise the test is skipped.
    if (m_strUrl.empty()) {
      if (std::getenv("CI")) FAIL() << strWhy;
      GTEST_SKIP() << "PostgreSQL tests skipped: " << strWhy;
    }
    ASSERT_EQ(ParseLedgerUrl(m_strUrl, &m_settings), "");
    // Only a station is given and no range, so the writer's ledger must already exist and cannot
    // make it.
    std::ofstream("Kilnmark.ini") << "[Ledger]\nStation=A\n";
  }
  void TearDown() override {
    // The dialog and the chip ledger hook are released before the writer's ledger, whose
    // destructor may still write to the store before the folder is removed.
    if (m_pDlg) m_pDlg->Destroy();
    SetChipLedger(nullptr);
    m_pLedger.reset();
    SetPlatformFamilyOverride(nullptr);
    SetDeviceMap(CDeviceMap::Defaults());
    SetClock(m_pOldClock);
    EXPECT_EQ(chdir(m_strOldDir.c_str()), 0);
    std::error_code error;
    std::filesystem::remove_all(m_strDir, error);
  }

  // A connection of its own, separate from the writer's, used to set up and inspect the store.
  std::unique_ptr<ILedger> Store(bool bCreate = true) {
    LedgerResult result;
    auto pStore = OpenLedger(m_settings, bCreate, &result);
    EXPECT_TRUE(result) << result.strReason;
    return pStore;
  }
  // An ASSERT inside a helper returns only from the helper, not from the test.
  void InitStore(const SerialRange& range) { ASSERT_TRUE(Store()->Init(range)); }
  // The writer's ledger, from the option and ./Kilnmark.ini, then its dialog.
  CWriterDlg& Start() {
    m_pLedger = StartWriterLedger(m_strUrl, "Kilnmark.ini");
    SetChipLedger(m_pLedger.get());
    m_pDlg = std::make_unique<CWriterDlg>();
    m_pDlg->Create();
    // Discards the events from creating the dialog.
    m_host.Take();
    return *m_pDlg;
  }
  Events Click(int nId) {
    // Clears any earlier events, so only the events of this click are returned.
    m_host.Take();
    m_pDlg->Click(nId);
    return m_host.Take();
  }
  std::vector<ChipRecord> Records() {
    std::vector<ChipRecord> records;
    EXPECT_TRUE(Store()->List(0, &records));
    return records;
  }
  // The first 30 EEPROM bytes, the area the tests compare; all zeros means the chip was not
  // written.
  std::vector<uint8_t> Image() {
    const std::vector<uint8_t> eeprom = m_chips.Chip("COM3")->DumpEeprom();
    return {eeprom.begin(), eeprom.begin() + 30};
  }
  std::string LedgerField() {
    const auto& fields = m_pDlg->StatusFields();
    // The ledger line is the third status field; the helper returns an empty string when there are
    // fewer fields.
    return fields.size() > 2 ? fields[2] : "";
  }
  // The box of a refused chip: the ledger named, the reason, and that the chip was not touched.
  void ExpectRefused(const Events& events, const std::string& strReason) {
    // Exactly one event: the error box, and no write notification.
    ASSERT_EQ(events.size(), 1u);
    // Checks the prefix with rfind at 0; the box uses the full ledger name, not the shortened one.
    EXPECT_EQ(events[0].rfind("box| ERROR| error| Ledger " + LedgerName(m_settings) + " ", 0), 0u)
        << events[0];
    EXPECT_NE(events[0].find(strReason), std::string::npos) << events[0];
    EXPECT_NE(events[0].find(kNothingWritten), std::string::npos) << events[0];
    // No write request may have reached the bridge.
    EXPECT_TRUE(m_chips.Bridge("COM3")->RequestsWithCode(IOCTL_BRIDGE_EEPROM_WRITE).empty());
    EXPECT_EQ(Image(), std::vector<uint8_t>(30, 0));
  }

  CVirtualClock m_clock;
  IClock* m_pOldClock = nullptr;
  CRecordingHost m_host;
  CRecordedChips m_chips;
  std::string m_strDir;
  std::string m_strOldDir;
  std::string m_strUrl;
  LedgerSettings m_settings;
  std::unique_ptr<CWriterLedger> m_pLedger;
  std::unique_ptr<CWriterDlg> m_pDlg;
};

TEST_P(WriterLedgerTest, SerialsComeFromTheLedgerAndEveryWriteLeavesARecord) {
  // The range runs from 0x1000 to 0x1FFF in steps of 1.
  InitStore({0x1000, 0x1FFF, 1});
  CWriterDlg& dlg = Start();
  dlg.Click(IDC_USE_SERIAL_NUMBER);
  EXPECT_EQ(dlg.GetDlgItemText(IDC_SERIAL_NUMBER), "00001000");
  EXPECT_FALSE(dlg.IsDlgItemEnabled(IDC_SERIAL_NUMBER));  // the ledger's number is not typed
  EXPECT_EQ(Click(IDC_WRITE_EEPROM), (Events{kWriteOkSerial}));
  // After the verified chip, Refresh shows the next serial, 0x1001.
  EXPECT_EQ(dlg.GetDlgItemText(IDC_SERIAL_NUMBER), "00001001");
  const std::vector<uint8_t> first = Image();
  // Bytes 12 to 27 hold the serial "00001000" as two-byte characters, low byte first.
  EXPECT_EQ(std::vector<uint8_t>(first.begin() + 12, first.begin() + 28),
            (std::vector<uint8_t>{'0', 0, '0', 0, '0', 0, '0', 0, '1', 0, '0', 0, '0', 0, '0', 0}));

  // Without the switch the chip is recorded with no serial; a read-back that differs and a
  // refused write request are recorded as failed.
  dlg.Click(IDC_USE_SERIAL_NUMBER);
  // With the switch off no serial is taken, and the plain success box appears.
  EXPECT_EQ(Click(IDC_WRITE_EEPROM), (Events{kWriteOk}));
  // Every read-back of more than 7 bytes has byte 7 inverted, so the comparison reports offset
  // "7".
  m_chips.Bridge("COM3")->AnswerWith(
      IOCTL_BRIDGE_EEPROM_READ, [](CRecordingBridge& bridge, const CRecordingBridge::Request& r,
                                   uint8_t* pOut, uint32_t nOut, uint32_t* pReturned) {
        const bool bOk = bridge.AskInner(r, pOut, nOut, pReturned);
        if (*pReturned > 7) pOut[7] = static_cast<uint8_t>(~pOut[7]);
        return bOk;
      });
  // Only the record of this click matters, not its events.
  Click(IDC_WRITE_EEPROM);
  // Reads go back to normal before the next write, so only the write request is made to fail.
  m_chips.Bridge("COM3")->ForgetRules();
  m_chips.Bridge("COM3")->Fail(IOCTL_BRIDGE_EEPROM_WRITE, 0, 1);
  Click(IDC_WRITE_EEPROM);

  const std::vector<ChipRecord> records = Records();
  // The four records come back in the order the chips were opened.
  ASSERT_EQ(records.size(), 4u);
  EXPECT_EQ(records[0].serial, 0x1000u);
  EXPECT_EQ(records[0].state, ChipState::kVerified);
  EXPECT_EQ(records[0].image, first);
  EXPECT_EQ(records[0].start.strStation, "A");
  EXPECT_EQ(records[0].start.strVendorID, "0E3C");
  EXPECT_EQ(records[0].start.strDeviceName, "COM3");
  EXPECT_EQ(records[0].start.strDeviceTarget, "fake");
  EXPECT_NE(records[0].nEndMs, 0);
  EXPECT_EQ(records[1].serial, std::nullopt);
  EXPECT_EQ(records[1].state, ChipState::kVerified);
  EXPECT_EQ(records[2].state, ChipState::kFailed);
  EXPECT_EQ(records[2].strOffsets, "7");
  EXPECT_EQ(records[3].state, ChipState::kFailed);
  EXPECT_EQ(records[3].strOffsets, "the write request failed");

  dlg.PumpWaitingMessages();
  // A SQLite path is shortened to its last part by ShortLedgerName; a PostgreSQL URL is shown
  // unchanged. The next serial stays 00001001 because chips two to four took none, and station A
  // counts four chips today.
  const std::string strName = GetParam() == StoreKind::kSqlite
                                  ? "…" + m_strUrl.substr(m_strUrl.rfind('/'))
                                  : LedgerName(m_settings);
  EXPECT_EQ(LedgerField(), "Ledger " + strName + " · station A · next 00001001 · 4 today");
}

TEST_P(WriterLedgerTest, AUsedUpRangeRefusesTheChip) {
  // A range holding the single serial 0x1000.
  InitStore({0x1000, 0x1000, 1});
  CWriterDlg& dlg = Start();
  dlg.Click(IDC_USE_SERIAL_NUMBER);
  EXPECT_EQ(Click(IDC_WRITE_EEPROM), (Events{kWriteOkSerial}));
  // Once that serial is taken, NextSerial is empty and so is the field.
  EXPECT_EQ(dlg.GetDlgItemText(IDC_SERIAL_NUMBER), "");
  // Erasing the EEPROM and forgetting the recorded requests lets ExpectRefused show that this chip
  // was not touched.
  m_chips.Chip("COM3")->PreloadEeprom(0, std::vector<uint8_t>(30, 0));
  m_chips.Bridge("COM3")->ForgetRequests();
  ExpectRefused(Click(IDC_WRITE_EEPROM),
                "has no serial number left: every serial from 00001000 to 00001000 (step 1) is "
                "taken");
  dlg.PumpWaitingMessages();
  EXPECT_NE(LedgerField().find("range used up"), std::string::npos) << LedgerField();
}

// No InitStore and no range in the INI file, so the writer cannot make the ledger and must refuse.
TEST_P(WriterLedgerTest, ALedgerThatWasNeverMadeRefusesEveryChip) {
  CWriterDlg& dlg = Start();
  ExpectRefused(Click(IDC_WRITE_EEPROM), "is not set up");
  dlg.PumpWaitingMessages();
  EXPECT_NE(LedgerField().find(" unusable: "), std::string::npos) << LedgerField();
}

TEST_P(WriterLedgerTest, TheSettingsRangeMakesTheLedgerAndMustMatchIt) {
  // With no step in the INI file the range is made with step 1, as the later message shows.
  std::ofstream("Kilnmark.ini") << "[Ledger]\nStation=A\nFirst=00002000\nLast=00002FFF\n";
  CWriterDlg& dlg = Start();
  dlg.Click(IDC_USE_SERIAL_NUMBER);
  EXPECT_EQ(dlg.GetDlgItemText(IDC_SERIAL_NUMBER), "00002000");
  EXPECT_EQ(Click(IDC_WRITE_EEPROM), (Events{kWriteOkSerial}));
  // The first dialog and ledger are released before Start builds new ones from the changed INI
  // file.
  dlg.Destroy();
  m_pDlg.reset();

  // The store already holds 2000 to 2FFF, so EnsureOpen rejects the new range and reports both
  // ranges.
  std::ofstream("Kilnmark.ini") << "[Ledger]\nStation=A\nFirst=00003000\nLast=00003FFF\n";
  m_chips.Chip("COM3")->PreloadEeprom(0, std::vector<uint8_t>(30, 0));
  m_chips.Bridge("COM3")->ForgetRequests();
  Start();
  ExpectRefused(Click(IDC_WRITE_EEPROM),
                "its range 00002000 to 00002FFF (step 1) is not the one of the settings");
}

TEST_P(WriterLedgerTest, AProgramEndingBetweenReservationAndReadBackLeavesItInterrupted) {
  InitStore({0x1000, 0x1FFF, 1});
  // Drives CWriterLedger directly, without a dialog.
  m_pLedger = StartWriterLedger(m_strUrl, "Kilnmark.ini");
  ChipLedgerStart start;
  start.bTakeSerial = true;
  std::optional<uint32_t> serial;
  std::string strError;
  ASSERT_TRUE(m_pLedger->OpenChip(start, &serial, &strError)) << strError;
  ASSERT_TRUE(m_pLedger->RecordWrite(std::vector<uint8_t>(30, 0x5A), true, &strError));
  // Destroying the ledger while the record is still written but not read back marks it interrupted
  // and keeps the written image.
  m_pLedger.reset();
  const std::vector<ChipRecord> records = Records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].state, ChipState::kInterrupted);
  EXPECT_EQ(records[0].image, std::vector<uint8_t>(30, 0x5A));
}

INSTANTIATE_TEST_SUITE_P(Stores, WriterLedgerTest,
                         ::testing::Values(StoreKind::kSqlite, StoreKind::kPostgres),
                         [](const ::testing::TestParamInfo<StoreKind>& store) {
                           // Names each instance after its store kind.
                           return std::string(StoreKindName(store.param));
                         });

// The SQLite file where it cannot be written: a read-only folder, a full file system.
class WriterSqliteFailureTest : public WriterLedgerTest {
 protected:
  void TearDown() override {
    // When a tmpfs is mounted, the dialog and ledger are released before it is detached, so
    // nothing still uses the store's files; the base TearDown then finds them already gone.
    if (!m_strMount.empty()) {
      if (m_pDlg) m_pDlg->Destroy();
      m_pDlg.reset();
      SetChipLedger(nullptr);
      m_pLedger.reset();
      umount2(m_strMount.c_str(), MNT_DETACH);
    }
    WriterLedgerTest::TearDown();
  }
  // A small tmpfs of its own under the test's folder; the ledger moves into it.
  std::string MountTmpfs(const char* pszOptions) {
    m_strMount = m_strDir + "/mnt";
    mkdir(m_strMount.c_str(), 0755);
    // On failure the reason is returned and m_strMount is cleared, so TearDown does not try to
    // unmount.
    if (mount("tmpfs", m_strMount.c_str(), "tmpfs", 0, pszOptions) != 0) {
      const std::string strWhy = std::strerror(errno);
      m_strMount.clear();
      return strWhy;
    }
    // Points the URL and settings at a file inside the mount, so both Store and Start use it.
    m_strUrl = "sqlite:" + m_strMount + "/ledger.sqlite";
    EXPECT_EQ(ParseLedgerUrl(m_strUrl, &m_settings), "");
    return "";
  }
  std::string m_strMount;
};

TEST_P(WriterSqliteFailureTest, AReadOnlyFolderRefusesTheChip) {
  if (geteuid() != 0) {
    // Without root, the store is made first and then the folder loses its write permission; the
    // permission is restored at the end so the folder can be removed.
    InitStore({0x1000, 0x1FFF, 1});
    ASSERT_EQ(chmod(m_strDir.c_str(), 0555), 0);
  } else {
    // Permissions do not stop root: the folder is a file system mounted read-only instead.
    if (std::string strWhy = MountTmpfs("size=1m"); !strWhy.empty()) {
      GTEST_SKIP() << "cannot mount a tmpfs to make read-only as root: " << strWhy;
    }
    InitStore({0x1000, 0x1FFF, 1});
    // The tmpfs is remounted read-only only after the store has been made on it.
    ASSERT_EQ(mount("tmpfs", m_strMount.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, "size=1m"), 0)
        << std::strerror(errno);
  }
  CWriterDlg& dlg = Start();
  dlg.Click(IDC_USE_SERIAL_NUMBER);
  // Every failure kind without its own wording reads "cannot be written".
  ExpectRefused(Click(IDC_WRITE_EEPROM), "cannot be written: ");
  if (geteuid() != 0) chmod(m_strDir.c_str(), 0755);
}

TEST_P(WriterSqliteFailureTest, AFullFileSystemRefusesTheChip) {
  // A file-size limit is a full disk to every write beyond it; on a small tmpfs, the disk is
  // really full.
  InitStore({0x1000, 0x1FFF, 1});
  CWriterDlg& dlg = Start();
  // The serial switch is clicked before the limit, so only the write click runs under it.
  dlg.Click(IDC_USE_SERIAL_NUMBER);
  struct rlimit old;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  struct rlimit limit = old;
  // Writes beyond 512 bytes of any file fail.
  limit.rlim_cur = 512;  // below one page of the write-ahead log
  // With SIGXFSZ ignored, going over the limit makes the write fail with an error instead of
  // ending the process.
  const sighandler_t oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  const Events events = Click(IDC_WRITE_EEPROM);
  // The limit and handler are restored before the checks, which open the store themselves.
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);
  ExpectRefused(events, "cannot be written: ");
}

TEST_P(WriterSqliteFailureTest, AFullTmpfsRefusesTheChip) {
  if (std::string strWhy = MountTmpfs("size=256k"); !strWhy.empty()) {
    GTEST_SKIP() << "cannot mount a small tmpfs here: " << strWhy;
  }
  InitStore({0x1000, 0x1FFF, 1});
  CWriterDlg& dlg = Start();
  dlg.Click(IDC_USE_SERIAL_NUMBER);
  {
    // Writes 4096-byte blocks until one fails, filling the file system, and closes the file at the
    // end of the block, before the click.
    std::ofstream filler(m_strMount + "/filler", std::ios::binary);
    const std::string block(4096, 'x');
    while (filler.write(block.data(), block.size())) {
    }
  }
  ExpectRefused(Click(IDC_WRITE_EEPROM), "cannot be written: ");
}

INSTANTIATE_TEST_SUITE_P(Sqlite, WriterSqliteFailureTest, ::testing::Values(StoreKind::kSqlite),
                         [](const ::testing::TestParamInfo<StoreKind>&) {
                           return std::string("sqlite");
                         });

// A PostgreSQL server that stops in the middle of a line, and comes back.
class WriterPostgresTest : public WriterLedgerTest {};

TEST_P(WriterPostgresTest, AStoppedServerRefusesTheNextChipAndIsUsedAgainOnceBack) {
  InitStore({0x1000, 0x1FFF, 1});
  CWriterDlg& dlg = Start();
  dlg.Click(IDC_USE_SERIAL_NUMBER);
  EXPECT_EQ(Click(IDC_WRITE_EEPROM), (Events{kWriteOkSerial}));
  std::string strWhy;
  CPgCluster* pCluster = SharedPgCluster(&strWhy);
  // The server stops after one chip has been recorded.
  ASSERT_TRUE(pCluster->Stop());
  m_chips.Chip("COM3")->PreloadEeprom(0, std::vector<uint8_t>(30, 0));
  m_chips.Bridge("COM3")->ForgetRequests();
  // The writer drops the unreachable store here, so the click after the restart reconnects without
  // restarting the writer.
  ExpectRefused(Click(IDC_WRITE_EEPROM), "cannot be reached: ");
  dlg.PumpWaitingMessages();
  EXPECT_NE(LedgerField().find(" unusable: "), std::string::npos) << LedgerField();
  ASSERT_TRUE(pCluster->Restart());
  EXPECT_EQ(Click(IDC_WRITE_EEPROM), (Events{kWriteOkSerial}));
  const std::vector<ChipRecord> records = Records();
  // The refused chip left no record, so there are two records.
  ASSERT_EQ(records.size(), 2u);
  // A server that crashed may skip serials it had logged ahead; it never repeats one.
  EXPECT_GT(records[1].serial, 0x1000u);
  EXPECT_EQ(records[1].state, ChipState::kVerified);
}

INSTANTIATE_TEST_SUITE_P(Postgres, WriterPostgresTest, ::testing::Values(StoreKind::kPostgres),
                         [](const ::testing::TestParamInfo<StoreKind>&) {
                           return std::string("postgresql");
                         });

}  // namespace
}  // namespace qb

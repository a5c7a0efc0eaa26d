// A line of stations, each a qbscript process running the writer on an emulated chip: eight
// at once never share a serial and leave a complete record of every chip; stations killed at
// random moments never cause a serial to be handed out twice and leave each record in the
// last state it reached.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <thread>

#include "ledger/ledger.h"
#include "ledger/ledger_settings.h"
#include "testing/ledger_stores.h"

namespace qb {
namespace {

const char kWriteOk[] =
    "box| Notification| information| Write EEPROM successfully!\\n\\nSerial Number will add one";

// One station: its own folder (HOME, state with its own emulated chip, Kilnmark.ini naming the
// station) and a qbscript running strScript with the ledger at strUrl.
pid_t StartStation(const std::string& strFolder, const std::string& strStation,
                   const std::string& strUrl, const std::string& strScript) {
  std::filesystem::create_directories(strFolder + "/state");
  std::filesystem::create_directories(strFolder + "/empty");
  std::ofstream(strFolder + "/Kilnmark.ini") << "[Ledger]\nStation=" << strStation << "\n";
  std::ofstream(strFolder + "/chips.qbs") << strScript;
  const pid_t pid = fork();
  if (pid != 0) return pid;
  if (chdir(strFolder.c_str()) != 0) _exit(126);
  const int hIn = open("chips.qbs", O_RDONLY);
  const int hOut = open("out.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (hIn < 0 || hOut < 0 || dup2(hIn, 0) < 0 || dup2(hOut, 1) < 0) _exit(126);
  setenv("HOME", strFolder.c_str(), 1);
  setenv("XDG_CONFIG_HOME", (strFolder + "/config").c_str(), 1);
  setenv("XDG_STATE_HOME", (strFolder + "/state").c_str(), 1);
  setenv("QB7140_SYSFS_ROOT", (strFolder + "/empty").c_str(), 1);
  setenv("QB7140_DEV_ROOT", (strFolder + "/empty").c_str(), 1);
  execl(QBSCRIPT_PATH, "qbscript", "--virtual-clock", "--ledger", strUrl.c_str(),
        static_cast<char*>(nullptr));
  _exit(127);
}

int WaitStatus(pid_t pid) {
  int nStatus = 0;
  if (waitpid(pid, &nStatus, 0) != pid) return -1;
  return WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : 128 + WTERMSIG(nStatus);
}

std::string ChipsScript(int nChips) {
  std::string str = "start Kilnmark\nclick 1006\n";
  for (int i = 0; i < nChips; ++i) str += "click 1004\n";
  return str + "close\n";
}

int CountLines(const std::string& strPath, const std::string& strLine) {
  std::ifstream file(strPath);
  int nCount = 0;
  for (std::string str; std::getline(file, str);) nCount += str == strLine;
  return nCount;
}

class LedgerLineTest : public ::testing::TestWithParam<StoreKind> {
 protected:
  void SetUp() override {
    std::string strTemplate =
        (std::filesystem::temp_directory_path() / "qb-ledger-line-XXXXXX").string();
    ASSERT_NE(mkdtemp(strTemplate.data()), nullptr);
    m_strFolder = strTemplate;
    std::string strWhy;
    m_strUrl = FreshLedgerUrl(GetParam(), m_strFolder, &strWhy);
    if (m_strUrl.empty()) {
      if (std::getenv("CI")) FAIL() << strWhy;
      GTEST_SKIP() << "PostgreSQL tests skipped: " << strWhy;
    }
    ASSERT_EQ(ParseLedgerUrl(m_strUrl, &m_settings), "");
    LedgerResult result;
    m_pLedger = OpenLedger(m_settings, true, &result);
    ASSERT_NE(m_pLedger, nullptr) << result.strReason;
    ASSERT_TRUE(m_pLedger->Init({0x1000, 0xFFFFF, 1}));
  }
  void TearDown() override {
    m_pLedger.reset();
    std::error_code error;
    std::filesystem::remove_all(m_strFolder, error);
  }

  std::vector<ChipRecord> Records() {
    std::vector<ChipRecord> records;
    EXPECT_TRUE(m_pLedger->List(0, &records));
    return records;
  }

  std::string m_strFolder;
  std::string m_strUrl;
  LedgerSettings m_settings;
  std::unique_ptr<ILedger> m_pLedger;
};

TEST_P(LedgerLineTest, EightStationsAtOnceNeverShareASerialAndRecordEveryChip) {
  constexpr int kStations = 8;
  constexpr int kChips = 50;
  std::vector<pid_t> stations;
  for (int i = 0; i < kStations; ++i) {
    // Two station names, as two hosts of a line would be.
    stations.push_back(StartStation(m_strFolder + "/station" + std::to_string(i), i % 2 ? "B" : "A",
                                    m_strUrl, ChipsScript(kChips)));
  }
  for (int i = 0; i < kStations; ++i) {
    EXPECT_EQ(WaitStatus(stations[i]), 0) << "station " << i;
    EXPECT_EQ(CountLines(m_strFolder + "/station" + std::to_string(i) + "/out.txt", kWriteOk),
              kChips)
        << "station " << i;
  }
  const std::vector<ChipRecord> records = Records();
  ASSERT_EQ(records.size(), size_t{kStations * kChips});
  std::set<uint32_t> serials;
  std::map<std::string, int> byStation;
  for (const ChipRecord& record : records) {
    ASSERT_TRUE(record.serial);
    serials.insert(*record.serial);
    ++byStation[record.start.strStation];
    EXPECT_EQ(record.state, ChipState::kVerified) << std::hex << *record.serial;
    EXPECT_EQ(record.image.size(), 30u);
    EXPECT_NE(record.nEndMs, 0);
  }
  EXPECT_EQ(serials.size(), size_t{kStations * kChips});
  EXPECT_EQ(byStation, (std::map<std::string, int>{{"A", 200}, {"B", 200}}));
}

INSTANTIATE_TEST_SUITE_P(Stores, LedgerLineTest,
                         ::testing::Values(StoreKind::kSqlite, StoreKind::kPostgres),
                         [](const ::testing::TestParamInfo<StoreKind>& store) {
                           return std::string(StoreKindName(store.param));
                         });

class LedgerKillTest : public LedgerLineTest {};

TEST_P(LedgerKillTest, StationsKilledAtRandomMomentsNeverRepeatASerialNorLoseAState) {
  constexpr int kKills = 100;
  const unsigned nSeed = std::random_device()();
  std::mt19937 random(nSeed);
  // From before the first reservation to well into a station's chips.
  std::uniform_int_distribution<int> delayUs(0, 200000);
  std::map<std::string, int> lastStates;
  for (int nKill = 0; nKill < kKills; ++nKill) {
    const std::string strStation = "k" + std::to_string(nKill);
    const std::string strFolder = m_strFolder + "/" + strStation;
    const pid_t pid = StartStation(strFolder, strStation, m_strUrl, ChipsScript(20));
    std::this_thread::sleep_for(std::chrono::microseconds(delayUs(random)));
    kill(pid, SIGKILL);
    WaitStatus(pid);
    const int nReported = CountLines(strFolder + "/out.txt", kWriteOk);

    // A chip is reported written only once its record says verified, and a station moves to
    // the next chip only after that: all records of a station but its last are verified.
    std::vector<ChipRecord> records;
    for (const ChipRecord& record : Records()) {
      if (record.start.strStation == strStation) records.push_back(record);
    }
    int nVerified = 0;
    for (size_t i = 0; i < records.size(); ++i) {
      nVerified += records[i].state == ChipState::kVerified;
      if (i + 1 < records.size()) {
        EXPECT_EQ(records[i].state, ChipState::kVerified) << "seed " << nSeed << " " << strStation;
      }
    }
    EXPECT_GE(nVerified, nReported) << "seed " << nSeed << " " << strStation;
    if (!records.empty()) {
      const ChipRecord& last = records.back();
      EXPECT_TRUE(last.state != ChipState::kFailed && last.state != ChipState::kVoided)
          << ChipStateName(last.state);
      // What a state says was done is in the record: a written chip has its image.
      if (last.state != ChipState::kReserved) {
        EXPECT_EQ(last.image.size(), 30u);
      }
      ++lastStates[ChipStateName(last.state)];
    } else {
      ++lastStates["none"];
    }
  }
  // Every serial once, and, as a reservation and its record commit together, no serial taken
  // without a record.
  const std::vector<ChipRecord> records = Records();
  std::set<uint32_t> serials;
  for (const ChipRecord& record : records) {
    ASSERT_TRUE(record.serial);
    EXPECT_TRUE(serials.insert(*record.serial).second) << "seed " << nSeed;
  }
  LedgerStatus status;
  ASSERT_TRUE(m_pLedger->Status("", 0, false, &status));
  ASSERT_TRUE(status.next);
  EXPECT_EQ(serials.size(), size_t{*status.next - 0x1000u});
  if (!serials.empty()) {
    EXPECT_EQ(*serials.begin(), 0x1000u);
    EXPECT_EQ(*serials.rbegin(), *status.next - 1);
  }
  std::string strStates;
  for (const auto& [strState, nCount] : lastStates) {
    strStates += " " + strState + "=" + std::to_string(nCount);
  }
  RecordProperty("last_states", strStates);
  std::printf("seed %u, last states of the killed stations:%s\n", nSeed, strStates.c_str());
}

INSTANTIATE_TEST_SUITE_P(Sqlite, LedgerKillTest, ::testing::Values(StoreKind::kSqlite),
                         [](const ::testing::TestParamInfo<StoreKind>&) {
                           return std::string("sqlite");
                         });

}  // namespace
}  // namespace qb

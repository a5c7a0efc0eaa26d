// "&Read Data" on a port that never stops sending: a 6,000,000 bit/s stream (600,000 bytes a
// second with start and stop bits) read with Len 1048576 once a second, each byte one
// "DataN: 0xHH" line. The panes keep every line while their memory stays within the budget.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/clock.h"
#include "console/shell/console_dlg.h"
#include "console/shell/console_resource.h"
#include "device/device_api.h"
#include "dialog/pane_store.h"
#include "testing/fake_backend.h"
#include "testing/fake_serial_port.h"
#include "testing/pane_budget_scope.h"

namespace qb {
namespace {

constexpr size_t kBytesPerSecond = 600'000;
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr size_t kSeconds = 2;  // the sanitizers make every line several times dearer
#else
constexpr size_t kSeconds = 6;
#endif
// Several times less than the stream's lines take, so that most of them spill.
constexpr size_t kBudget = kSeconds * (2 << 20);

uint8_t StreamByte(size_t n) {
  return static_cast<uint8_t>((n * 131 + n / 256) & 0xFF);
}

std::string ExpectedLine(size_t nLine) {
  char sz[32];
  std::snprintf(sz, sizeof sz, "Data%zu: 0x%02X", nLine % kBytesPerSecond + 1, StreamByte(nLine));
  return sz;
}

// No host: lines go only to the panes, as in a window that shows a few of them at a time.
class ReadFloodTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string strTemplate = std::filesystem::temp_directory_path() / "qb-flood-XXXXXX";
    ASSERT_NE(::mkdtemp(strTemplate.data()), nullptr);
    m_dir = strTemplate;
    m_pBudget.emplace(kBudget, m_dir.string());
    m_pPreviousClock = SetClock(&m_clock);
    SetDeviceMap(CDeviceMap::FromText("[devices]\nCOM3 = fake\n"));
    m_pBackend = std::make_unique<CFakeBackend>(
        [this](const std::string&, const std::string&, ShareMode, OpenedDevice* pDevice) {
          pDevice->pPort = m_pPort = std::make_shared<CFakeSerialPort>();
          return true;
        });
    m_pDlg = std::make_unique<CConsoleDlg>();
    m_pDlg->Create();
    m_pDlg->m_hComPort = OpenDeviceHandle("\\\\.\\COM3", ShareMode::kExclusive);
    ASSERT_NE(m_pDlg->m_hComPort, kInvalidHandle);
  }
  void TearDown() override {
    if (m_pDlg->m_hComPort != kInvalidHandle) CloseDevice(m_pDlg->m_hComPort);
    m_pDlg->m_hComPort = kInvalidHandle;
    m_pDlg->Destroy();
    m_pDlg.reset();
    m_pBackend.reset();
    SetDeviceMap(CDeviceMap::Defaults());
    SetClock(m_pPreviousClock);
    m_pBudget.reset();
    std::filesystem::remove_all(m_dir);
  }

  std::filesystem::path m_dir;
  std::optional<testing::CPaneBudgetScope> m_pBudget;
  CVirtualClock m_clock;
  IClock* m_pPreviousClock = nullptr;
  std::shared_ptr<CFakeSerialPort> m_pPort;
  std::unique_ptr<CFakeBackend> m_pBackend;
  std::unique_ptr<CConsoleDlg> m_pDlg;
};

TEST_F(ReadFloodTest, EveryByteOfTheStreamIsALineAndThePanesStayWithinTheBudget) {
  const size_t nHeldBefore = PaneMemoryHeld();
  m_pDlg->SetDlgItemText(IDC_LEN, "1048576");
  size_t nMostHeld = 0;
  std::vector<uint8_t> second(kBytesPerSecond);
  for (size_t s = 0; s < kSeconds; ++s) {
    for (size_t i = 0; i < kBytesPerSecond; ++i) second[i] = StreamByte(s * kBytesPerSecond + i);
    m_pPort->Receive(second);
    m_pDlg->Click(IDC_READ_DATA);
    nMostHeld = std::max(nMostHeld, PaneMemoryHeld());
  }
  const CPaneStore& result = m_pDlg->Control(IDC_RESULT_PANE)->lines;
  const size_t nLines = kSeconds * kBytesPerSecond;
  ASSERT_EQ(result.Count(), nLines);
  // The text alone is about 16 bytes a line; all but the budget went to the spill file.
  EXPECT_GE(result.SpilledBytes() + kBudget + 2 * CPaneStore::kBlockBytes, nLines * 16);
  EXPECT_GT(result.SpilledBytes(), 2 * kBudget);
  EXPECT_LE(nMostHeld - nHeldBefore, kBudget + 2 * CPaneStore::kBlockBytes);
  EXPECT_LE(result.MemoryBytes(), kBudget + 2 * CPaneStore::kBlockBytes);

  // Every line, in order, as Copy and Save As read them.
  size_t n = 0;
  std::string strReason;
  EXPECT_TRUE(result.ForEach(
      0, nLines,
      [&](std::string_view line) {
        if (line != ExpectedLine(n)) return false;
        ++n;
        return true;
      },
      &strReason))
      << strReason;
  EXPECT_EQ(n, nLines) << "line " << n << " is " << result.Line(n);
  for (size_t k : {size_t{0}, nLines / 2, nLines - 1}) EXPECT_EQ(result.Line(k), ExpectedLine(k));

  const CPaneStore& response = m_pDlg->Control(IDC_RESPONSE_PANE)->lines;
  ASSERT_EQ(response.Count(), kSeconds);
  EXPECT_EQ(response.Line(kSeconds - 1), "READ 600000 bytes Successfully!");

  // Clear All gives it all back.
  m_pDlg->Click(IDC_CLEAR_ALL);
  EXPECT_EQ(result.Count(), 0u);
  EXPECT_EQ(result.SpilledBytes(), 0u);
  EXPECT_EQ(PaneMemoryHeld(), nHeldBefore);
}

}  // namespace
}  // namespace qb

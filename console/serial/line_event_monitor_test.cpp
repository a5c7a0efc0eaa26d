#include "console/serial/line_event_monitor.h"

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "testing/console_test_fixture.h"
#include "testing/process_stats.h"

namespace qb {
namespace {

using LineEventMonitorTest = ConsoleTest;

TEST_P(LineEventMonitorTest, ReportsEachCompletedWaitInTheFixedOrder) {
  struct Case {
    uint32_t nMask;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {kEvCts | kEvDsr | kEvRlsd, {"CTS Changed!", "DSR Changed!", "DCD Changed!"}},
      {kEvRlsd | kEvRing | kEvBreak | kEvDsr | kEvCts | kEvErr,
       {"Line Status ERROR!", "CTS Changed!", "DSR Changed!", "BREAK ERROR!", "RI Changed!",
        "DCD Changed!"}},
      {kEvErr, {"Line Status ERROR!"}},
      {kEvBreak, {"BREAK ERROR!"}},
      {kEvRing, {"RI Changed!"}},
      {kEvRxFlag, {}},  // wakes the monitor, reports nothing
      {kEvRxFlag | kEvDsr, {"DSR Changed!"}},
  };
  OpenCom3();
  auto pPort = m_devices.Port("COM3");
  for (const Case& c : cases) {
    pPort->SignalEvents(c.nMask);
    std::vector<std::string> expected;
    for (const std::string& line : c.lines) expected.push_back(Response(line));
    EXPECT_EQ(Take(), expected) << "mask 0x" << std::hex << c.nMask;
  }
}

TEST_P(LineEventMonitorTest, LinesWaitForTheUiThreadAndKeepTheirOrder) {
  OpenCom3();
  auto pPort = m_devices.Port("COM3");
  const int nBefore = m_dlg.GetItemCount(IDC_RESPONSE_PANE);
  std::vector<std::string> expected;
  const uint32_t kMasks[] = {kEvCts, kEvDsr, kEvRlsd, kEvRing};
  const char* kLines[] = {"CTS Changed!", "DSR Changed!", "DCD Changed!", "RI Changed!"};
  for (int i = 0; i < 400; ++i) {
    pPort->SignalEvents(kMasks[i % 4]);
    expected.push_back(Response(kLines[i % 4]));
  }
  ASSERT_TRUE(SettleLineEventsForScriptedRun(10000));
  // The monitor never adds to the pane itself: its lines are queued for the UI thread.
  EXPECT_EQ(m_dlg.GetItemCount(IDC_RESPONSE_PANE), nBefore);
  EXPECT_EQ(Take(), expected);
}

TEST_P(LineEventMonitorTest, LinesTakenDuringACloseShowAfterTheClosingLines) {
  OpenCom3();
  m_devices.Port("COM3")->SignalEvents(kEvCts);
  ASSERT_TRUE(SettleLineEventsForScriptedRun(5000));
  m_dlg.Click(IDC_CLOSE_PORT);
  std::vector<std::string> expected = CloseLines();
  expected.push_back(Response("CTS Changed!"));
  EXPECT_EQ(Take(), expected);
}

// Events that keep arriving neither hold up a close nor keep the monitor alive after it.
TEST_P(LineEventMonitorTest, StopsWhileEventsKeepArriving) {
  for (bool bDestroy : {false, true}) {
    OpenCom3();
    auto pPort = m_devices.Port("COM3");
    std::atomic<bool> bFeed{true};
    std::thread feeder([&] {
      while (bFeed) pPort->SignalEvents(kEvCts | kEvDsr);
    });
    while (m_dlg.GetItemCount(IDC_RESPONSE_PANE) < 20) m_dlg.PumpWaitingMessages();
    if (bDestroy) {
      m_dlg.Destroy();
    } else {
      m_dlg.Click(IDC_CLOSE_PORT);
    }
    EXPECT_EQ(m_dlg.m_pMonitorThread, nullptr);
    EXPECT_TRUE(pPort->IsClosed());
    bFeed = false;
    feeder.join();
    Take();
  }
}

// A device that goes away ends the pending wait; the monitor then waits for the stop request
// and reports nothing.
TEST_P(LineEventMonitorTest, LostDeviceEndsReportsUntilTheClose) {
  OpenCom3();
  auto pPort = m_devices.Port("COM3");
  pPort->Close();
  EXPECT_TRUE(Take().empty());
  m_dlg.Click(IDC_CLOSE_PORT);
  EXPECT_EQ(Take(), CloseLines());
  EXPECT_EQ(m_dlg.m_pMonitorThread, nullptr);
}

TEST_P(LineEventMonitorTest, ManyOpenCloseCyclesLeaveNoThreadHandleOrDescriptor) {
  OpenCom3();
  m_dlg.Click(IDC_CLOSE_PORT);
  Take();
  const size_t nThreads = CountThreads();
  const size_t nFds = CountOpenFileDescriptors();
  const size_t nHandles = CountOpenHandlesForLeakCheck();
  for (int i = 0; i < 300; ++i) {
    m_dlg.Click(IDC_OPEN_PORT);
    if (i % 3 == 0) m_devices.Port("COM3")->SignalEvents(kEvRing);
    m_dlg.Click(IDC_CLOSE_PORT);
    if (i % 50 == 0) Take();
  }
  Take();
  // A thread that is ending (here or when the first count was taken) is no leak: it gets up to
  // two seconds to go; a leaked one stays.
  for (int i = 0; i < 200 && CountThreads() > nThreads; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_LE(CountThreads(), nThreads);
  EXPECT_EQ(CountOpenFileDescriptors(), nFds);
  EXPECT_EQ(CountOpenHandlesForLeakCheck(), nHandles);
  EXPECT_EQ(m_devices.OpenCount("COM3"), 301);
}

// The thread body on its own: it frees its parameters and ends on the stop request even
// when it is set before the first wait.
TEST(LineEventMonitorThread, EndsOnAStopSetBeforeItsFirstWait) {
  CFakeConsoleDevices devices;
  const DeviceHandle h = OpenDeviceHandle("\\\\.\\COM3", ShareMode::kExclusive);
  ASSERT_NE(h, kInvalidHandle);
  auto pParams = std::make_unique<MonitorThreadParams>();
  pParams->hPort = h;
  pParams->pStopEvent = std::make_shared<CEvent>();
  pParams->pStopEvent->Set();
  std::weak_ptr<CEvent> pStop = pParams->pStopEvent;
  EXPECT_EQ(LineEventMonitor(std::move(pParams)), 0u);
  EXPECT_TRUE(pStop.expired()) << "the thread frees its parameters";
  CloseDevice(h);
}

INSTANTIATE_TEST_SUITE_P(Families, LineEventMonitorTest,
                         ::testing::Values(Family::kNt, Family::k9x), FamilyName);

}  // namespace
}  // namespace qb

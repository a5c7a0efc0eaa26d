/*
 * Drives the console dialog against simulated devices to check opening and closing a port. It
 * checks the response lines in order; what the port is left holding (time-outs, event mask, line
 * settings, DTR and RTS); which buttons are checked; and that handles, the monitor thread and the
 * stop event are released. Each test runs for both platform families, which differ in whether the
 * driver handle is the port's own. Failed opens, an empty selection, a port held elsewhere and
 * destroying the dialog are checked for what they leave untouched.
 */
#include <string>
#include <vector>

#include "testing/console_test_fixture.h"

namespace qb {
namespace {

// These are positions in the port list. The item at kEmptyItem has empty text, which yields "OPEN
// port FAILED." with two blanks.
constexpr int kCom9 = 8;
constexpr int kCom12 = 11;
constexpr int kEmptyItem = 15;

using PortOpenTest = ConsoleTest;

// Takes the first list by value so the result is built in place and returned.
std::vector<std::string> Concat(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST_P(PortOpenTest, OpenPreparesThePortAndReportsEachStepInOrder) {
  const size_t nHandlesBefore = CountOpenHandlesForLeakCheck();
  m_dlg.Click(IDC_OPEN_PORT);
  EXPECT_EQ(Take(), OpenLines());

  auto pPort = m_devices.Port("COM3");
  ASSERT_NE(pPort, nullptr);
  // These are the same values WritePortTimeouts writes during the open.
  EXPECT_EQ(pPort->Timeouts(), (CommTimeouts{0xFFFFFFFF, 0, 0, 5, 1000}));
  EXPECT_EQ(pPort->EventMask(), 0x01FAu);
  const CommState state = pPort->State();
  // These are the dialog's start values, written by the Set step that the open runs near its end.
  EXPECT_EQ(state.BaudRate, 115200u);
  EXPECT_EQ(state.ByteSize, 8);
  EXPECT_EQ(state.StopBits, kOneStopBit);
  EXPECT_EQ(state.Parity, kNoParity);
  EXPECT_EQ(state.Flags & 0x333Cu, 0u) << "flow control left on";
  EXPECT_TRUE(pPort->Dtr());
  EXPECT_TRUE(pPort->Rts());

  EXPECT_EQ(m_dlg.IsDlgButtonChecked(IDC_NO_FLOW), 1);
  EXPECT_EQ(m_dlg.IsDlgButtonChecked(IDC_HW_FLOW), 0);
  EXPECT_EQ(m_dlg.IsDlgButtonChecked(IDC_SW_FLOW), 0);
  EXPECT_EQ(m_dlg.IsDlgButtonChecked(IDC_DTR), 1);
  EXPECT_EQ(m_dlg.IsDlgButtonChecked(IDC_RTS), 1);
  EXPECT_TRUE(m_dlg.m_bDtrOn);
  EXPECT_TRUE(m_dlg.m_bRtsOn);
  EXPECT_NE(m_dlg.m_pMonitorThread, nullptr);
  ASSERT_NE(m_dlg.m_hComPort, kInvalidHandle);
  // On the NT family the driver connection reuses the port handle, so one handle is added. The 9x
  // family opens a second handle of its own.
  if (IsNt()) {
    EXPECT_EQ(m_dlg.m_hDriver, m_dlg.m_hComPort);
    EXPECT_EQ(CountOpenHandlesForLeakCheck(), nHandlesBefore + 1);
  } else {
    EXPECT_NE(m_dlg.m_hDriver, kInvalidHandle);
    EXPECT_NE(m_dlg.m_hDriver, m_dlg.m_hComPort);
    EXPECT_EQ(CountOpenHandlesForLeakCheck(), nHandlesBefore + 2);
  }
}

TEST_P(PortOpenTest, CloseLowersTheLinesAndReleasesPortMonitorAndDriver) {
  const size_t nHandlesBefore = CountOpenHandlesForLeakCheck();
  m_dlg.Click(IDC_HW_FLOW);
  Take();
  OpenCom3();
  m_dlg.Click(IDC_SW_FLOW);
  Take();
  auto pPort = m_devices.Port("COM3");

  m_dlg.Click(IDC_CLOSE_PORT);
  EXPECT_EQ(Take(), CloseLines());
  EXPECT_TRUE(pPort->IsClosed());
  EXPECT_FALSE(pPort->Dtr());
  EXPECT_FALSE(pPort->Rts());
  // PrepareBeforePortClose lowers DTR and RTS and clears all three flow buttons, so none of the
  // five stays checked.
  for (int id : {IDC_DTR, IDC_RTS, IDC_HW_FLOW, IDC_SW_FLOW, IDC_NO_FLOW}) {
    EXPECT_EQ(m_dlg.IsDlgButtonChecked(id), 0) << id;
  }
  EXPECT_EQ(m_dlg.m_hComPort, kInvalidHandle);
  EXPECT_EQ(m_dlg.m_hDriver, kInvalidHandle);
  EXPECT_EQ(m_dlg.m_pMonitorThread, nullptr);
  EXPECT_EQ(m_dlg.m_pStopEvent, nullptr);
  EXPECT_EQ(CountOpenHandlesForLeakCheck(), nHandlesBefore);

  // OnClosePort returns at once when no handle is open.
  m_dlg.Click(IDC_CLOSE_PORT);
  EXPECT_TRUE(Take().empty()) << "a second close reports nothing";
}

TEST_P(PortOpenTest, OpeningAgainClosesFirstWithAllItsLines) {
  OpenCom3();
  m_dlg.Click(IDC_OPEN_PORT);
  // OnOpenPort closes an open port first, so the full close sequence comes before the open's lines
  // and COM3 is opened twice.
  EXPECT_EQ(Take(), Concat(CloseLines(), OpenLines()));
  EXPECT_EQ(m_devices.OpenCount("COM3"), 2);
  EXPECT_TRUE(m_devices.Port("COM3") != nullptr && !m_devices.Port("COM3")->IsClosed());
}

TEST_P(PortOpenTest, TwoDigitNamesOpenLikeTheOthers) {
  m_dlg.SelectItem(IDC_COM_PORT, kCom12);
  Take();
  m_dlg.Click(IDC_OPEN_PORT);
  std::vector<std::string> lines = Take();
  ASSERT_FALSE(lines.empty());
  // The same device-path prefix is put in front of any name, so a two-digit name opens by the same
  // route.
  EXPECT_EQ(lines.front(), Response("OPEN COM12 port Successfully!"));
  EXPECT_EQ(m_devices.OpenCount("COM12"), 1);
}

// A failed open reports one line and runs no preparation: the buttons stay as they were,
// also when a port was open before the press (its closing lines come first).
TEST_P(PortOpenTest, FailedOpenReportsOneLineAndPreparesNothing) {
  struct Case {
    const char* pszName;
    int nItem;
    bool bOpenBefore;
    const char* pszLine;
  };
  const Case cases[] = {
      {"missing port", kCom9, false, "OPEN COM9 port FAILED."},
      {"empty item", kEmptyItem, false, "OPEN  port FAILED."},
      {"missing port after an open one", kCom9, true, "OPEN COM9 port FAILED."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pszName);
    m_dlg.SelectItem(IDC_COM_PORT, 2);
    if (c.bOpenBefore) OpenCom3();
    m_dlg.SelectItem(IDC_COM_PORT, c.nItem);
    // This is checked before the press to see whether the failed open touches the flow buttons. A
    // failed open returns before PrepareAfterTimeouts would check N/F.
    m_dlg.Click(IDC_SW_FLOW);
    Take();
    // Remembered so the cases without a close can show that DTR's button is left as it was.
    const int nDtr = m_dlg.IsDlgButtonChecked(IDC_DTR);

    m_dlg.Click(IDC_OPEN_PORT);
    std::vector<std::string> expected;
    if (c.bOpenBefore) expected = CloseLines();
    expected.push_back(Response(c.pszLine));
    EXPECT_EQ(Take(), expected);
    EXPECT_EQ(m_dlg.m_hComPort, kInvalidHandle);
    EXPECT_EQ(m_dlg.m_pMonitorThread, nullptr);
    // After a close the buttons are those the close left.
    EXPECT_EQ(m_dlg.IsDlgButtonChecked(IDC_SW_FLOW), c.bOpenBefore ? 0 : 1);
    EXPECT_EQ(m_dlg.IsDlgButtonChecked(IDC_NO_FLOW), 0);
    EXPECT_EQ(m_dlg.IsDlgButtonChecked(IDC_DTR), c.bOpenBefore ? 0 : nDtr);
  }
}

TEST_P(PortOpenTest, PortInUseFailsToOpen) {
  // An exclusive handle held here makes the dialog's own exclusive open fail. It is released only
  // after the press.
  const DeviceHandle hOther = OpenDeviceHandle("\\\\.\\COM3", ShareMode::kExclusive);
  ASSERT_NE(hOther, kInvalidHandle);
  m_dlg.Click(IDC_OPEN_PORT);
  CloseDevice(hOther);
  EXPECT_EQ(Take(), std::vector<std::string>{Response("OPEN COM3 port FAILED.")});
}

TEST_P(PortOpenTest, NoSelectionOpensNothing) {
  OpenCom3();
  // Clearing the selection makes GetCurSel return a negative index, so OnOpenPort returns right
  // after its closing step.
  m_dlg.SelectItem(IDC_COM_PORT, -1);
  Take();
  m_dlg.Click(IDC_OPEN_PORT);
  EXPECT_EQ(Take(), CloseLines()) << "the open port is closed, nothing else happens";
  m_dlg.Click(IDC_OPEN_PORT);
  EXPECT_TRUE(Take().empty());
  EXPECT_EQ(m_dlg.m_hComPort, kInvalidHandle);
}

TEST_P(PortOpenTest, DestroyingTheDialogClosesThePortSilently) {
  OpenCom3();
  auto pPort = m_devices.Port("COM3");
  pPort->SignalEvents(kEvCts);
  m_dlg.Destroy();
  m_dlg.PumpWaitingMessages();
  for (const std::string& e : m_host.Take()) {
    EXPECT_EQ(e, Response("CTS Changed!")) << "only a monitor line may still arrive";
  }
  EXPECT_TRUE(pPort->IsClosed());
  // OnDestroy closes the handle directly and skips PrepareBeforePortClose, so DTR stays raised and
  // the buttons keep their checks.
  EXPECT_TRUE(pPort->Dtr()) << "the lines are not lowered by command";
  EXPECT_EQ(m_dlg.m_hComPort, kInvalidHandle);
  EXPECT_EQ(m_dlg.m_pMonitorThread, nullptr);
  EXPECT_EQ(m_dlg.m_pStopEvent, nullptr);
  EXPECT_EQ(m_dlg.IsDlgButtonChecked(IDC_NO_FLOW), 1) << "the buttons are left as they are";
  if (!IsNt()) {
    // The driver's own handle is left for the end of the process.
    EXPECT_NE(m_dlg.m_hDriver, kInvalidHandle);
    CloseDevice(m_dlg.m_hDriver);
  }
}

INSTANTIATE_TEST_SUITE_P(Families, PortOpenTest, ::testing::Values(Family::kNt, Family::k9x),
                         FamilyName);

}  // namespace
}  // namespace qb

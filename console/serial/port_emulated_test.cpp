// The serial commands end to end on the emulated bridge.
#include <string>
#include <vector>

#include "testing/emulated_console_test.h"

namespace qb {
namespace {

using PortOnEmulatedBridgeTest = EmulatedConsoleTest;

// The open's last step raises DTR and RTS, and the close lowers them before the handle goes. The
// NT family adds one handle because its driver handle is the port's own; the 9x family adds two.
TEST_P(PortOnEmulatedBridgeTest, OpenRaisesAndCloseLowersTheChipsLines) {
  const size_t nHandles = CountOpenHandlesForLeakCheck();
  OpenCom3Unplugged();
  EXPECT_TRUE(m_pChip->Lines().bDtr);
  EXPECT_TRUE(m_pChip->Lines().bRts);
  EXPECT_EQ(CountOpenHandlesForLeakCheck(), nHandles + (IsNt() ? 1 : 2));

  m_pDlg->Click(IDC_CLOSE_PORT);
  EXPECT_EQ(Take(), CloseLines());
  EXPECT_FALSE(m_pChip->Lines().bDtr);
  EXPECT_FALSE(m_pChip->Lines().bRts);
  // Returning to the starting count shows that the close released the port and, on the 9x family,
  // the separate driver handle.
  EXPECT_EQ(CountOpenHandlesForLeakCheck(), nHandles);
  EXPECT_EQ(m_pDlg->m_pMonitorThread, nullptr);
}

// With the loop-back plug RTS comes back as CTS and DTR as DSR and DCD.
TEST_P(PortOnEmulatedBridgeTest, LoopBackPlugReportsTheEchoedLines) {
  OpenCom3Unplugged();
  m_pChip->SetPlug(true);
  // The lines the open raised echo as soon as the plug goes in, so three reports arrive before any
  // click.
  EXPECT_EQ(Take(), Responses({"CTS Changed!", "DSR Changed!", "DCD Changed!"}));
  m_pDlg->Click(IDC_DTR);
  // The open raised DTR, so the first click clears it and both lines it feeds drop. RTS feeds only
  // CTS.
  EXPECT_EQ(Take(), Responses({"CLEAR DTR", "DSR Changed!", "DCD Changed!"}));
  m_pDlg->Click(IDC_RTS);
  EXPECT_EQ(Take(), Responses({"CLEAR RTS", "CTS Changed!"}));
  m_pDlg->Click(IDC_DTR);
  EXPECT_EQ(Take(), Responses({"SET DTR", "DSR Changed!", "DCD Changed!"}));
}

// Each case changes one thing at the far end and expects exactly one report. Framing, parity and
// overrun share one generic line, while a break has its own.
TEST_P(PortOnEmulatedBridgeTest, FarEndLinesBreaksAndErrorsEachGiveTheirLine) {
  struct Case {
    const char* pszName;
    void (*pfnAct)(CEmulatedChip&);
    const char* pszLine;
  };
  const Case cases[] = {
      {"CTS", [](CEmulatedChip& c) { c.SetInputLines(1, -1, -1, -1); }, "CTS Changed!"},
      {"DSR", [](CEmulatedChip& c) { c.SetInputLines(-1, 1, -1, -1); }, "DSR Changed!"},
      {"DCD", [](CEmulatedChip& c) { c.SetInputLines(-1, -1, 1, -1); }, "DCD Changed!"},
      {"RI", [](CEmulatedChip& c) { c.SetInputLines(-1, -1, -1, 1); }, "RI Changed!"},
      {"CTS back", [](CEmulatedChip& c) { c.SetInputLines(0, -1, -1, -1); }, "CTS Changed!"},
      {"break", [](CEmulatedChip& c) { c.SendBreak(); }, "BREAK ERROR!"},
      {"framing", [](CEmulatedChip& c) { c.InjectError(LineError::kFraming); },
       "Line Status ERROR!"},
      {"parity", [](CEmulatedChip& c) { c.InjectError(LineError::kParity); }, "Line Status ERROR!"},
      {"overrun", [](CEmulatedChip& c) { c.InjectError(LineError::kOverrun); },
       "Line Status ERROR!"},
  };
  OpenCom3Unplugged();
  // The chip and port stay the same across cases, so "CTS back" reports a change only because the
  // first case left CTS raised. Taking the lines after each action keeps one case's report out of
  // the next.
  for (const Case& c : cases) {
    c.pfnAct(*m_pChip);
    EXPECT_EQ(Take(), Responses({c.pszLine})) << c.pszName;
  }
}

// 6000000 is taken and 6000001 refused. Sixteen data bits pass the dialog's combination check,
// since 16 is not 6 to 8, and only the chip refuses them, so they give "FAILED." rather than the
// combination error.
TEST_P(PortOnEmulatedBridgeTest, TheChipRefusesWhatItsUartCannotRun) {
  struct Case {
    const char* pszRate;
    int nSize;
    int nStop;
    const char* pszLine;
  };
  const Case cases[] = {
      {"6000000", 3, 0, "SET port status Successfully!"},
      {"6000001", 3, 0, "SET port status FAILED."},
      {"fast", 3, 0, "SET port status FAILED."},    // reads as 0
      {"115200", 4, 0, "SET port status FAILED."},  // 16 data bits
      {"115200", 4, 1, "SET port status FAILED."},
      // With 5 data bits "1" is written as code 1, one and a half; "1.5" as code 2, two.
      {"75", 0, 0, "SET port status Successfully!"},
      {"75", 0, 1, "SET port status Successfully!"},
  };
  OpenCom3Unplugged();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pszRate);
    CommState before;
    // This is read before every case, since a case that succeeds changes what the next one starts
    // from.
    ASSERT_TRUE(GetCommState(m_pDlg->m_hComPort, &before));
    m_pDlg->TypeText(IDC_RATE, c.pszRate);
    m_pDlg->SelectItem(IDC_SIZE, c.nSize);
    m_pDlg->SelectItem(IDC_STOP_BITS, c.nStop);
    m_pDlg->Click(IDC_SET_PORT_STATUS);
    EXPECT_EQ(Take(), Responses({c.pszLine}));
    CommState after;
    ASSERT_TRUE(GetCommState(m_pDlg->m_hComPort, &after));
    if (std::string(c.pszLine).find("FAILED") != std::string::npos) {
      EXPECT_EQ(after, before);
    }
  }
  // The last case that succeeded wrote 75 with 5 data bits and code 2. Get lists code 2 at 5 data
  // bits as "1.5", and parity stays at the list's first entry.
  m_pDlg->Click(IDC_GET_PORT_STATUS);
  EXPECT_EQ(Take(), (std::vector<std::string>{Result("BaudRate: 75"), Result("Parity: None"),
                                              Result("ByteSize: 5"), Result("StopBits: 1.5"),
                                              Result(std::string(42, '-'))}));
}

// Under hardware flow control the chip drives DTR and RTS itself and refuses the line
// commands; the clicks still report what they commanded.
TEST_P(PortOnEmulatedBridgeTest, LineCommandsUnderHandshakeStillReport) {
  OpenCom3Unplugged();
  m_pDlg->Click(IDC_HW_FLOW);
  EXPECT_EQ(Take(), Responses({"Set hardware flow control successfully!"}));
  m_pDlg->Click(IDC_DTR);
  m_pDlg->Click(IDC_RTS);
  EXPECT_EQ(Take(), Responses({"CLEAR DTR", "CLEAR RTS"}));
  m_pDlg->Click(IDC_NO_FLOW);
  EXPECT_EQ(Take(), Responses({"Disable any flow control successfully!"}));
  EXPECT_FALSE(m_pChip->Lines().bDtr) << "the disable code holds the line low";
}

// A chip that goes away ends the monitor's reports; closing still completes, and the port
// opens again once the chip is back.
TEST_P(PortOnEmulatedBridgeTest, UnplugWhileOpenThenReopen) {
  OpenCom3Unplugged();
  // The handle stays open after the unplug, but reading its state fails, so Set stops at its first
  // step.
  m_pChip->Unplug();
  m_pDlg->Click(IDC_SET_PORT_STATUS);
  EXPECT_EQ(Take(), Responses({"SET port status FAILED because cannot get status."}));
  m_pDlg->Click(IDC_CLOSE_PORT);
  EXPECT_EQ(Take(), CloseLines());
  EXPECT_EQ(m_pDlg->m_pMonitorThread, nullptr);

  m_pDlg->Click(IDC_OPEN_PORT);
  EXPECT_EQ(Take(), Responses({"OPEN COM3 port FAILED."}));
  // Keeping the plug out keeps echoed-line reports from mixing into the reopened port's lines,
  // which must equal OpenLines exactly.
  m_pChip->Replug();
  m_pChip->SetPlug(false);
  m_pDlg->Click(IDC_OPEN_PORT);
  EXPECT_EQ(Take(), OpenLines());
}

TEST_P(PortOnEmulatedBridgeTest, DestroyingTheDialogStopsTheMonitorWithEventsPending) {
  OpenCom3Unplugged();
  m_pChip->SetPlug(true);
  m_pChip->SendBreak();
  m_pDlg->Destroy();
  EXPECT_EQ(m_pDlg->m_pMonitorThread, nullptr);
  EXPECT_EQ(m_pDlg->m_hComPort, kInvalidHandle);
  m_pDlg->PumpWaitingMessages();
  // OnDestroy closes the handle without the close command, so no close lines appear. Only lines
  // the monitor had already queued may be delivered by the pump.
  for (const std::string& e : m_host.Take()) {
    EXPECT_TRUE(e.find("Changed!") != std::string::npos || e.find("BREAK") != std::string::npos)
        << "only monitor lines may still arrive: " << e;
  }
}

INSTANTIATE_TEST_SUITE_P(Families, PortOnEmulatedBridgeTest,
                         ::testing::Values(Family::kNt, Family::k9x), FamilyName);

}  // namespace
}  // namespace qb

/*
 * Checks DTR and RTS toggling and the three flow-control modes through the console dialog, once
 * under each device family. A fake COM3 records the line levels and the port settings the dialog
 * writes, and it can be told to fail reading them or to refuse writing them. Each test clicks
 * buttons, then compares the taken pane lines with the port and with the dialog's marks.
 */
#include <string>
#include <vector>

#include "testing/console_test_fixture.h"

namespace qb {
namespace {

using LineControlTest = ConsoleTest;

// Member pointers let one loop body check either line, through the port's level getter and the
// dialog's remembered flag.
struct LineCase {
  const char* pszName;
  int nButton;
  bool (CFakeSerialPort::*pfnLevel)();
  bool CConsoleDlg::*pbRemembered;
};
const LineCase kLines[] = {
    {"DTR", IDC_DTR, &CFakeSerialPort::Dtr, &CConsoleDlg::m_bDtrOn},
    {"RTS", IDC_RTS, &CFakeSerialPort::Rts, &CConsoleDlg::m_bRtsOn},
};

TEST_P(LineControlTest, EachClickTogglesTheLineAndItsMark) {
  OpenCom3();
  auto pPort = m_devices.Port("COM3");
  for (const LineCase& c : kLines) {
    SCOPED_TRACE(c.pszName);
    const std::string strName = c.pszName;
    // After OpenCom3 both lines are on, so the first click clears and the second sets.
    m_dlg.Click(c.nButton);
    EXPECT_EQ(Take(), std::vector<std::string>{Response("CLEAR " + strName)});
    EXPECT_FALSE(((*pPort).*c.pfnLevel)());
    EXPECT_EQ(m_dlg.IsDlgButtonChecked(c.nButton), 0);
    EXPECT_FALSE(m_dlg.*c.pbRemembered);

    m_dlg.Click(c.nButton);
    EXPECT_EQ(Take(), std::vector<std::string>{Response("SET " + strName)});
    EXPECT_TRUE(((*pPort).*c.pfnLevel)());
    EXPECT_EQ(m_dlg.IsDlgButtonChecked(c.nButton), 1);
    EXPECT_TRUE(m_dlg.*c.pbRemembered);
  }
}

// Without a port each click asks for one; the mark stays while the remembered state flips,
// and the next open sets both anew.
TEST_P(LineControlTest, ClicksWithoutAPortAskForOne) {
  for (const LineCase& c : kLines) {
    SCOPED_TRACE(c.pszName);
    const std::string strLine = std::string("Choose a COM port to set/clear ") + c.pszName + ".";
    m_dlg.Click(c.nButton);
    // The remembered flag flips even with no port, so it starts false here and reads true after
    // one click.
    EXPECT_TRUE(m_dlg.*c.pbRemembered);
    m_dlg.Click(c.nButton);
    EXPECT_FALSE(m_dlg.*c.pbRemembered);
    m_dlg.Click(c.nButton);
    // Three asks and an unchecked box: SetDtr and SetRts return before marking the button.
    EXPECT_EQ(Take(), std::vector<std::string>(3, Response(strLine)));
    EXPECT_EQ(m_dlg.IsDlgButtonChecked(c.nButton), 0);
  }
  OpenCom3();
  EXPECT_TRUE(m_dlg.m_bDtrOn);
  EXPECT_TRUE(m_dlg.m_bRtsOn);
}

// The six flow-control fields of one mode, read from the flags word.
struct FlowFields {
  bool bOutxCts;
  bool bOutxDsr;
  uint32_t nDtrControl;
  uint32_t nRtsControl;
  bool bOutX;
  bool bInX;
  bool operator==(const FlowFields&) const = default;
};

FlowFields ReadFlow(const CommState& s) {
  return {(s.Flags & kFlagOutxCtsFlow) != 0,
          (s.Flags & kFlagOutxDsrFlow) != 0,
          DtrControl(s),
          RtsControl(s),
          (s.Flags & kFlagOutX) != 0,
          (s.Flags & kFlagInX) != 0};
}

TEST_P(LineControlTest, FlowModesWriteTheirSixFieldsAndNothingElse) {
  struct Case {
    int nButton;
    const char* pszLine;
    FlowFields fields;
  };
  const Case cases[] = {
      {IDC_HW_FLOW,
       "Set hardware flow control successfully!",
       {true, true, kDtrControlHandshake, kRtsControlHandshake, false, false}},
      {IDC_SW_FLOW,
       "Set software flow control successfully!",
       {false, false, kDtrControlDisable, kRtsControlDisable, true, true}},
      {IDC_NO_FLOW,
       "Disable any flow control successfully!",
       {false, false, kDtrControlDisable, kRtsControlDisable, false, false}},
  };
  OpenCom3();
  auto pPort = m_devices.Port("COM3");
  // The start patterns are every bit set, only the lowest bit, and a sparse pair, so each mode
  // must both clear and set its fields.
  for (const uint32_t nStartFlags : {0xFFFFFFFFu, 0x00000001u, 0x00001010u}) {
    for (const Case& c : cases) {
      CommState start;
      start.Flags = nStartFlags;
      start.XonChar = 'x';
      start.XonLim = 77;
      pPort->SetState(start);
      m_dlg.Click(c.nButton);
      EXPECT_EQ(Take(), std::vector<std::string>{Response(c.pszLine)});
      const CommState written = pPort->State();
      EXPECT_EQ(ReadFlow(written), c.fields) << c.pszLine << " from 0x" << std::hex << nStartFlags;
      // 0x333C is the same mask No Flow clears to zero all six fields, so every bit outside it
      // must match the start.
      EXPECT_EQ(written.Flags & ~0x333Cu, nStartFlags & ~0x333Cu) << "other flags kept";
      // Restoring Flags on a copy lets one comparison check that XonChar, XonLim and every other
      // field were written back as read.
      CommState rest = written;
      rest.Flags = start.Flags;
      EXPECT_EQ(rest, start) << "other fields kept";
      EXPECT_EQ(m_dlg.GetCheckedRadioButton(IDC_HW_FLOW, IDC_NO_FLOW), c.nButton);
    }
  }
}

TEST_P(LineControlTest, FlowModesReportTheirFailures) {
  struct Case {
    const char* pszName;
    bool bOpen;
    bool bFailGet;
    bool bRefuse;
    const char* pszLine;
  };
  const Case cases[] = {
      {"no port", false, false, false, "Choose a COM port first!"},
      {"settings unreadable", true, true, false, "GET port status FAILED."},
      {"settings refused", true, false, true, "Set flow control FAILED."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pszName);
    // Cases run in order: the first needs no port, and later ones reuse COM3 once it is open, each
    // resetting both failure switches.
    if (c.bOpen && m_dlg.m_hComPort == kInvalidHandle) OpenCom3();
    if (c.bOpen) {
      m_devices.Port("COM3")->SetFailGetState(c.bFailGet);
      m_devices.Port("COM3")->SetRefuseState(c.bRefuse);
    }
    for (int nButton : {IDC_HW_FLOW, IDC_SW_FLOW, IDC_NO_FLOW}) {
      m_dlg.Click(nButton);
      EXPECT_EQ(Take(), std::vector<std::string>{Response(c.pszLine)});
      // The clicked button shows checked whatever the outcome.
      EXPECT_EQ(m_dlg.GetCheckedRadioButton(IDC_HW_FLOW, IDC_NO_FLOW), nButton);
    }
  }
}

// Every TEST_P here runs once per family.
INSTANTIATE_TEST_SUITE_P(Families, LineControlTest, ::testing::Values(Family::kNt, Family::k9x),
                         FamilyName);

}  // namespace
}  // namespace qb

/*
 * Checks the Set and Get commands against a simulated port for both families. Choose fills the
 * four dialog controls without pressing anything, and Marked gives a port state unlike the
 * dialog's, so the tests can see which fields a command writes. Set is checked for how the rate
 * text is read, how list indexes become stop-bit codes, which combinations are refused before the
 * port is asked, and what each failure reports. Get is checked for how it lists codes without
 * touching the port or the lists.
 */
#include <string>
#include <vector>

#include "testing/console_test_fixture.h"

namespace qb {
namespace {

// Indexes of the "Size" list: "5", "6", "7", "8", "16".
constexpr int kSize5 = 0;
constexpr int kSize6 = 1;
constexpr int kSize7 = 2;
constexpr int kSize8 = 3;
// 16 is none of 6 to 8, so the dialog's combination check lets it through and only the port can
// refuse it.
constexpr int kSize16 = 4;
// Indexes of the "S.Bit" list: "1", "1.5", "2".
constexpr int kStop1 = 0;
constexpr int kStop15 = 1;
constexpr int kStop2 = 2;

class PortSettingsTest : public ConsoleTest {
 protected:
  void Choose(const char* pszRate, int nSize, int nStop, int nParity) {
    m_dlg.TypeText(IDC_RATE, pszRate);
    m_dlg.SelectItem(IDC_SIZE, nSize);
    m_dlg.SelectItem(IDC_STOP_BITS, nStop);
    m_dlg.SelectItem(IDC_PARITY, nParity);
  }
  // A port state unlike anything the dialog writes, to see what a command leaves alone.
  static CommState Marked() {
    // OnSetPortStatus reads the port's state first and overwrites four fields, so Flags, XonChar
    // and EvtChar must reach the port exactly as set here.
    CommState s;
    s.BaudRate = 1234;
    s.Flags = 0xFFFFFFFF;
    s.ByteSize = 7;
    s.StopBits = kTwoStopBits;
    s.Parity = kMarkParity;
    s.XonChar = 'q';
    s.EvtChar = '~';
    return s;
  }
};

TEST_P(PortSettingsTest, SetWritesTheChosenValuesWithTheStopBitCodeRules) {
  struct Case {
    const char* pszName;
    const char* pszRate;
    int nSize;
    int nStop;
    int nParity;
    uint32_t nRate;
    uint8_t nByteSize;
    uint8_t nStopCode;
    bool bTaken;  // a port takes the record (16 data bits it refuses)
  };
  // Rate text is read as decimal from the start. "9600baud" gives 9600, " 4800" gives 4800, "fast"
  // and "" give 0, and "-1" wraps to 0xFFFFFFFF. At 5 data bits the stop-bit index is raised by
  // one; at 16 bits it is kept, so index 1 is written as code 1.
  const Case cases[] = {
      {"start values", "115200", kSize8, kStop1, 0, 115200, 8, kOneStopBit, true},
      {"two stop bits", "9600", kSize7, kStop2, 2, 9600, 7, kTwoStopBits, true},
      {"six bits", "300", kSize6, kStop1, 1, 300, 6, kOneStopBit, true},
      {"5 bits, 1 stop bit is code 1", "1200", kSize5, kStop1, 0, 1200, 5, kOne5StopBits, true},
      {"5 bits, 1.5 stop bits is code 2", "1200", kSize5, kStop15, 4, 1200, 5, kTwoStopBits, true},
      {"16 bits keep the index", "6000000", kSize16, kStop15, 3, 6000000, 16, kOne5StopBits, false},
      {"digits then letters", "9600baud", kSize8, kStop1, 0, 9600, 8, kOneStopBit, true},
      {"leading blank", " 4800", kSize8, kStop1, 0, 4800, 8, kOneStopBit, true},
      {"letters alone", "fast", kSize8, kStop1, 0, 0, 8, kOneStopBit, true},
      {"empty rate", "", kSize8, kStop1, 0, 0, 8, kOneStopBit, true},
      {"negative rate", "-1", kSize8, kStop1, 0, 0xFFFFFFFF, 8, kOneStopBit, true},
      {"unlisted rate", "31250", kSize8, kStop1, 0, 31250, 8, kOneStopBit, true},
  };
  OpenCom3();
  auto pPort = m_devices.Port("COM3");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pszName);
    // The state is reset for every case so each starts from the same record, whatever the last
    // case wrote.
    pPort->SetState(Marked());
    Choose(c.pszRate, c.nSize, c.nStop, c.nParity);
    m_dlg.Click(IDC_SET_PORT_STATUS);
    EXPECT_EQ(Take(), std::vector<std::string>{Response(c.bTaken ? "SET port status Successfully!"
                                                                 : "SET port status FAILED.")});
    CommState expected = Marked();
    expected.BaudRate = c.nRate;
    expected.ByteSize = c.nByteSize;
    expected.StopBits = c.nStopCode;
    expected.Parity = static_cast<uint8_t>(c.nParity);
    // LastAskedState is the record handed to the port even when it is refused; State is what the
    // port then holds.
    EXPECT_EQ(pPort->LastAskedState(), expected) << "only the four settings change";
    EXPECT_EQ(pPort->State(), c.bTaken ? expected : Marked());
  }
}

// Eight, seven or six data bits with 1.5 stop bits, and five with two, are stopped before the port
// is asked. That is why the state set once before the loop must survive every case.
TEST_P(PortSettingsTest, RefusedCombinationsLeaveThePortUnchanged) {
  const struct {
    int nSize;
    int nStop;
  } cases[] = {{kSize8, kStop15}, {kSize7, kStop15}, {kSize6, kStop15}, {kSize5, kStop2}};
  OpenCom3();
  auto pPort = m_devices.Port("COM3");
  pPort->SetState(Marked());
  for (const auto& c : cases) {
    Choose("115200", c.nSize, c.nStop, 0);
    m_dlg.Click(IDC_SET_PORT_STATUS);
    EXPECT_EQ(Take(), std::vector<std::string>{Response("ERROR - CANNOT set such combination.")});
    EXPECT_EQ(pPort->State(), Marked());
  }
}

TEST_P(PortSettingsTest, SetAndGetReportTheirFailures) {
  struct Case {
    const char* pszName;
    bool bOpen;
    bool bFailGet;
    bool bRefuse;
    const char* pszSetLine;
    const char* pszGetLine;
  };
  const Case cases[] = {
      {"no port", false, false, false, "Choose a COM port to set status.",
       "Choose a COM port to get status."},
      {"settings unreadable", true, true, false,
       "SET port status FAILED because cannot get status.", "GET port status FAILED."},
      {"settings refused", true, false, true, "SET port status FAILED.", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pszName);
    // The cases share one port: the second opens it and the third reuses it. So both flags are set
    // on every open case, which clears the previous case's failure.
    if (c.bOpen && m_dlg.m_hComPort == kInvalidHandle) OpenCom3();
    if (c.bOpen) {
      m_devices.Port("COM3")->SetFailGetState(c.bFailGet);
      m_devices.Port("COM3")->SetRefuseState(c.bRefuse);
    }
    m_dlg.Click(IDC_SET_PORT_STATUS);
    EXPECT_EQ(Take(), std::vector<std::string>{Response(c.pszSetLine)});
    if (c.pszGetLine != nullptr) {
      m_dlg.Click(IDC_GET_PORT_STATUS);
      EXPECT_EQ(Take(), std::vector<std::string>{Response(c.pszGetLine)});
    }
  }
}

TEST_P(PortSettingsTest, GetListsThePortsSettingsAndLeavesTheListsAlone) {
  struct Case {
    uint32_t nRate;
    uint8_t nParity;
    uint8_t nByteSize;
    uint8_t nStopCode;
    std::vector<std::string> lines;
  };
  const std::string kRule(42, '-');
  const Case cases[] = {
      {115200, 0, 8, 0, {"BaudRate: 115200", "Parity: None", "ByteSize: 8", "StopBits: 1"}},
      {9600, 2, 7, 2, {"BaudRate: 9600", "Parity: Even", "ByteSize: 7", "StopBits: 2"}},
      // 5 data bits: codes 1 and 2 are listed as "1" and "1.5"; code 0 stays "1".
      {300, 1, 5, 1, {"BaudRate: 300", "Parity: Odd", "ByteSize: 5", "StopBits: 1"}},
      {300, 3, 5, 2, {"BaudRate: 300", "Parity: Mark", "ByteSize: 5", "StopBits: 1.5"}},
      {300, 4, 5, 0, {"BaudRate: 300", "Parity: Space", "ByteSize: 5", "StopBits: 1"}},
      {6000000, 0, 16, 1, {"BaudRate: 6000000", "Parity: None", "ByteSize: 16", "StopBits: 1.5"}},
      // The rate as a signed 32-bit number; codes without a name as their number.
      {0xFFFFFFFF, 9, 8, 7, {"BaudRate: -1", "Parity: 9", "ByteSize: 8", "StopBits: 7"}},
  };
  OpenCom3();
  auto pPort = m_devices.Port("COM3");
  for (const Case& c : cases) {
    CommState s;
    s.BaudRate = c.nRate;
    s.Parity = c.nParity;
    s.ByteSize = c.nByteSize;
    s.StopBits = c.nStopCode;
    // SetReportedState sets what GetCommState returns. The 16-bit case shows that the downward
    // stop-code shift applies only at 5 data bits.
    pPort->SetReportedState(s);
    m_dlg.Click(IDC_GET_PORT_STATUS);
    std::vector<std::string> expected;
    for (const std::string& line : c.lines) expected.push_back(Result(line));
    expected.push_back(Result(kRule));
    EXPECT_EQ(Take(), expected);
    // Get changes its own copy of the settings record but never calls SetCommState.
    EXPECT_EQ(pPort->State(), s) << "nothing is written back";
  }
  // The start values stay in the dialog, since Get only appends lines and never fills the rate,
  // size, stop-bit or parity controls.
  EXPECT_EQ(m_dlg.GetDlgItemText(IDC_RATE), "115200");
  EXPECT_EQ(m_dlg.GetDlgItemText(IDC_SIZE), "8");
  EXPECT_EQ(m_dlg.GetCurSel(IDC_STOP_BITS), 0);
  EXPECT_EQ(m_dlg.GetCurSel(IDC_PARITY), 0);
}

TEST_P(PortSettingsTest, SettingsRoundTripThroughSetAndGet) {
  OpenCom3();
  // 5 data bits with "1.5" are written as code 2 and listed back as "1.5"; parity index 2 lists as
  // Even.
  Choose("57600", kSize5, kStop15, 2);
  m_dlg.Click(IDC_SET_PORT_STATUS);
  m_dlg.Click(IDC_GET_PORT_STATUS);
  EXPECT_EQ(Take(), (std::vector<std::string>{Response("SET port status Successfully!"),
                                              Result("BaudRate: 57600"), Result("Parity: Even"),
                                              Result("ByteSize: 5"), Result("StopBits: 1.5"),
                                              Result(std::string(42, '-'))}));
}

// An open applies the lists through the same steps: a refused combination takes the place of
// the settings line, and the rest of the open still runs.
TEST_P(PortSettingsTest, OpenWithARefusedCombinationStillConnectsAndRaisesTheLines) {
  m_dlg.SelectItem(IDC_STOP_BITS, kStop15);
  m_dlg.Click(IDC_OPEN_PORT);
  std::vector<std::string> expected = OpenLines();
  // 1.5 stop bits meet the default 8 data bits, so the open's Set step reports the combination
  // error where OpenLines has the settings line.
  expected[2] = Response("ERROR - CANNOT set such combination.");
  EXPECT_EQ(Take(), expected);
  // DTR is still raised because SetDtr runs after the Set step, whatever that step reported.
  EXPECT_TRUE(m_devices.Port("COM3")->Dtr());
}

INSTANTIATE_TEST_SUITE_P(Families, PortSettingsTest, ::testing::Values(Family::kNt, Family::k9x),
                         FamilyName);

}  // namespace
}  // namespace qb

#include "console/serial/line_lamps.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "device/comm.h"
#include "testing/console_test_fixture.h"

namespace qb {
namespace {

TEST(LineLampsTest, EachLineHasItsOwnLampInAFixedOrder) {
  const struct {
    uint32_t nStatus;
    const char* pszLamps;
  } cases[] = {
      {0, "DTR- RTS- CTS- DSR- DCD- RI-"},
      {kModemDtrOn, "DTR+ RTS- CTS- DSR- DCD- RI-"},
      {kModemRtsOn, "DTR- RTS+ CTS- DSR- DCD- RI-"},
      {kModemCtsOn, "DTR- RTS- CTS+ DSR- DCD- RI-"},
      {kModemDsrOn, "DTR- RTS- CTS- DSR+ DCD- RI-"},
      {kModemRlsdOn, "DTR- RTS- CTS- DSR- DCD+ RI-"},
      {kModemRingOn, "DTR- RTS- CTS- DSR- DCD- RI+"},
      {kModemDtrOn | kModemRtsOn | kModemCtsOn | kModemDsrOn | kModemRlsdOn | kModemRingOn,
       "DTR+ RTS+ CTS+ DSR+ DCD+ RI+"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatLamps(c.nStatus), c.pszLamps) << c.nStatus;
}

TEST(LineLampsTest, TheDetailNamesTheNewLevelAndTheKindOfError) {
  const struct {
    const char* pszWhat;
    LineEventFacts facts;
    const char* pszDetail;
  } cases[] = {
      {"CTS up", {kEvCts, true, kModemCtsOn, false, 0}, "CTS on"},
      {"CTS down", {kEvCts, true, kModemDsrOn, false, 0}, "CTS off"},
      {"DSR up", {kEvDsr, true, kModemDsrOn, false, 0}, "DSR on"},
      {"DCD down", {kEvRlsd, true, 0, false, 0}, "DCD off"},
      {"RI up", {kEvRing, true, kModemRingOn, false, 0}, "RI on"},
      {"framing", {kEvErr, true, 0, true, kLineErrorFraming}, "framing error"},
      {"parity", {kEvErr, true, 0, true, kLineErrorParity}, "parity error"},
      {"overrun", {kEvErr, true, 0, true, kLineErrorOverrun}, "overrun"},
      {"two kinds at once",
       {kEvErr, true, 0, true, kLineErrorOverrun | kLineErrorFraming},
       "framing error, overrun"},
      {"break", {kEvBreak, true, 0, true, kLineErrorBreak}, "break"},
      // A break's own bit is no line error; errors already taken leave the kind unknown.
      {"error without its kind", {kEvErr, true, 0, true, kLineErrorBreak}, "line error"},
      {"port cannot tell", {kEvErr, false, 0, false, kLineErrorParity}, "line error"},
      {"lines unreadable",
       {kEvCts | kEvRing, false, kModemCtsOn, false, 0},
       "CTS changed, RI changed"},
      {"the pane's order",
       {kEvRlsd | kEvRing | kEvBreak | kEvDsr | kEvCts | kEvErr, true, kModemCtsOn | kModemRlsdOn,
        true, kLineErrorParity | kLineErrorBreak},
       "parity error, CTS on, DSR off, break, RI off, DCD on"},
      {"no pane line", {kEvRxFlag | kEvRxChar | kEvTxEmpty, true, kModemCtsOn, true, 0}, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(DescribeLineEvent(c.facts), c.pszDetail) << c.pszWhat;
}

using LineLampsConsoleTest = ConsoleTest;

std::string LampsField(const CDialog& dlg) {
  const auto& fields = dlg.StatusFields();
  return fields.size() > 2 ? fields[2] : "<no field>";
}

// A port that reads neither its lines nor its errors (a pseudo-terminal): the outputs show as
// commanded, the inputs dark, and events by name only; the pane lines are as always.
TEST_P(LineLampsConsoleTest, APortWithoutReadableLinesShowsTheOutputsAsCommanded) {
  OpenCom3();
  auto pPort = m_devices.Port("COM3");
  pPort->SetHasModemLines(false);
  pPort->SetModemInputs(kModemCtsOn | kModemDsrOn);
  m_dlg.Click(IDC_DTR);
  EXPECT_EQ(Take(), std::vector<std::string>{Response("CLEAR DTR")});
  EXPECT_EQ(LampsField(m_dlg), "DTR- RTS+ CTS- DSR- DCD- RI-");
  pPort->AddLineErrors(kLineErrorFraming);
  pPort->SignalEvents(kEvErr | kEvCts);
  EXPECT_EQ(Take(),
            (std::vector<std::string>{Response("Line Status ERROR!"), Response("CTS Changed!")}));
  EXPECT_EQ(LampsField(m_dlg), "DTR- RTS+ CTS- DSR- DCD- RI- \u00B7 line error, CTS changed");
  m_dlg.Click(IDC_CLOSE_PORT);
  Take();
  EXPECT_EQ(LampsField(m_dlg), "DTR- RTS- CTS- DSR- DCD- RI-");
}

// Errors are taken once: a later error event whose errors were taken with an earlier one says
// only that there was an error, and a new open starts without the old port's detail.
TEST_P(LineLampsConsoleTest, ErrorKindsAreTakenWithTheirEventAndForgottenOnReopen) {
  OpenCom3();
  auto pPort = m_devices.Port("COM3");
  pPort->SetModemInputs(kModemDsrOn);
  pPort->AddLineErrors(kLineErrorParity | kLineErrorOverrun);
  pPort->SignalEvents(kEvErr);
  Take();
  EXPECT_EQ(LampsField(m_dlg), "DTR+ RTS+ CTS- DSR+ DCD- RI- \u00B7 parity error, overrun");
  pPort->SignalEvents(kEvErr);
  Take();
  EXPECT_EQ(LampsField(m_dlg), "DTR+ RTS+ CTS- DSR+ DCD- RI- \u00B7 line error");
  m_dlg.Click(IDC_OPEN_PORT);
  Take();
  EXPECT_EQ(LampsField(m_dlg), "DTR+ RTS+ CTS- DSR- DCD- RI-");
}

// A running log keeps what the pane only names: the kind of error and the new level, as a
// note after the event's pane lines.
TEST_P(LineLampsConsoleTest, ALogKeepsTheKindOfErrorAndTheNewLevel) {
  char szDir[] = "/tmp/qb-lamps-log-XXXXXX";
  ASSERT_NE(mkdtemp(szDir), nullptr);
  const std::string strPath = std::string(szDir) + "/pane.log";
  OpenCom3();
  ASSERT_TRUE(m_dlg.StartPaneLog(strPath));
  auto pPort = m_devices.Port("COM3");
  pPort->SetModemInputs(kModemCtsOn);
  pPort->AddLineErrors(kLineErrorFraming);
  pPort->SignalEvents(kEvErr | kEvCts);
  Take();
  m_dlg.StopPaneLog();
  std::ifstream file(strPath);
  std::vector<std::string> tails;
  for (std::string strLine; std::getline(file, strLine);) {
    const size_t nTab = strLine.find('\t');
    tails.push_back(nTab == std::string::npos ? strLine : strLine.substr(nTab + 1));
  }
  EXPECT_EQ(tails, (std::vector<std::string>{"1001\tLine Status ERROR!", "1001\tCTS Changed!",
                                             "status\tframing error, CTS on"}));
  std::filesystem::remove_all(szDir);
}

INSTANTIATE_TEST_SUITE_P(Families, LineLampsConsoleTest,
                         ::testing::Values(Family::kNt, Family::k9x), FamilyName);

}  // namespace
}  // namespace qb

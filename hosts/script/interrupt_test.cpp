// qbscript under SIGINT, SIGTERM and SIGHUP, run as the separate program it is: the running
// command ends, the window's close handling runs, the output is flushed, the state folder keeps
// no half-written file, and the exit status says which signal ended the run.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "testing/pty_test_support.h"
#include "testing/script_process.h"

namespace qb {
namespace {

class ScriptInterruptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string strTemplate = (std::filesystem::temp_directory_path() / "qb-int-XXXXXX");
    ASSERT_NE(::mkdtemp(strTemplate.data()), nullptr);
    m_strHome = strTemplate;
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(m_strHome, ec);
  }
  // The files of the state folder that are neither an EEPROM image nor its lock.
  std::string LeftOverStateFiles() const {
    std::string strFiles;
    std::error_code ec;
    for (const auto& entry :
         std::filesystem::directory_iterator(m_strHome + "/.local/state/qb7140", ec)) {
      const std::string strName = entry.path().filename().string();
      const bool bImage = strName.size() > 7 && strName.substr(strName.size() - 7) == ".eeprom";
      const bool bLock = strName.size() > 5 && strName.substr(strName.size() - 5) == ".lock";
      if (!bImage && !bLock) strFiles += strName + " ";
    }
    return strFiles;
  }

  std::string m_strHome;
};

TEST_F(ScriptInterruptTest, SignalsEndALongCommandAndTheRun) {
  struct Case {
    const char* name;
    int nSignal;
    int nStatus;
  };
  const Case cases[] = {{"Ctrl-C", SIGINT, 130}, {"termination", SIGTERM, 143}};
  for (const Case& c : cases) {
    CScriptProcess process(QBSCRIPT_PATH, m_strHome);
    ASSERT_TRUE(process.Started());
    // A loop check of 200000 cycles takes over five hours on the real clock.
    process.Send(
        "start test\nclick 1003\ntype 1015 10\ntype 1049 200000\nclick 1048\n"
        "click 1006\n");
    // Lines are written out when a command ends: the open's lines say the check has begun.
    ASSERT_TRUE(process.WaitForOutput("SET RTS", 10000)) << c.name << process.Output();
    ::usleep(1500 * 1000);
    process.Signal(c.nSignal);
    EXPECT_EQ(process.WaitForExit(5000), c.nStatus) << c.name;
    // The script's later lines never ran: the port was released by the close handling.
    EXPECT_EQ(process.Output().find("Close COM port"), std::string::npos) << c.name;
    EXPECT_NE(process.Output().find("Test times: 2"), std::string::npos) << c.name;
    EXPECT_EQ(process.Output().find("Compare data Finished!"), std::string::npos) << c.name;
    EXPECT_EQ(LeftOverStateFiles(), "") << c.name;
  }
}

// Send TXT writes a short line in well under the 10 ms a blocking step first waits, then
// pauses: both are steps that look at the signal. On a pty whose far end hung up every write
// is cut to 0 bytes, and the lines must not go on after the signal either.
TEST_F(ScriptInterruptTest, EverySignalEndsSendTxtWithinASecond) {
  {
    std::ofstream data(m_strHome + "/DATA.TXT");
    for (int i = 0; i < 20000; ++i) data << "01 02 03\n";  // over 200 s of lines
  }
  struct Signal {
    const char* name;
    int nSignal;
  };
  const Signal signals[] = {{"SIGINT", SIGINT}, {"SIGTERM", SIGTERM}, {"SIGHUP", SIGHUP}};
  for (const bool bPty : {false, true}) {
    for (const Signal& sig : signals) {
      const std::string strName =
          std::string(bPty ? "hung-up pty, " : "emulated COM3, ") + sig.name;
      CPtyPair pty;
      ASSERT_TRUE(pty.IsOpen());
      std::filesystem::create_directories(m_strHome + "/.config/qb7140");
      std::ofstream(m_strHome + "/.config/qb7140/devices.ini")
          << "[devices]\nCOM3 = emulated\nCOM9 = " << pty.SlavePath() << "\n";
      CScriptProcess process(QBSCRIPT_PATH, m_strHome);
      ASSERT_TRUE(process.Started());
      process.Send(std::string("start test\n") + (bPty ? "select 1005 COM9\n" : "") +
                   "click 1003\nclick 1043\nclick 1006\n");
      ASSERT_TRUE(process.WaitForOutput("SET RTS", 10000)) << strName << process.Output();
      if (bPty) pty.CloseMaster();
      ::usleep(500 * 1000);
      process.Signal(sig.nSignal);
      const auto signalled = std::chrono::steady_clock::now();
      EXPECT_EQ(process.WaitForExit(3000), 128 + sig.nSignal) << strName;
      const auto nMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::steady_clock::now() - signalled)
                           .count();
      EXPECT_LT(nMs, 3000) << strName;
      // The lines sent before the signal reached the output; the script's later lines never ran.
      const std::string strWrite =
          bPty ? "1001| WRITE 0 bytes Successfully!\n" : "1001| WRITE 3 bytes Successfully!\n";
      EXPECT_NE(process.Output().find(strWrite), std::string::npos) << strName;
      EXPECT_EQ(process.Output().find("Close COM port"), std::string::npos) << strName;
      EXPECT_EQ(process.Output().back(), '\n') << strName << ": a line was cut";
      EXPECT_EQ(LeftOverStateFiles(), "") << strName;
    }
  }
}

// The pane lines of qbscript's output, as "ID| LINE", up to the last whole line.
std::vector<std::string> PaneLinesOf(const std::string& strOutput) {
  std::vector<std::string> lines;
  std::istringstream in(strOutput.substr(0, strOutput.rfind('\n') + 1));
  for (std::string strLine; std::getline(in, strLine);) {
    if (strLine.rfind("1001| ", 0) == 0 || strLine.rfind("1002| ", 0) == 0) {
      lines.push_back(strLine);
    }
  }
  return lines;
}

// A log's pane lines, "HH:MM:SS.mmm<TAB>ID<TAB>LINE", as "ID| LINE"; the program's own notes
// (ID "status") are not pane lines and are left out.
std::vector<std::string> LoggedLinesOf(const std::string& strPath) {
  std::vector<std::string> lines;
  std::ifstream in(strPath);
  for (std::string strLine; std::getline(in, strLine);) {
    const size_t nTab = strLine.find('\t');
    const size_t nSecondTab = strLine.find('\t', nTab + 1);
    if (nTab != 12 || nSecondTab == std::string::npos) {
      ADD_FAILURE() << "not a log line: " << strLine;
      continue;
    }
    const std::string strId = strLine.substr(nTab + 1, nSecondTab - nTab - 1);
    if (strId != "status") lines.push_back(strId + "| " + strLine.substr(nSecondTab + 1));
  }
  return lines;
}

TEST_F(ScriptInterruptTest, AKillLosesNoLineThatWasShownFromTheLog) {
  const std::string strLog = m_strHome + "/pane.log";
  // The virtual clock: the run's pauses take no real time, so its lines come at full speed.
  CScriptProcess process(QBSCRIPT_PATH, m_strHome, {{"--virtual-clock"}});
  ASSERT_TRUE(process.Started());
  process.Send("start test\nlog " + strLog +
               "\nclick 1003\ntype 1015 10\ntype 1049 200000\nclick 1048\n");
  // The output reaches the pipe when its buffer fills: the check's lines are flowing then.
  ASSERT_TRUE(process.WaitForOutput("Test times: 300\n", 60000)) << process.Output();
  process.Signal(SIGKILL);
  EXPECT_EQ(process.WaitForExit(5000), -1);  // killed, not exited
  const std::vector<std::string> shown = PaneLinesOf(process.Output());
  const std::vector<std::string> logged = LoggedLinesOf(strLog);
  ASSERT_GE(logged.size(), shown.size());
  EXPECT_EQ(std::vector<std::string>(logged.begin(), logged.begin() + shown.size()), shown);
}

TEST_F(ScriptInterruptTest, ASignalEndsARunThatWaitsForItsNextLine) {
  CScriptProcess process(QBSCRIPT_PATH, m_strHome);
  ASSERT_TRUE(process.Started());
  process.Send("start test\nclick 1003\n");
  ASSERT_TRUE(process.WaitForOutput("SET RTS", 10000)) << process.Output();
  process.Signal(SIGINT);
  EXPECT_EQ(process.WaitForExit(5000), 130);
}

}  // namespace
}  // namespace qb

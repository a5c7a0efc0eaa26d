// Closing the window while a long command runs: the command ends within a second, the close
// handling runs and the port is free again. The emulated chip runs on the real clock, so a
// command that did not end would take its full time (hours for the loop check); each case runs
// in a child process that is killed when the bound passes.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "console/shell/console_dlg.h"
#include "console/shell/console_resource.h"
#include "device/device_api.h"
#include "emulator/emulated_chip.h"
#include "emulator/emulator.h"
#include "testing/recording_host.h"
#include "testing/special_files.h"

namespace qb {
namespace {

// Presses the close box at the n-th time the command lets the window answer, whether it is
// pausing (the loop check) or waiting for a blocking step (a port write).
class CCloseAtPumpHost final : public CRecordingHost {
 public:
  bool PumpWaitingMessages(CDialog& dlg) override {
    CRecordingHost::PumpWaitingMessages(dlg);
    if (++m_nPumps == m_nCloseAt) dlg.CloseBox();
    return true;
  }
  bool PumpDuringBlockingStep(CDialog& dlg) override {
    ++m_nBlockingPumps;
    if (++m_nPumps == m_nCloseAt) {
      // While a blocking step runs, everything but the close waits.
      dlg.Click(IDC_CLEAR_ALL);
      dlg.CloseBox();
    }
    return true;
  }
  void WaitForMessage(CDialog&, uint32_t nTimeoutMs) override {
    std::this_thread::sleep_for(std::chrono::milliseconds(std::min<uint32_t>(nTimeoutMs, 5)));
  }

  int m_nCloseAt = 1;
  int m_nPumps = 0;
  int m_nBlockingPumps = 0;
};

enum class LongCommand { kLoopCheck, kSendTxt, kStalledWrite };

struct Case {
  const char* name;
  LongCommand command;
  int nCloseAt;
};

// Runs the command on COM3 of an emulated chip with a state folder and home of its own, closes
// the window as the case says, then does what the desktop does with a closed window (destroys
// it). Returns what happened, one fact per line.
std::string RunAndClose(const Case& c) {
  std::string strDir = (std::filesystem::temp_directory_path() / "qb-long-XXXXXX").string();
  if (::mkdtemp(strDir.data()) == nullptr) return "no folder";
  ::setenv("XDG_STATE_HOME", strDir.c_str(), 1);
  ::setenv("HOME", strDir.c_str(), 1);
  SetDeviceMap(CDeviceMap::Defaults());
  ResetEmulatedChips();
  RegisterEmulatedBridge();
  std::shared_ptr<CEmulatedChip> pChip = FindEmulatedChip("COM3");

  CCloseAtPumpHost host;
  SetDialogHost(&host);
  CConsoleDlg dlg;
  dlg.Create();
  dlg.Click(IDC_OPEN_PORT);
  switch (c.command) {
    case LongCommand::kLoopCheck:
      // The loop-back plug answers every block: 200000 cycles of at least 100 ms each.
      dlg.SetDlgItemText(IDC_LEN, "10");
      dlg.SetDlgItemText(IDC_LOOP_TIMES, "200000");
      break;
    case LongCommand::kSendTxt: {
      // Nothing on the cable and the handshake on: CTS stays low and no byte leaves.
      pChip->SetPlug(false);
      pChip->SetInputLines(0, 0, 0, 0);
      dlg.Click(IDC_HW_FLOW);
      std::ofstream data(strDir + "/DATA.TXT");
      // The first lines fill the transmitter's buffer; a later one waits.
      for (int i = 0; i < 100; ++i) data << std::string(170 * 3, '5') << "\n";
      break;
    }
    case LongCommand::kStalledWrite:
      pChip->SetPlug(false);
      pChip->SetInputLines(0, 0, 0, 0);
      dlg.Click(IDC_HW_FLOW);
      dlg.SetDlgItemText(IDC_LEN, "20000");  // over the transmitter's buffer: 101 s of time-out
      break;
  }
  host.Take();
  host.m_nCloseAt = c.nCloseAt;
  const int nCommand = c.command == LongCommand::kLoopCheck ? IDC_LOOP_CHECK
                       : c.command == LongCommand::kSendTxt ? IDC_SEND_TXT
                                                            : IDC_WRITE_DATA;
  dlg.Click(nCommand);
  std::string strResult = dlg.IsEnded() ? "ended\n" : "still open\n";
  dlg.PumpWaitingMessages();
  for (const std::string& strLine : host.Take()) {
    // The monitor's reports of the lines that opening and unplugging moved do not count.
    if (strLine.find("Test times") != std::string::npos) continue;
    if (strLine.find("Changed!") != std::string::npos) continue;
    // Lines sent whole before the stall; a cut write would show a smaller count.
    if (strLine == "1001| WRITE 171 bytes Successfully!") continue;
    strResult += strLine + "\n";
  }
  if (c.command != LongCommand::kLoopCheck && host.m_nBlockingPumps > 0) {
    strResult += "window answered during a blocking step\n";
  }
  dlg.Destroy();
  const DeviceHandle h = OpenDeviceHandle("COM3", ShareMode::kExclusive);
  strResult += h != kInvalidHandle ? "port free" : "port still held";
  if (h != kInvalidHandle) CloseDevice(h);
  SetDialogHost(nullptr);
  std::error_code ec;
  std::filesystem::remove_all(strDir, ec);
  return strResult;
}

TEST(LongCommandTest, ClosingTheWindowEndsTheCommandAndFreesThePort) {
  const Case cases[] = {
      {"loop check, closed in its first pause", LongCommand::kLoopCheck, 1},
      {"loop check, closed in a later pause", LongCommand::kLoopCheck, 5},
      {"Send TXT, closed during a line's write", LongCommand::kSendTxt, 1},
      {"stalled Write Data", LongCommand::kStalledWrite, 1},
  };
  for (const Case& c : cases) {
    auto result = qb::testing::RunInChildWithin(5000, [&] { return RunAndClose(c); });
    ASSERT_TRUE(result.has_value()) << c.name << ": the command did not end with its window";
    std::string strExpected = "ended\n";
    if (c.command != LongCommand::kLoopCheck) {
      strExpected += "window answered during a blocking step\n";
    }
    // The interrupted command adds no line of its own: no count of a write that was cut.
    EXPECT_EQ(*result, strExpected + "port free") << c.name;
  }
}

}  // namespace
}  // namespace qb

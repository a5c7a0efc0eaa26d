// The time from closing the console's window to its port being free, while a long command
// runs on the emulated chip (real clock): a loop check of 200000 cycles, a Send TXT whose
// writes the far end does not take, and a Write Data of 20000 bytes that stalls the same way.
// Target: under 1 s each. The counter close_to_free_ms is the mean over the iterations.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "console/shell/console_dlg.h"
#include "console/shell/console_resource.h"
#include "device/device_api.h"
#include "emulator/emulated_chip.h"
#include "emulator/emulator.h"
#include "testing/recording_host.h"

namespace qb {
namespace {

using Clock = std::chrono::steady_clock;

// Presses the close box once the command has run for a while, and notes when.
class CCloseAfterDelayHost final : public CRecordingHost {
 public:
  bool PumpWaitingMessages(CDialog& dlg) override {
    CRecordingHost::PumpWaitingMessages(dlg);
    CloseWhenDue(dlg);
    return true;
  }
  bool PumpDuringBlockingStep(CDialog& dlg) override {
    CloseWhenDue(dlg);
    return true;
  }
  void WaitForMessage(CDialog&, uint32_t nTimeoutMs) override {
    std::this_thread::sleep_for(std::chrono::milliseconds(std::min<uint32_t>(nTimeoutMs, 5)));
  }

  Clock::time_point m_started;
  Clock::time_point m_closed;

 private:
  void CloseWhenDue(CDialog& dlg) {
    if (dlg.IsEnded() || Clock::now() - m_started < std::chrono::milliseconds(300)) return;
    m_closed = Clock::now();
    dlg.CloseBox();
  }
};

enum Command { kLoopCheck, kSendTxt, kStalledWrite };

void BM_CloseToPortFree(benchmark::State& state) {
  const auto command = static_cast<Command>(state.range(0));
  std::string strDir = (std::filesystem::temp_directory_path() / "qb-long-bench-XXXXXX");
  if (::mkdtemp(strDir.data()) == nullptr) {
    state.SkipWithError("no folder");
    return;
  }
  ::setenv("XDG_STATE_HOME", strDir.c_str(), 1);
  ::setenv("HOME", strDir.c_str(), 1);
  {
    std::ofstream data(strDir + "/DATA.TXT");
    for (int i = 0; i < 100; ++i) data << std::string(170 * 3, '5') << "\n";
  }
  SetDeviceMap(CDeviceMap::Defaults());
  RegisterEmulatedBridge();
  CCloseAfterDelayHost host;
  SetDialogHost(&host);
  double nTotalMs = 0;
  double nWorstMs = 0;
  for (auto _ : state) {
    ResetEmulatedChips();
    auto pChip = FindEmulatedChip("COM3");
    CConsoleDlg dlg;
    dlg.Create();
    dlg.Click(IDC_OPEN_PORT);
    if (command != kLoopCheck) {
      pChip->SetPlug(false);
      pChip->SetInputLines(0, 0, 0, 0);
      dlg.Click(IDC_HW_FLOW);
    }
    // 20000 bytes: more than the transmitter's buffer takes, so the write waits.
    dlg.SetDlgItemText(IDC_LEN, command == kLoopCheck ? "10" : "20000");
    dlg.SetDlgItemText(IDC_LOOP_TIMES, "200000");
    host.m_started = Clock::now();
    host.m_closed = Clock::time_point();
    dlg.Click(command == kLoopCheck ? IDC_LOOP_CHECK
              : command == kSendTxt ? IDC_SEND_TXT
                                    : IDC_WRITE_DATA);
    dlg.Destroy();  // what the desktop does with the closed window
    const DeviceHandle h = OpenDeviceHandle("COM3", ShareMode::kExclusive);
    const double nMs =
        std::chrono::duration<double, std::milli>(Clock::now() - host.m_closed).count();
    if (host.m_closed == Clock::time_point()) {
      state.SkipWithError("the command ended before the window was closed");
      break;
    }
    if (h == kInvalidHandle) {
      state.SkipWithError("the port was still held");
      break;
    }
    CloseDevice(h);
    nTotalMs += nMs;
    nWorstMs = std::max(nWorstMs, nMs);
    host.Take();
  }
  state.counters["close_to_free_ms"] = nTotalMs / static_cast<double>(state.iterations());
  state.counters["worst_ms"] = nWorstMs;
  SetDialogHost(nullptr);
  ResetEmulatedChips();
  std::error_code ec;
  std::filesystem::remove_all(strDir, ec);
}

BENCHMARK(BM_CloseToPortFree)
    ->ArgName("command")
    ->Arg(kLoopCheck)
    ->Arg(kSendTxt)
    ->Arg(kStalledWrite)
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace qb

BENCHMARK_MAIN();

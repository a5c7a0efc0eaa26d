// Figures for the serial data tests on the real clock and the emulated bridge (COM3 with the
// loop-back plug):
// The port is opened through the console's own "&Open", so its line-event monitor runs.
// - cpu_pct: process CPU time as a share of the elapsed time during a 100-line "Send TXT"
//   and a 10-cycle loop check; both spend nearly all their time in pauses, which must sleep.
// - cycle_ms: the loop check's time per cycle at 6,000,000 bit/s with a 512-byte block,
//   beside target_ms, the 100 ms pause plus the block's time on the wire plus 2 ms.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/cpu_time.h"
#include "console/shell/console_dlg.h"
#include "console/shell/console_resource.h"
#include "device/device_api.h"
#include "emulator/emulated_chip.h"
#include "emulator/emulator.h"
#include "testing/recording_host.h"

namespace qb {
namespace {

double WallSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The console with COM3 opened by its "&Open" button on the emulated bridge at nRate, 8N1:
// the port time-outs, the line settings and the line-event monitor are the ones a person
// gets, so the monitor's thread runs during every figure.
class COpenedBenchConsole {
 public:
  explicit COpenedBenchConsole(uint32_t nRate) {
    RegisterEmulatedBridge();
    SetDeviceMap(CDeviceMap::Defaults());
    FindEmulatedChip("COM3")->SetPlug(true);
    m_dlg.Create();
    m_dlg.SetDlgItemText(IDC_RATE, std::to_string(nRate));
    m_dlg.Click(IDC_OPEN_PORT);
    const std::vector<std::string> lines = m_host.Lines(IDC_RESPONSE_PANE);
    m_bReady =
        m_dlg.m_hComPort != kInvalidHandle &&
        std::find(lines.begin(), lines.end(), "SET port status Successfully!") != lines.end();
    CommState state;
    m_bReady = m_bReady && GetCommState(m_dlg.m_hComPort, &state) && state.BaudRate == nRate &&
               m_dlg.m_pMonitorThread != nullptr;
  }
  ~COpenedBenchConsole() {
    m_dlg.Click(IDC_CLOSE_PORT);
    m_dlg.Destroy();
  }

  // Runs one command; returns false when a line shows that it failed.
  bool Run(int nId, double* pCpu, double* pWall) {
    m_host.Take();
    const double cpu0 = ProcessCpuSeconds();
    const double wall0 = WallSeconds();
    m_dlg.Click(nId);
    *pWall = WallSeconds() - wall0;
    *pCpu = ProcessCpuSeconds() - cpu0;
    for (const auto& line : m_host.Lines(IDC_RESPONSE_PANE)) {
      if (line.find("FAILED") != std::string::npos || line.find("ERROR") != std::string::npos) {
        return false;
      }
    }
    return true;
  }

  bool m_bReady = false;
  CRecordingHost m_host;
  CConsoleDlg m_dlg;
};

// A HOME of its own holding DATA.TXT with 100 lines of 8 bytes.
class CDataHome {
 public:
  CDataHome() {
    char tmpl[] = "/tmp/qb_datatests_bench_XXXXXX";
    if (mkdtemp(tmpl) == nullptr) return;
    m_strDir = tmpl;
    const char* pOld = getenv("HOME");
    m_strOldHome = pOld != nullptr ? pOld : "";
    setenv("HOME", m_strDir.c_str(), 1);
    std::ofstream out(m_strDir + "/DATA.TXT");
    for (int i = 0; i < 100; ++i) out << "01 02 03 04 05 06 07 08\n";
  }
  ~CDataHome() {
    if (m_strDir.empty()) return;
    setenv("HOME", m_strOldHome.c_str(), 1);
    std::error_code ec;
    std::filesystem::remove_all(m_strDir, ec);
  }
  bool IsReady() const { return !m_strDir.empty(); }

 private:
  std::string m_strDir;
  std::string m_strOldHome;
};

void BM_SendTxt100Lines(benchmark::State& state) {
  CDataHome home;
  COpenedBenchConsole console(115200);
  if (!home.IsReady() || !console.m_bReady) {
    state.SkipWithError("set-up failed");
    return;
  }
  double cpu = 0;
  double wall = 0;
  for (auto _ : state) {
    double c = 0;
    double w = 0;
    if (!console.Run(IDC_SEND_TXT, &c, &w)) {
      state.SkipWithError("Send TXT failed");
      return;
    }
    state.SetIterationTime(w);
    cpu += c;
    wall += w;
  }
  state.counters["cpu_pct"] = 100.0 * cpu / wall;
  state.counters["line_ms"] = 1000.0 * wall / (100.0 * static_cast<double>(state.iterations()));
}
BENCHMARK(BM_SendTxt100Lines)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_LoopCheck(benchmark::State& state) {
  const uint32_t nRate = static_cast<uint32_t>(state.range(0));
  const int64_t nLength = state.range(1);
  const int64_t nCycles = state.range(2);
  COpenedBenchConsole console(nRate);
  if (!console.m_bReady) {
    state.SkipWithError("set-up failed");
    return;
  }
  console.m_dlg.SetDlgItemText(IDC_LEN, std::to_string(nLength));
  console.m_dlg.SetDlgItemText(IDC_LOOP_TIMES, std::to_string(nCycles));
  double cpu = 0;
  double wall = 0;
  for (auto _ : state) {
    double c = 0;
    double w = 0;
    if (!console.Run(IDC_LOOP_CHECK, &c, &w)) {
      state.SkipWithError("the loop check failed");
      return;
    }
    state.SetIterationTime(w);
    cpu += c;
    wall += w;
  }
  const double cycles = static_cast<double>(nCycles) * static_cast<double>(state.iterations());
  const double wireMs = 1000.0 * static_cast<double>(nLength) * 10.0 / nRate;  // 8N1
  state.counters["cpu_pct"] = 100.0 * cpu / wall;
  state.counters["cycle_ms"] = 1000.0 * wall / cycles;
  state.counters["target_ms"] = 100.0 + wireMs + 2.0;
}
BENCHMARK(BM_LoopCheck)
    ->Args({6000000, 512, 10})
    ->Args({6000000, 512, 1})
    ->ArgNames({"rate", "len", "cycles"})
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qb

BENCHMARK_MAIN();

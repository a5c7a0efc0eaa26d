// Figures for the serial port's open/close cycle and its line-event monitor, on the real
// clock and the emulated bridge (COM3, loop-back plug, so every open and close also makes the
// monitor report line changes):
// - soak: 10,000 "&Open"/"&Close" cycles per Windows family; threads (/proc/self/task),
//   file descriptors (/proc/self/fd) and open device handles before and after, and the time
//   per cycle.
// - stop: the stop hand-shake on its own (close the handle, set the stop event, join), timed
//   from the handle's close to the thread's end, over 2,000 monitors: median, 99th
//   percentile, maximum.
// - idle: process CPU time while a port is open and its lines are still, over 3 s.
// Then the Google Benchmark cases: one open/close cycle, and one stop hand-shake.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/cpu_time.h"
#include "console/serial/line_event_monitor.h"
#include "console/shell/console_dlg.h"
#include "console/shell/console_resource.h"
#include "device/device_api.h"
#include "emulator/emulated_chip.h"
#include "emulator/emulator.h"
#include "testing/process_stats.h"
#include "testing/recording_host.h"

namespace qb {
namespace {

using Clock = std::chrono::steady_clock;

double Microseconds(Clock::duration d) {
  return std::chrono::duration<double, std::micro>(d).count();
}

// The chips' state folder for this run, removed when the program ends.
struct CScratchState {
  CScratchState() {
    std::string strTemplate = (std::filesystem::temp_directory_path() / "qb-bench-XXXXXX");
    if (::mkdtemp(strTemplate.data()) != nullptr) strDir = strTemplate;
  }
  ~CScratchState() {
    std::error_code ec;
    if (!strDir.empty()) std::filesystem::remove_all(strDir, ec);
  }
  std::string strDir;
};

void SetUpEmulator() {
  static CScratchState s_state;
  static bool s_bDone = false;
  if (!s_bDone) {
    s_bDone = true;
    ::setenv("XDG_STATE_HOME", s_state.strDir.c_str(), 1);
    RegisterEmulatedBridge();
    SetDeviceMap(CDeviceMap::Defaults());
  }
  FindEmulatedChip("COM3")->SetPlug(true);
}

// The console dialog on a headless host for one family.
class CFamilyBenchConsole {
 public:
  explicit CFamilyBenchConsole(Family family) {
    SetUpEmulator();
    SetPlatformFamilyOverride(&family);
    m_pDlg = std::make_unique<CConsoleDlg>();
    m_pDlg->Create();
  }
  ~CFamilyBenchConsole() {
    m_pDlg->Destroy();
    m_pDlg.reset();
    SetPlatformFamilyOverride(nullptr);
  }
  void Cycle() {
    m_pDlg->Click(IDC_OPEN_PORT);
    m_pDlg->Click(IDC_CLOSE_PORT);
    m_pDlg->PumpWaitingMessages();
    if (m_pDlg->GetItemCount(IDC_RESPONSE_PANE) > 10000) m_pDlg->Click(IDC_CLEAR_ALL);
    m_host.Take();
  }
  CConsoleDlg& Dlg() { return *m_pDlg; }

 private:
  CRecordingHost m_host;
  std::unique_ptr<CConsoleDlg> m_pDlg;
};

void Soak(Family family, const char* pszFamily) {
  constexpr int kCycles = 10000;
  CFamilyBenchConsole console(family);
  console.Cycle();  // first use creates the chip and its files
  const size_t nThreads = CountThreads();
  const size_t nFds = CountOpenFileDescriptors();
  const size_t nHandles = CountOpenHandlesForLeakCheck();
  const auto start = Clock::now();
  for (int i = 0; i < kCycles; ++i) console.Cycle();
  const double dUs = Microseconds(Clock::now() - start) / kCycles;
  std::printf(
      "soak %-5s cycles=%d threads %zu -> %zu  fds %zu -> %zu  handles %zu -> %zu  "
      "cycle_us=%.1f\n",
      pszFamily, kCycles, nThreads, CountThreads(), nFds, CountOpenFileDescriptors(), nHandles,
      CountOpenHandlesForLeakCheck(), dUs);
}

// Starts a monitor on a fresh COM3 handle, lets it reach its wait, then stops it by the
// hand-shake; returns the microseconds from the handle's close to the thread's end.
double OneStop(CConsoleDlg& dlg) {
  const DeviceHandle h = OpenDeviceHandle("\\\\.\\COM3", ShareMode::kExclusive);
  SetCommMask(h, kMonitorEventMask);
  auto pStop = std::make_shared<CEvent>();
  auto pParams = std::make_unique<MonitorThreadParams>();
  pParams->hPort = h;
  pParams->pStopEvent = pStop;
  pParams->pDlg = &dlg;
  std::thread monitor(LineEventMonitor, std::move(pParams));
  SettleLineEventsForScriptedRun(1000);
  const auto start = Clock::now();
  CloseDevice(h);
  pStop->Set();
  monitor.join();
  return Microseconds(Clock::now() - start);
}

void StopLatency() {
  constexpr size_t kStops = 2000;
  CFamilyBenchConsole console(Family::kNt);
  std::vector<double> us;
  us.reserve(kStops);
  for (size_t i = 0; i < kStops; ++i) us.push_back(OneStop(console.Dlg()));
  std::sort(us.begin(), us.end());
  std::printf("stop  monitors=%zu  close_to_end_us median=%.1f p99=%.1f max=%.1f\n", kStops,
              us[kStops / 2], us[kStops * 99 / 100], us.back());
}

void IdleCpu() {
  CFamilyBenchConsole console(Family::kNt);
  FindEmulatedChip("COM3")->SetPlug(false);
  console.Dlg().Click(IDC_OPEN_PORT);
  SettleLineEventsForScriptedRun(1000);
  const double dCpu = ProcessCpuSeconds();
  const auto start = Clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(3));
  const double dWall = std::chrono::duration<double>(Clock::now() - start).count();
  const double dUsed = ProcessCpuSeconds() - dCpu;
  std::printf("idle  open port, still lines: cpu_ms=%.2f over wall_ms=%.0f (%.3f%%)\n", dUsed * 1e3,
              dWall * 1e3, 100.0 * dUsed / dWall);
  console.Dlg().Click(IDC_CLOSE_PORT);
  FindEmulatedChip("COM3")->SetPlug(true);
}

void BM_OpenCloseCycle(benchmark::State& state) {
  CFamilyBenchConsole console(state.range(0) == 0 ? Family::kNt : Family::k9x);
  for (auto _ : state) console.Cycle();
}
BENCHMARK(BM_OpenCloseCycle)->Arg(0)->Arg(1)->ArgName("win9x")->Unit(benchmark::kMicrosecond);

void BM_StopHandShake(benchmark::State& state) {
  CFamilyBenchConsole console(Family::kNt);
  for (auto _ : state) state.SetIterationTime(OneStop(console.Dlg()) * 1e-6);
}
BENCHMARK(BM_StopHandShake)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qb

int main(int argc, char** argv) {
  qb::Soak(qb::Family::kNt, "nt");
  qb::Soak(qb::Family::k9x, "9x");
  qb::StopLatency();
  qb::IdleCpu();
  std::fflush(stdout);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

// The time from a signal to the end of qbscript while Send TXT sends a long data file to the
// emulated COM3 (real clock): SIGINT, SIGTERM and SIGHUP. Target: at most 1 s each, close
// handling and output flush included. The counter signal_to_exit_ms is the mean of the runs.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "testing/script_process.h"

namespace {

using Clock = std::chrono::steady_clock;

void BM_SignalToExitDuringSendTxt(benchmark::State& state) {
  const int nSignal = static_cast<int>(state.range(0));
  std::string strHome = (std::filesystem::temp_directory_path() / "qb-signal-bench-XXXXXX");
  if (::mkdtemp(strHome.data()) == nullptr) {
    state.SkipWithError("no folder");
    return;
  }
  {
    std::ofstream data(strHome + "/DATA.TXT");
    for (int i = 0; i < 20000; ++i) data << "01 02 03\n";  // over 200 s of lines
  }
  double dTotalMs = 0;
  int nRuns = 0;
  for (auto _ : state) {
    qb::CScriptProcess process(QBSCRIPT_PATH, strHome, {{}, /*bDiscardErrors=*/true});
    // The script has no end (its input stays open): only the signal ends the run.
    process.Send("start test\nclick 1003\nclick 1043\n");
    if (!process.Started() || !process.WaitForOutput("SET RTS", 10000)) {
      state.SkipWithError("qbscript did not open COM3");
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto signalled = Clock::now();
    process.Signal(nSignal);
    process.WaitForExit(30000);
    const double dMs = std::chrono::duration<double, std::milli>(Clock::now() - signalled).count();
    if (!process.HasEnded()) {
      state.SkipWithError("qbscript still ran 30 s after the signal");
      break;
    }
    state.SetIterationTime(dMs / 1000);
    dTotalMs += dMs;
    ++nRuns;
  }
  if (nRuns > 0) state.counters["signal_to_exit_ms"] = dTotalMs / nRuns;
  state.counters["target_ms"] = 1000;
  std::error_code ec;
  std::filesystem::remove_all(strHome, ec);
}
BENCHMARK(BM_SignalToExitDuringSendTxt)
    ->ArgName("signal")
    ->Arg(SIGINT)
    ->Arg(SIGTERM)
    ->Arg(SIGHUP)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

// What the live log adds to a pane line on the UI thread, which is where it is written: a
// dialog's AppendPaneLine with no log and with one, each line a typical line event ("CTS
// Changed!") or data line; the difference is what the log costs a line (bench/report shows it).
//   BM_AppendPaneLine/log:0  BM_AppendPaneLine/log:1  BM_LogWrite (CPaneLog::Write alone)
// Lines from other threads (the monitor's line events, data read) wait in the dialog's queue
// and are taken together when the UI thread drains it, logged in one write:
//   BM_DrainQueuedLines/log:L/lines:N  N queued lines drained at once, per line
// The log goes to a file in the temporary folder (TMPDIR), as a person's log goes to a disk.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "dialog/dialog.h"
#include "dialog/pane_log.h"
#include "dialog/pane_store.h"
#include "dialog/pane_time.h"

namespace qb {
namespace {

constexpr int kPane = 1001;

DialogTemplate PaneTemplate() {
  DialogTemplate t;
  t.nId = 1;
  t.controls = {{kPane, ControlKind::kListBox, "", 0, 0, 100, 100, 0, {}}};
  return t;
}

std::string LogPath() {
  return (std::filesystem::temp_directory_path() /
          ("qb-pane-log-bench-" + std::to_string(::getpid()) + ".log"))
      .string();
}

const char* const kLines[] = {"CTS Changed!", "Data123: 0x5A", "Line Status ERROR!",
                              "WRITE 512 bytes Successfully!"};

// Arg: 0 no log, 1 a log.
void BM_AppendPaneLine(benchmark::State& state) {
  const bool bLog = state.range(0) != 0;
  const std::string strPath = LogPath();
  CDialog dlg(PaneTemplate());
  dlg.Create();
  if (bLog && !dlg.StartPaneLog(strPath)) {
    state.SkipWithError("the log file cannot be opened");
    return;
  }
  size_t n = 0;
  for (auto _ : state) {
    dlg.AppendPaneLine(kPane, kLines[n++ % 4]);
    // The pane empties now and then, as a person's Clear does, so that memory stays small.
    if ((n & 0xFFFFF) == 0) {
      state.PauseTiming();
      dlg.ResetContent(kPane);
      state.ResumeTiming();
    }
  }
  dlg.StopPaneLog();
  ::unlink(strPath.c_str());
}
BENCHMARK(BM_AppendPaneLine)->ArgName("log")->Arg(0)->Arg(1)->MinTime(1.0);

// The dialog is made on a thread of its own, so that lines appended here are queued as a
// worker's are; DrainQueuedLines then does what the UI thread does with them.
void BM_DrainQueuedLines(benchmark::State& state) {
  const bool bLog = state.range(0) != 0;
  const auto nPerDrain = static_cast<size_t>(state.range(1));
  const std::string strPath = LogPath();
  std::unique_ptr<CDialog> pDlg;
  bool bOpened = false;
  std::thread([&] {
    pDlg = std::make_unique<CDialog>(PaneTemplate());
    pDlg->Create();
    bOpened = !bLog || pDlg->StartPaneLog(strPath);
  }).join();
  if (!bOpened) {
    state.SkipWithError("the log file cannot be opened");
    return;
  }
  size_t n = 0;
  for (auto _ : state) {
    for (size_t i = 0; i < nPerDrain; ++i) pDlg->AppendPaneLine(kPane, kLines[n++ % 4]);
    pDlg->DrainQueuedLines();
    if ((n & 0xFFFFF) < nPerDrain) {
      state.PauseTiming();
      pDlg->ResetContent(kPane);
      state.ResumeTiming();
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(n));
  pDlg->StopPaneLog();
  ::unlink(strPath.c_str());
}
BENCHMARK(BM_DrainQueuedLines)
    ->ArgNames({"log", "lines"})
    ->ArgsProduct({{0, 1}, {1, 16}})
    ->MinTime(1.0);

void BM_LogWrite(benchmark::State& state) {
  const std::string strPath = LogPath();
  CPaneLog log;
  std::string strReason;
  if (!log.Open(strPath, &strReason)) {
    state.SkipWithError(strReason.c_str());
    return;
  }
  size_t n = 0;
  for (auto _ : state) {
    if (!log.Write(PaneTimeNow(), "1001", kLines[n++ % 4], &strReason)) {
      state.SkipWithError(strReason.c_str());
      break;
    }
  }
  log.Close();
  ::unlink(strPath.c_str());
}
BENCHMARK(BM_LogWrite)->MinTime(1.0);

}  // namespace
}  // namespace qb

BENCHMARK_MAIN();

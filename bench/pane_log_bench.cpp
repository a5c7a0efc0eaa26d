// What the live log adds to a pane line on the UI thread, which is where it is written: a
// dialog's AppendPaneLine with no log and with one, each line a typical line event ("CTS
// Changed!") or data line; the difference is what the log costs a line (bench/report shows it).
//   BM_AppendPaneLine/log:0  BM_AppendPaneLine/log:1  BM_LogWrite (CPaneLog::Write alone)
// The log goes to a file in the temporary folder (TMPDIR), as a person's log goes to a disk.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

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

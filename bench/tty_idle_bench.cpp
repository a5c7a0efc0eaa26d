// The CPU an idle open tty costs, in percent of one core over kSeconds, with the port opened
// through the console's "&Open" and its line-event monitor waiting:
// - on a pseudo-terminal, which has no modem lines, so the wait only sleeps;
// - on the tty named by QB_BENCH_LINES_TTY (for example a UART, /dev/ttyS0), which has modem
//   lines and counters, so the wait also looks at the counters every 25 ms. Without the
//   variable the figure is reported as skipped.
// Prints one line per figure: "tty_idle KIND cpu_pct=X".
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "bench/cpu_time.h"
#include "console/shell/console_dlg.h"
#include "console/shell/console_resource.h"
#include "device/device_api.h"
#include "device/posix/posix_serial.h"
#include "testing/pty_test_support.h"
#include "testing/recording_host.h"

namespace qb {
namespace {

constexpr int kSeconds = 5;
constexpr int kCom4 = 3;  // the item of "COM4" in the port list

// Opens COM4 (mapped to strPath) with the console's button; returns the CPU share while the
// open port idles, or a negative number when it did not open.
double IdlePercent(const std::string& strPath) {
  SetDeviceMap(CDeviceMap::FromText("[devices]\nCOM4 = " + strPath + "\n"));
  CRecordingHost host;
  CConsoleDlg dlg;
  dlg.Create();
  dlg.SelectItem(IDC_COM_PORT, kCom4);
  dlg.Click(IDC_OPEN_PORT);
  double dPercent = -1;
  if (dlg.m_hComPort != kInvalidHandle && dlg.m_pMonitorThread != nullptr) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the monitor reaches its wait
    const double dCpu = ProcessCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(kSeconds));
    const double dWall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    dPercent = 100.0 * (ProcessCpuSeconds() - dCpu) / dWall;
  }
  dlg.Click(IDC_CLOSE_PORT);
  dlg.Destroy();
  SetDeviceMap(CDeviceMap::Defaults());
  return dPercent;
}

void Report(const char* pszKind, double dPercent) {
  if (dPercent < 0) {
    std::printf("tty_idle %s skipped\n", pszKind);
  } else {
    std::printf("tty_idle %s cpu_pct=%.3f\n", pszKind, dPercent);
  }
  std::fflush(stdout);
}

}  // namespace
}  // namespace qb

int main() {
  qb::RegisterPosixSerialBackend();
  {
    qb::CPtyPair pty;
    qb::Report("pty", pty.IsOpen() ? qb::IdlePercent(pty.SlavePath()) : -1);
  }
  const char* pszLinesTty = std::getenv("QB_BENCH_LINES_TTY");
  qb::Report("lines", pszLinesTty != nullptr ? qb::IdlePercent(pszLinesTty) : -1);
  return 0;
}

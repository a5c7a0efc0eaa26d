// Memory of the console's panes, measured in this process (the console dialog without a window,
// its port an in-memory serial port), printed as "NAME key=value ..." lines:
//   pane_memory lines [N]      N "DataN: 0xHH" lines (default 5,000,000) into the "Result" pane:
//                              the store's bytes per line, the growth of the resident set, and
//                              what stays of it after "Clear All".
//   pane_memory stream [S]     S seconds (default 60) of a 6,000,000 bit/s stream (600,000
//                              bytes a second) read with "&Read Data", Len 1048576, once per
//                              second of stream: the resident set after it and at its peak.
//                              The presses run back to back; what the panes hold depends on
//                              the bytes read, not on the time it took.
// The state folder (where lines beyond the budget go) is a temporary one of its own.
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "console/shell/console_dlg.h"
#include "console/shell/console_resource.h"
#include "device/device_api.h"
#include "dialog/pane_store.h"
#include "testing/fake_backend.h"
#include "testing/fake_serial_port.h"

namespace qb {
namespace {

constexpr double kMiB = 1024.0 * 1024.0;

// A field of /proc/self/status, in bytes.
double StatusBytes(const char* pszField) {
  std::ifstream status("/proc/self/status");
  std::string strLine;
  const size_t nLength = std::strlen(pszField);
  while (std::getline(status, strLine)) {
    if (strLine.compare(0, nLength, pszField) == 0 && strLine[nLength] == ':') {
      return std::stod(strLine.substr(nLength + 1)) * 1024.0;
    }
  }
  return 0;
}

double Seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

class CBenchConsole {
 public:
  CBenchConsole() {
    SetDeviceMap(CDeviceMap::FromText("[devices]\nCOM3 = fake\n"));
    m_pBackend = std::make_unique<CFakeBackend>(
        [this](const std::string&, const std::string&, ShareMode, OpenedDevice* pDevice) {
          pDevice->pPort = m_pPort = std::make_shared<CFakeSerialPort>();
          return true;
        });
    m_dlg.Create();
    m_dlg.m_hComPort = OpenDeviceHandle("\\\\.\\COM3", ShareMode::kExclusive);
  }
  ~CBenchConsole() {
    if (m_dlg.m_hComPort != kInvalidHandle) CloseDevice(m_dlg.m_hComPort);
    m_dlg.m_hComPort = kInvalidHandle;
    m_dlg.Destroy();
  }
  CConsoleDlg& Dlg() { return m_dlg; }
  CFakeSerialPort& Port() { return *m_pPort; }
  const CPaneStore& Result() const { return m_dlg.Control(IDC_RESULT_PANE)->lines; }

 private:
  std::shared_ptr<CFakeSerialPort> m_pPort;
  std::unique_ptr<CFakeBackend> m_pBackend;
  CConsoleDlg m_dlg;
};

int RunLines(size_t nLines) {
  CBenchConsole console;
  const double rssStart = StatusBytes("VmRSS");
  size_t nTextBytes = 0;
  const double t0 = Seconds();
  char sz[32];
  for (size_t n = 0; n < nLines; ++n) {
    const int nLength =
        std::snprintf(sz, sizeof sz, "Data%zu: 0x%02X", n % 1048576 + 1, unsigned(n & 0xFF));
    nTextBytes += static_cast<size_t>(nLength);
    console.Dlg().AppendResultLine(sz);
  }
  const double appendS = Seconds() - t0;
  const double rssFull = StatusBytes("VmRSS");
  const size_t nStoreBytes = console.Result().MemoryBytes();
  const size_t nSpilled = console.Result().SpilledBytes();
  console.Dlg().Click(IDC_CLEAR_ALL);
  const double rssCleared = StatusBytes("VmRSS");
  std::printf(
      "pane_memory lines=%zu text_bytes_per_line=%.2f store_bytes_per_line=%.2f store_mb=%.1f "
      "spilled_mb=%.1f rss_start_mb=%.1f rss_growth_mb=%.1f rss_after_clear_mb=%.1f "
      "kept_after_clear_mb=%.1f append_s=%.2f\n",
      nLines, double(nTextBytes) / double(nLines), double(nStoreBytes) / double(nLines),
      double(nStoreBytes) / kMiB, double(nSpilled) / kMiB, rssStart / kMiB,
      (rssFull - rssStart) / kMiB, rssCleared / kMiB, (rssCleared - rssStart) / kMiB, appendS);
  return 0;
}

int RunStream(size_t nSeconds) {
  constexpr size_t kBytesPerSecond = 600'000;
  CBenchConsole console;
  console.Dlg().SetDlgItemText(IDC_LEN, "1048576");
  const double rssStart = StatusBytes("VmRSS");
  std::vector<uint8_t> second(kBytesPerSecond);
  const double t0 = Seconds();
  for (size_t s = 0; s < nSeconds; ++s) {
    for (size_t i = 0; i < kBytesPerSecond; ++i) second[i] = static_cast<uint8_t>(s * 7 + i);
    console.Port().Receive(second);
    console.Dlg().Click(IDC_READ_DATA);
  }
  const double runS = Seconds() - t0;
  std::printf(
      "pane_memory stream seconds=%zu lines=%zu rss_start_mb=%.1f rss_mb=%.1f rss_peak_mb=%.1f "
      "store_mb=%.1f spilled_mb=%.1f budget_mb=%.0f run_s=%.1f\n",
      nSeconds, console.Result().Count(), rssStart / kMiB, StatusBytes("VmRSS") / kMiB,
      StatusBytes("VmHWM") / kMiB, double(console.Result().MemoryBytes()) / kMiB,
      double(console.Result().SpilledBytes()) / kMiB, double(PaneMemoryBudget()) / kMiB, runS);
  return 0;
}

}  // namespace
}  // namespace qb

int main(int argc, char** argv) {
  const std::string strMode = argc > 1 ? argv[1] : "lines";
  std::string strState = (std::filesystem::temp_directory_path() / "qb-pane-bench-XXXXXX");
  if (::mkdtemp(strState.data()) == nullptr) {
    std::perror("pane_memory: mkdtemp");
    return 1;
  }
  ::setenv("XDG_STATE_HOME", strState.c_str(), 1);
  int nStatus = 2;
  if (strMode == "lines") {
    nStatus = qb::RunLines(argc > 2 ? std::stoul(argv[2]) : 5'000'000);
  } else if (strMode == "stream") {
    nStatus = qb::RunStream(argc > 2 ? std::stoul(argv[2]) : 60);
  } else {
    std::fprintf(stderr, "usage: pane_memory [lines [N] | stream [SECONDS]]\n");
  }
  std::error_code ec;
  std::filesystem::remove_all(strState, ec);
  return nStatus;
}

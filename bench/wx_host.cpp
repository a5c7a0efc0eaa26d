// Figures of the desktop host, printed one per line; run under a virtual X server:
//   xvfb-run -a -s "-screen 0 1280x1024x24" wx_host_bench [--lines N]
// - pane: N lines (1,000,000 unless given) appended to the test console's "Result" pane
//   through the dialog model, until the window has painted the pane with the last line in
//   view: elapsed seconds and resident memory added. The same for a plain wxListBox of the
//   same size, filled one line at a time like a list box, then scrolled to its last line
//   (stopped, and the count reported, after kPlainBudgetSeconds).
// - startup: a fresh process starting the toolkit, the host and the program until the
//   program's window has been painted, for the test console and the writer (median and
//   lowest of five). The child is this program again, running the same steps as the
//   programs' main().
// - loop check: CPU time as a share of the elapsed time while the console's loop check runs
//   20 cycles on COM3 in the window; its pauses wait for events rather than poll.
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <wx/evtloop.h>
#include <wx/listbox.h>
#include <wx/stopwatch.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "emulator/emulator.h"
#include "hosts/wx/dialog_window.h"
#include "hosts/wx/pane_view.h"
#include "hosts/wx/program_icons.h"
#include "hosts/wx/wx_host.h"
#include "hosts/wx/wx_program.h"
#include "console/shell/console_dlg.h"
#include "console/shell/console_resource.h"

namespace qb {
namespace {

constexpr double kPlainBudgetSeconds = 120.0;

double MonotonicSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

double ResidentMegabytes() {
  std::ifstream statm("/proc/self/statm");
  long nPages = 0, nResident = 0;
  statm >> nPages >> nResident;
  return static_cast<double>(nResident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1048576.0;
}

void RunLoopUntil(const std::function<bool()>& fnDone) {
  while (!fnDone()) wxEventLoopBase::GetActive()->DispatchTimeout(5);
}

std::string ResultLine(long n) {
  char line[64];
  std::snprintf(line, sizeof line, "%7ld: 55 AA 00 FF 12 34 56 78", n);
  return line;
}

void PrintFigure(const char* pszName, long nLines, double dSeconds, double dMegabytes) {
  std::printf("%-22s lines=%-8ld seconds=%-8.3f added_mb=%.1f\n", pszName, nLines, dSeconds,
              dMegabytes);
  std::fflush(stdout);
}

// The console's Result pane, through the model.
void MeasurePane(CDialogWindow& window, long nLines) {
  CConsoleDlg& dlg = static_cast<CConsoleDlg&>(window.Model());
  CPaneView& pane = *window.FindPane(IDC_RESULT_PANE);
  const double dMemoryBefore = ResidentMegabytes();
  const double dStart = MonotonicSeconds();
  for (long n = 0; n < nLines; ++n) dlg.AppendResultLine(ResultLine(n));
  const size_t nPaintsBefore = pane.GetPaintCount();
  const size_t nLast = static_cast<size_t>(nLines - 1);
  RunLoopUntil([&] {
    return pane.GetShownLineCount() == static_cast<size_t>(nLines) && pane.IsLineInView(nLast) &&
           pane.GetPaintCount() > nPaintsBefore;
  });
  PrintFigure("pane (virtual list)", nLines, MonotonicSeconds() - dStart,
              ResidentMegabytes() - dMemoryBefore);
}

// A plain list box of the same size and font beside the window.
void MeasurePlainListBox(CDialogWindow& window, long nLines) {
  wxWindow& pane = *window.FindPane(IDC_RESULT_PANE);
  wxDialog box(&window, wxID_ANY, "wxListBox", wxDefaultPosition, wxDefaultSize);
  box.SetFont(window.GetFont());
  auto* pList = new wxListBox(&box, wxID_ANY, wxPoint(0, 0), pane.GetSize(), 0, nullptr,
                              wxLB_SINGLE | wxLB_HSCROLL | wxLB_ALWAYS_SB);
  box.SetClientSize(pane.GetSize());
  box.Show();
  RunLoopUntil([&] { return box.IsShownOnScreen(); });
  const double dMemoryBefore = ResidentMegabytes();
  const double dStart = MonotonicSeconds();
  long n = 0;
  for (; n < nLines; ++n) {
    pList->Append(wxString::FromUTF8(ResultLine(n)));
    if ((n & 1023) == 0 && MonotonicSeconds() - dStart > kPlainBudgetSeconds) break;
  }
  pList->SetSelection(static_cast<int>(n - 1));
  pList->EnsureVisible(static_cast<int>(n - 1));
  pList->Update();
  wxStopWatch settle;
  RunLoopUntil([&] { return settle.Time() > 50 && !wxEventLoopBase::GetActive()->Pending(); });
  PrintFigure(n < nLines ? "wxListBox (stopped)" : "wxListBox (plain)", n,
              MonotonicSeconds() - dStart, ResidentMegabytes() - dMemoryBefore);
  box.Hide();
}

double ProcessCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

void MeasureLoopCheck(CConsoleDlg& dlg) {
  dlg.Click(IDC_OPEN_PORT);
  dlg.SetDlgItemText(IDC_LOOP_TIMES, "20");
  const double dCpuStart = ProcessCpuSeconds();
  const double dStart = MonotonicSeconds();
  dlg.Click(IDC_LOOP_CHECK);
  const double dElapsed = MonotonicSeconds() - dStart;
  const double dCpu = ProcessCpuSeconds() - dCpuStart;
  std::printf("loop check in window   cycles=20 seconds=%.3f cpu_pct=%.1f\n", dElapsed,
              100.0 * dCpu / dElapsed);
  std::fflush(stdout);
  dlg.Click(IDC_CLOSE_PORT);
}

int RunPaneFigures(long nLines) {
  RegisterEmulatedBridge();
  CWxHost host(ConsoleIcons());
  SetDialogHost(&host);
  {
    CConsoleDlg dlg;
    host.SetShownHandler([&](CDialogWindow& window) {
      MeasurePane(window, nLines);
      dlg.ResetContent(IDC_RESULT_PANE);
      MeasurePlainListBox(window, nLines);
      MeasureLoopCheck(dlg);
      dlg.EndDialog(kIdCancel);
      window.EndIfModelEnded();
    });
    dlg.DoModal();
  }
  SetDialogHost(nullptr);
  return 0;
}

}  // namespace

// The child of a start-up measurement for each program (wx_host_startup.cpp).
int RunConsoleStartupChild(double dParentStart);
int RunWriterStartupChild(double dParentStart);

namespace {

double StartOnce(const char* pszSelf, const char* pszProgram) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  char start[32];
  std::snprintf(start, sizeof start, "%.9f", MonotonicSeconds());
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], STDOUT_FILENO);
    close(fds[0]);
    execl(pszSelf, pszSelf, "--startup-child", pszProgram, start, static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  char buffer[64] = {};
  ssize_t nRead = read(fds[0], buffer, sizeof buffer - 1);
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return nRead > 0 ? std::atof(buffer) : -1;
}

void MeasureStartup(const char* pszSelf, const char* pszProgram) {
  std::vector<double> times;
  for (int i = 0; i < 5; ++i) times.push_back(StartOnce(pszSelf, pszProgram));
  std::sort(times.begin(), times.end());
  std::printf("startup %-14s median_ms=%-8.1f lowest_ms=%.1f\n", pszProgram, times[2] * 1000,
              times[0] * 1000);
  std::fflush(stdout);
}

}  // namespace
}  // namespace qb

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--startup-child") == 0) {
    const double dParentStart = std::atof(argv[3]);
    const bool bWriter = std::strcmp(argv[2], "Kilnmark") == 0;
    int nFakeArgc = 1;
    return qb::RunWxProgram(nFakeArgc, argv, [&] {
      return bWriter ? qb::RunWriterStartupChild(dParentStart)
                     : qb::RunConsoleStartupChild(dParentStart);
    });
  }
  long nLines = 1000000;
  if (argc == 3 && std::strcmp(argv[1], "--lines") == 0) nLines = std::atol(argv[2]);
  // The writer reads its defaults from the working directory and the chips keep their EEPROM
  // in the state directory: both go to a scratch folder.
  const std::filesystem::path scratch =
      std::filesystem::temp_directory_path() / ("qb-wx-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(scratch);
  setenv("XDG_STATE_HOME", scratch.c_str(), 1);
  std::filesystem::current_path(scratch);
  qb::MeasureStartup(argv[0], "test");
  qb::MeasureStartup(argv[0], "Kilnmark");
  int nFakeArgc = 1;
  const int nResult = qb::RunWxProgram(nFakeArgc, argv, [&] { return qb::RunPaneFigures(nLines); });
  std::error_code ec;
  std::filesystem::remove_all(scratch, ec);
  return nResult;
}

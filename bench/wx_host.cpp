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
// - stream: with COM3 open (its line-event monitor running) and the window settled before each
//   stream (kSettleSeconds of its own event loop), a worker thread appends lines to
//   the Result pane at 1,000 and at 10,000 a second for kStreamSeconds, then the chip's CTS
//   input toggles 1,000 times a second so that the monitor reports line events: the UI
//   thread's, the whole program's and the X server's CPU time as shares of the elapsed time
//   (once more with a live log file running; the toggling thread stands for the device and its time
//   is shown apart, as is the idle worker's), the pane's paints a second, and for the worker's
//   lines the time from each append to the first paint that shows it in view (99th percentile and
//   maximum) and whether every line arrived in order.
// - key: a key pressed in an edit of the test console (an X key event sent through XTest, as
//   a keyboard's reaches the toolkit) until the dialog model holds the new text: median and
//   largest of kKeyPresses presses, in milliseconds.
// Choose figures with --figures startup,pane,loop,stream,key (all unless given).
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <dlfcn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/listbox.h>
#include <wx/stopwatch.h>
#include <wx/uiaction.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/cpu_time.h"
#include "console/shell/console_dlg.h"
#include "console/shell/console_resource.h"
#include "emulator/emulated_chip.h"
#include "emulator/emulator.h"
#include "hosts/wx/dialog_window.h"
#include "hosts/wx/pane_view.h"
#include "hosts/wx/program_icons.h"
#include "hosts/wx/wx_host.h"
#include "hosts/wx/wx_program.h"

namespace qb {
namespace {

constexpr double kPlainBudgetSeconds = 120.0;
constexpr double kStreamSeconds = 3.0;
// Before each stream the window's event loop runs this long on its own, so that a stream starts
// from a settled window rather than from the tail of the work before it (a port just opened, the
// previous stream's last frames and scrollbar updates).
constexpr double kSettleSeconds = 1.5;
constexpr int kKeyPresses = 50;
constexpr double kKeyGiveUpSeconds = 2.0;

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

// Notes, at every paint of a pane, which lines it shows with the newest in view.
class CPaintProbe {
 public:
  CPaintProbe(CPaneView& pane, size_t nLines) : m_pane(pane), m_shownAt(nLines, -1.0) {
    m_pane.Bind(wxEVT_PAINT, &CPaintProbe::OnPaint, this);
  }
  ~CPaintProbe() { m_pane.Unbind(wxEVT_PAINT, &CPaintProbe::OnPaint, this); }
  size_t GetPaints() const { return m_nPaints; }
  const std::vector<double>& ShownAt() const { return m_shownAt; }

 private:
  void OnPaint(wxPaintEvent& event) {
    ++m_nPaints;
    const size_t nRows = std::min(m_pane.GetShownLineCount(), m_shownAt.size());
    if (nRows > m_nShown && m_pane.IsLineInView(nRows - 1)) {
      const double dNow = MonotonicSeconds();
      for (size_t i = m_nShown; i < nRows; ++i) m_shownAt[i] = dNow;
      m_nShown = nRows;
    }
    event.Skip();
  }

  CPaneView& m_pane;
  std::vector<double> m_shownAt;
  size_t m_nShown = 0;
  size_t m_nPaints = 0;
};

// The X server this process draws on: the process whose command line names the display of
// $DISPLAY (Xvfb under xvfb-run); 0 when none is found, so its share is not shown.
pid_t FindXServer() {
  const char* pszDisplay = std::getenv("DISPLAY");
  if (pszDisplay == nullptr) return 0;
  std::string strDisplay = pszDisplay;
  if (const size_t nDot = strDisplay.find('.', strDisplay.find(':')); nDot != std::string::npos) {
    strDisplay.resize(nDot);
  }
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    const std::string strPid = entry.path().filename().string();
    if (strPid.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream cmdline(entry.path() / "cmdline");
    std::string strProgram, strArgument;
    if (!std::getline(cmdline, strProgram, '\0')) continue;
    const std::string strBase = std::filesystem::path(strProgram).filename().string();
    if (strBase != "Xvfb" && strBase != "Xorg" && strBase != "X") continue;
    while (std::getline(cmdline, strArgument, '\0')) {
      if (strArgument == strDisplay) return static_cast<pid_t>(std::stol(strPid));
    }
  }
  return 0;
}

// CPU shares of a core over one stream: the UI thread, every thread of the program, and the X
// server (negative when it was not found). When the stream's worker stands for the far end
// (a device the program talks to), its own time is the device's, shown apart.
struct StreamCpu {
  double dUiPct;
  double dProcessPct;
  double dXServerPct;
  double dDevicePct = -1;
};

std::string FormatStreamCpu(const StreamCpu& cpu) {
  char line[128];
  if (cpu.dXServerPct < 0) {
    std::snprintf(line, sizeof line, "ui_cpu_pct=%-6.1f process_cpu_pct=%-6.1f x_cpu_pct=-",
                  cpu.dUiPct, cpu.dProcessPct);
  } else {
    std::snprintf(line, sizeof line, "ui_cpu_pct=%-6.1f process_cpu_pct=%-6.1f x_cpu_pct=%-6.1f",
                  cpu.dUiPct, cpu.dProcessPct, cpu.dXServerPct);
  }
  std::string strLine = line;
  if (cpu.dDevicePct >= 0) {
    std::snprintf(line, sizeof line, " device_cpu_pct=%-6.1f", cpu.dDevicePct);
    strLine += line;
  }
  return strLine;
}

// Who the stream's worker stands for: the program's own reader thread, whose time counts as the
// program's, or the device at the far end (the emulated chip's inputs changing), whose time
// does not.
enum class WorkerRole { kProgram, kDevice };

// Runs fnTick once a millisecond on a worker for kStreamSeconds while the UI thread runs its
// event loop; returns the CPU shares and the elapsed seconds.
StreamCpu RunStream(const std::function<void(long nTick)>& fnTick, double* pElapsed,
                    WorkerRole role = WorkerRole::kProgram) {
  const long nTicks = static_cast<long>(kStreamSeconds * 1000);
  std::atomic<bool> bDone{false};
  double dWorkerCpu = 0;  // written by the worker before bDone
  static const pid_t nXServer = FindXServer();
  const double dXStart = nXServer > 0 ? OtherProcessCpuSeconds(nXServer) : -1;
  const double dProcessStart = ProcessCpuSeconds();
  const double dCpuStart = ThreadCpuSeconds();
  const double dStart = MonotonicSeconds();
  std::thread worker([&] {
    const double dWorkerStart = ThreadCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    for (long nTick = 0; nTick < nTicks; ++nTick) {
      std::this_thread::sleep_until(start + std::chrono::milliseconds(nTick));
      fnTick(nTick);
    }
    dWorkerCpu = ThreadCpuSeconds() - dWorkerStart;
    bDone.store(true);
    wxTheApp->CallAfter([] {});
  });
  // The worker's last tick wakes the loop, so the UI thread sleeps between events.
  while (!bDone.load()) wxEventLoopBase::GetActive()->DispatchTimeout(100);
  worker.join();
  *pElapsed = MonotonicSeconds() - dStart;
  const double dXEnd = dXStart >= 0 ? OtherProcessCpuSeconds(nXServer) : -1;
  StreamCpu cpu{};
  cpu.dUiPct = 100.0 * (ThreadCpuSeconds() - dCpuStart) / *pElapsed;
  cpu.dProcessPct = 100.0 * (ProcessCpuSeconds() - dProcessStart) / *pElapsed;
  cpu.dXServerPct = dXEnd >= 0 ? 100.0 * (dXEnd - dXStart) / *pElapsed : -1;
  if (role == WorkerRole::kDevice) {
    cpu.dDevicePct = 100.0 * dWorkerCpu / *pElapsed;
    cpu.dProcessPct -= cpu.dDevicePct;
  }
  return cpu;
}

void MeasureWorkerStream(CDialogWindow& window, int nPerSecond) {
  CConsoleDlg& dlg = static_cast<CConsoleDlg&>(window.Model());
  CPaneView& pane = *window.FindPane(IDC_RESULT_PANE);
  dlg.ResetContent(IDC_RESULT_PANE);
  const int nPerTick = nPerSecond / 1000;
  const size_t nLines = static_cast<size_t>(kStreamSeconds * 1000) * nPerTick;
  std::vector<double> appendedAt(nLines);
  CPaintProbe probe(pane, nLines);
  double dElapsed = 0;
  const StreamCpu cpu = RunStream(
      [&](long nTick) {
        for (int i = 0; i < nPerTick; ++i) {
          const size_t n = static_cast<size_t>(nTick) * nPerTick + i;
          appendedAt[n] = MonotonicSeconds();
          dlg.AppendResultLine(ResultLine(static_cast<long>(n)));
        }
      },
      &dElapsed);
  const double dSettleStart = MonotonicSeconds();
  RunLoopUntil(
      [&] { return probe.ShownAt().back() >= 0 || MonotonicSeconds() - dSettleStart > 5.0; });
  std::vector<double> latencies;
  for (size_t i = 0; i < nLines; ++i) {
    const double dShown = probe.ShownAt()[i];
    latencies.push_back(dShown >= 0 ? (dShown - appendedAt[i]) * 1000 : 1e9);
  }
  std::sort(latencies.begin(), latencies.end());
  bool bInOrder = static_cast<size_t>(dlg.GetItemCount(IDC_RESULT_PANE)) == nLines;
  for (size_t i = 0; bInOrder && i < nLines; i += 97) {
    bInOrder =
        dlg.GetItemText(IDC_RESULT_PANE, static_cast<int>(i)) == ResultLine(static_cast<long>(i));
  }
  std::printf(
      "stream worker lines_per_s=%-6d %s paints_per_s=%-6.1f "
      "p99_ms=%-6.1f max_ms=%-6.1f in_order=%s\n",
      nPerSecond, FormatStreamCpu(cpu).c_str(), static_cast<double>(probe.GetPaints()) / dElapsed,
      latencies[latencies.size() * 99 / 100], latencies.back(), bInOrder ? "yes" : "no");
  std::fflush(stdout);
}

// The chip's CTS input toggles once a millisecond; the monitor reports each change, the lamps
// follow, and with bLog every pane line and each change's level also go to a live log file.
void MeasureLineEventStream(CDialogWindow& window, bool bLog) {
  CConsoleDlg& dlg = static_cast<CConsoleDlg&>(window.Model());
  char szLogDir[] = "/tmp/qb-bench-log-XXXXXX";
  if (bLog &&
      (mkdtemp(szLogDir) == nullptr || !dlg.StartPaneLog(std::string(szLogDir) + "/events.log"))) {
    std::printf("stream line events with log: the log could not be started\n");
    return;
  }
  std::shared_ptr<CEmulatedChip> pChip = FindEmulatedChip("COM3");
  pChip->SetPlug(false);
  const int nBefore = dlg.GetItemCount(IDC_RESPONSE_PANE);
  double dElapsed = 0;
  const StreamCpu cpu =
      RunStream([&](long nTick) { pChip->SetInputLines(nTick % 2 == 0 ? 1 : 0, -1, -1, -1); },
                &dElapsed, WorkerRole::kDevice);
  RunLoopUntil([&] { return !wxEventLoopBase::GetActive()->Pending(); });
  const int nEvents = dlg.GetItemCount(IDC_RESPONSE_PANE) - nBefore;
  std::printf("stream line events%s events_per_s=%-6.0f %s\n", bLog ? " with log" : "",
              static_cast<double>(nEvents) / dElapsed, FormatStreamCpu(cpu).c_str());
  std::fflush(stdout);
  pChip->SetPlug(true);
  if (bLog) {
    dlg.StopPaneLog();
    std::filesystem::remove_all(szLogDir);
  }
}

void Settle() {
  const double dStart = MonotonicSeconds();
  // The loop blocks between events, as a window's loop does when nothing happens.
  while (MonotonicSeconds() - dStart <= kSettleSeconds) {
    wxEventLoopBase::GetActive()->DispatchTimeout(100);
  }
}

void MeasureStreams(CDialogWindow& window) {
  CConsoleDlg& dlg = static_cast<CConsoleDlg&>(window.Model());
  dlg.Click(IDC_OPEN_PORT);
  Settle();
  double dElapsed = 0;
  {
    CPaintProbe idleProbe(*window.FindPane(IDC_RESULT_PANE), 1);
    const StreamCpu idle = RunStream([](long) {}, &dElapsed, WorkerRole::kDevice);
    std::printf("stream none %s paints_per_s=%.1f\n", FormatStreamCpu(idle).c_str(),
                static_cast<double>(idleProbe.GetPaints()) / dElapsed);
  }
  for (const int nPerSecond : {1000, 10000}) {
    Settle();
    MeasureWorkerStream(window, nPerSecond);
  }
  for (const bool bLog : {false, true}) {
    Settle();
    MeasureLineEventStream(window, bLog);
  }
  dlg.Click(IDC_CLOSE_PORT);
}

// Sends key presses into the X server the way a keyboard does, on an X connection of its own:
// the toolkit's simulator sleeps 20 ms on the calling thread after every key event it sends,
// which here is the UI thread whose answer is being timed. XTest is the simulator's own path
// into the server; the library is already loaded by the toolkit.
class CXKeyboard {
 public:
  CXKeyboard() : m_pDisplay(XOpenDisplay(nullptr)) {
    m_pfnFakeKey = reinterpret_cast<FakeKeyFn>(dlsym(RTLD_DEFAULT, "XTestFakeKeyEvent"));
  }
  ~CXKeyboard() {
    if (m_pDisplay != nullptr) XCloseDisplay(m_pDisplay);
  }
  bool IsReady() const { return m_pDisplay != nullptr && m_pfnFakeKey != nullptr; }
  // Presses and releases the key; returns at once.
  void Type(KeySym nKeySym) {
    const unsigned int nKeyCode = XKeysymToKeycode(m_pDisplay, nKeySym);
    m_pfnFakeKey(m_pDisplay, nKeyCode, True, CurrentTime);
    m_pfnFakeKey(m_pDisplay, nKeyCode, False, CurrentTime);
    XFlush(m_pDisplay);
  }

 private:
  using FakeKeyFn = int (*)(Display*, unsigned int, int, unsigned long);
  Display* m_pDisplay;
  FakeKeyFn m_pfnFakeKey = nullptr;
};

// Each key goes to the "Data" edit, emptied before it through the model. The clock runs from
// handing the key to the X server until the model holds the new text; meanwhile the UI thread
// runs its event loop as it does for a person typing.
void MeasureKeyPress(CDialogWindow& window) {
  CDialog& dlg = window.Model();
  wxWindow& edit = *window.FindControlWindow(IDC_BULK_DATA);
  CXKeyboard keyboard;
  if (!keyboard.IsReady()) {
    std::printf("key press to model     not measured: no XTest on the display\n");
    return;
  }
  // Without a window manager the keyboard goes where the pointer is: a click puts both there.
  wxUIActionSimulator sim;
  sim.MouseMove(edit.GetScreenPosition() + wxPoint(edit.GetSize().x / 2, edit.GetSize().y / 2));
  sim.MouseClick();
  const double dFocusStart = MonotonicSeconds();
  RunLoopUntil(
      [&] { return wxWindow::FindFocus() == &edit || MonotonicSeconds() - dFocusStart > 2.0; });
  std::vector<double> times;
  int nLost = 0;
  for (int i = 0; i < kKeyPresses; ++i) {
    dlg.SetDlgItemText(IDC_BULK_DATA, "");
    const double dSettle = MonotonicSeconds();
    RunLoopUntil([&] { return MonotonicSeconds() - dSettle > 0.02; });
    const std::string strKey(1, static_cast<char>('0' + i % 10));
    const double dStart = MonotonicSeconds();
    keyboard.Type(XK_0 + i % 10);
    bool bHeld = false;
    while (!(bHeld = dlg.GetDlgItemText(IDC_BULK_DATA) == strKey) &&
           MonotonicSeconds() - dStart < kKeyGiveUpSeconds) {
      wxEventLoopBase::GetActive()->DispatchTimeout(1);
    }
    times.push_back((MonotonicSeconds() - dStart) * 1000);
    if (!bHeld) ++nLost;
  }
  std::sort(times.begin(), times.end());
  std::printf("key press to model     presses=%d median_ms=%.2f max_ms=%.2f lost=%d\n", kKeyPresses,
              times[times.size() / 2], times.back(), nLost);
  std::fflush(stdout);
  dlg.SetDlgItemText(IDC_BULK_DATA, "");
}

struct Figures {
  bool bStartup = true;
  bool bPane = true;
  bool bLoop = true;
  bool bStream = true;
  bool bKey = true;
};

int RunWindowFigures(const Figures& figures, long nLines) {
  RegisterEmulatedBridge();
  CWxHost host(ConsoleIcons());
  SetDialogHost(&host);
  {
    CConsoleDlg dlg;
    host.SetShownHandler([&](CDialogWindow& window) {
      if (figures.bPane) {
        MeasurePane(window, nLines);
        dlg.ResetContent(IDC_RESULT_PANE);
        MeasurePlainListBox(window, nLines);
      }
      if (figures.bLoop) MeasureLoopCheck(dlg);
      if (figures.bStream) MeasureStreams(window);
      if (figures.bKey) MeasureKeyPress(window);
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
  qb::Figures figures;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--lines") == 0) nLines = std::max(1L, std::atol(argv[i + 1]));
    if (std::strcmp(argv[i], "--figures") == 0) {
      const std::string strList = std::string(",") + argv[i + 1] + ",";
      auto has = [&](const char* psz) {
        return strList.find(std::string(",") + psz + ",") != std::string::npos;
      };
      figures = {has("startup"), has("pane"), has("loop"), has("stream"), has("key")};
    }
  }
  // The writer reads its defaults from the working directory and the chips keep their EEPROM
  // in the state directory: both go to a scratch folder.
  const std::filesystem::path scratch =
      std::filesystem::temp_directory_path() / ("qb-wx-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(scratch);
  setenv("XDG_STATE_HOME", scratch.c_str(), 1);
  std::filesystem::current_path(scratch);
  if (figures.bStartup) {
    qb::MeasureStartup(argv[0], "test");
    qb::MeasureStartup(argv[0], "Kilnmark");
  }
  int nResult = 0;
  if (figures.bPane || figures.bLoop || figures.bStream || figures.bKey) {
    int nFakeArgc = 1;
    nResult =
        qb::RunWxProgram(nFakeArgc, argv, [&] { return qb::RunWindowFigures(figures, nLines); });
  }
  std::error_code ec;
  std::filesystem::remove_all(scratch, ec);
  return nResult;
}

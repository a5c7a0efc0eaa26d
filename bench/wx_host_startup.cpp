// The child process of the desktop host's start-up figures: the programs' own steps, then the
// time since the parent started it, printed once the program's window has been painted.
#include <time.h>

#include <cstdio>

#include "console/shell/console_dlg.h"
#include "emulator/emulator.h"
#include "hosts/wx/dialog_window.h"
#include "hosts/wx/program_icons.h"
#include "hosts/wx/wx_host.h"
#include "writer/dialog/writer_dlg.h"

namespace qb {
namespace {

double MonotonicSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

template <class TApp>
int RunStartupChild(wxIconBundle (*pfnIcons)(), double dParentStart) {
  RegisterEmulatedBridge();
  CWxHost host(pfnIcons());
  host.SetShownHandler([&](CDialogWindow& window) {
    std::printf("%.6f\n", MonotonicSeconds() - dParentStart);
    std::fflush(stdout);
    window.Model().EndDialog(kIdCancel);
    window.EndIfModelEnded();
  });
  SetDialogHost(&host);
  {
    TApp app;
    app.InitInstance();
  }
  SetDialogHost(nullptr);
  return 0;
}

}  // namespace

int RunConsoleStartupChild(double dParentStart) {
  return RunStartupChild<CConsoleApp>(&ConsoleIcons, dParentStart);
}

int RunWriterStartupChild(double dParentStart) {
  return RunStartupChild<CWriterApp>(&WriterIcons, dParentStart);
}

}  // namespace qb

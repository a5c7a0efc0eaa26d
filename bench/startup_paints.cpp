// How often a program's whole window is drawn in its first second on the screen (see
// hosts/wx/window_draw_probe.h). Run under a virtual X server:
//   xvfb-run -a -s "-screen 0 1280x1024x24" startup_paints [test|Kilnmark] [--draws]
// Prints "startup_paints program=NAME full=N partial=M"; --draws also lists each draw on
// stderr: its time after the first and its clip, which shows where an animation runs.
#include <wx/timer.h>

#include <cstdio>
#include <cstring>

#include "console/shell/console_dlg.h"
#include "emulator/emulator.h"
#include "hosts/wx/dialog_window.h"
#include "hosts/wx/program_icons.h"
#include "hosts/wx/window_draw_probe.h"
#include "hosts/wx/wx_host.h"
#include "hosts/wx/wx_program.h"
#include "writer/dialog/writer_dlg.h"

namespace qb {
namespace {

constexpr int kWatchMs = 1000;

template <class TApp>
int CountPaints(const char* pszName, wxIconBundle (*pfnIcons)(), bool bListDraws) {
  CWindowDrawProbe probe(kWatchMs);
  if (!probe.IsWatching()) {
    std::fprintf(stderr, "startup_paints: the toolkit's draw signal cannot be watched\n");
    return 1;
  }
  probe.SetListDraws(bListDraws);
  RegisterEmulatedBridge();
  CWxHost host(pfnIcons());
  wxTimer timer;
  host.SetShownHandler([&](CDialogWindow& window) {
    timer.Bind(wxEVT_TIMER, [&window](wxTimerEvent&) {
      window.Model().EndDialog(kIdCancel);
      window.EndIfModelEnded();
    });
    timer.StartOnce(kWatchMs + 100);
  });
  SetDialogHost(&host);
  {
    TApp app;
    app.InitInstance();
  }
  SetDialogHost(nullptr);
  std::printf("startup_paints program=%s full=%d partial=%d\n", pszName, probe.GetFullDraws(),
              probe.GetPartialDraws());
  return 0;
}

}  // namespace
}  // namespace qb

int main(int argc, char** argv) {
  bool bWriter = false;
  bool bListDraws = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "Kilnmark") == 0) bWriter = true;
    if (std::strcmp(argv[i], "--draws") == 0) bListDraws = true;
  }
  int nFakeArgc = 1;
  return qb::RunWxProgram(nFakeArgc, argv, [&] {
    return bWriter ? qb::CountPaints<qb::CWriterApp>("Kilnmark", &qb::WriterIcons, bListDraws)
                   : qb::CountPaints<qb::CConsoleApp>("test", &qb::ConsoleIcons, bListDraws);
  });
}

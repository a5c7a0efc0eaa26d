#include "hosts/wx/wx_program.h"

#include <fontconfig/fontconfig.h>
#include <wx/app.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <utility>

#include "hosts/wx/toolkit_symbol.h"
#include "hosts/wx/widget_metrics.h"

namespace qb {
namespace {

class CHostApp final : public wxApp {
 public:
  CHostApp(std::function<int()> fnRun, std::jthread fontsRead)
      : m_fnRun(std::move(fnRun)), m_fontsRead(std::move(fontsRead)) {}
  // The toolkit's own options are all it reads: each program parses its command line itself.
  bool OnInit() override {
    ApplyCompactWidgetMetrics();
    return true;
  }
  int OnRun() override {
    if (m_fontsRead.joinable()) m_fontsRead.join();
    return m_fnRun();
  }

 private:
  std::function<int()> m_fnRun;
  std::jthread m_fontsRead;  // joined before the program's windows, or when the app goes
};

constexpr int kStatusNoDisplay = 1;

// Opens the display the way the toolkit will, through its drawing layer, which leaves the
// locale alone. Without a display the toolkit itself would report the failure in a message
// box it cannot show, and end on a trap.
bool OpenDisplay(int argc, char** argv) {
  using InitCheck = int (*)(int*, char***);
  auto pInitCheck = LookupToolkitSymbol<InitCheck>("gdk_init_check");
  if (!pInitCheck) return true;
  return pInitCheck(&argc, &argv) != 0;
}

}  // namespace

int RunWxProgram(int argc, char** argv, std::function<int()> fnRun) {
  // The windows draw nothing with GL; without this the toolkit loads the whole GL stack when
  // it opens the display, only to choose visuals, and the window appears later. A setting of
  // the person's own is kept.
  setenv("GDK_GL", "disable", 0);
  // The first text a window measures has fontconfig read its configuration and the font caches,
  // on the UI thread, before the window can paint. Read here on a thread of their own, they are
  // ready by then: the display opens and the theme loads meanwhile.
  std::jthread fontsRead([] { FcInit(); });
  if (!OpenDisplay(argc, argv)) {
    const char* pszProgram = argc > 0 ? std::strrchr(argv[0], '/') : nullptr;
    pszProgram = pszProgram ? pszProgram + 1 : argc > 0 ? argv[0] : "";
    const char* pszDisplay = std::getenv("DISPLAY");
    std::fprintf(stderr, "%s: cannot open display: %s\n", pszProgram,
                 pszDisplay ? pszDisplay : "DISPLAY is not set");
    return kStatusNoDisplay;
  }
  wxApp::SetInstance(new CHostApp(std::move(fnRun), std::move(fontsRead)));
  return wxEntry(argc, argv);
}

}  // namespace qb

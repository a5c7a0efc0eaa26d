// How often a program's whole window is drawn in its first second on the screen: every draw
// of a top-level window goes through the toolkit's "draw" signal, and a draw whose clip covers
// the whole window is a full-window paint (a window that is drawn once and then only where
// something changed gives 1). Run under a virtual X server:
//   xvfb-run -a -s "-screen 0 1280x1024x24" startup_paints [test|Kilnmark]
// Prints "startup_paints program=NAME full=N partial=M".
#include <cairo.h>
#include <dlfcn.h>
#include <glib-object.h>
#include <wx/timer.h>

#include <chrono>
#include <cstdio>
#include <cstring>

#include "console/shell/console_dlg.h"
#include "emulator/emulator.h"
#include "hosts/wx/dialog_window.h"
#include "hosts/wx/program_icons.h"
#include "hosts/wx/toolkit_symbol.h"
#include "hosts/wx/wx_host.h"
#include "hosts/wx/wx_program.h"
#include "writer/dialog/writer_dlg.h"

namespace qb {
namespace {

constexpr int kWatchMs = 1000;

using WidgetTypeFn = GType (*)();
using IsToplevelFn = gboolean (*)(gpointer);
using AllocatedSizeFn = int (*)(gpointer);

struct DrawCounter {
  IsToplevelFn pfnIsToplevel = LookupToolkitSymbol<IsToplevelFn>("gtk_widget_is_toplevel");
  AllocatedSizeFn pfnWidth = LookupToolkitSymbol<AllocatedSizeFn>("gtk_widget_get_allocated_width");
  AllocatedSizeFn pfnHeight =
      LookupToolkitSymbol<AllocatedSizeFn>("gtk_widget_get_allocated_height");
  bool bWatching = true;
  bool bDrawn = false;
  std::chrono::steady_clock::time_point firstDraw;
  int nFull = 0;
  int nPartial = 0;
};

gboolean OnDraw(gpointer pWidget, cairo_t* pCairo, gpointer pData) {
  auto& counter = *static_cast<DrawCounter*>(pData);
  if (!counter.bWatching) return FALSE;
  const auto now = std::chrono::steady_clock::now();
  if (!counter.bDrawn) {
    counter.bDrawn = true;
    counter.firstDraw = now;
  }
  if (now - counter.firstDraw > std::chrono::milliseconds(kWatchMs)) return FALSE;
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  cairo_clip_extents(pCairo, &x1, &y1, &x2, &y2);
  const bool bFull =
      x1 <= 0 && y1 <= 0 && x2 >= counter.pfnWidth(pWidget) && y2 >= counter.pfnHeight(pWidget);
  ++(bFull ? counter.nFull : counter.nPartial);
  return FALSE;
}

// The toolkit emits "draw" on a window only when somebody listens there, so each top-level
// window gets a listener as it is realized.
gboolean OnRealize(GSignalInvocationHint*, guint nValues, const GValue* pValues, gpointer pData) {
  auto& counter = *static_cast<DrawCounter*>(pData);
  gpointer pWidget = nValues > 0 ? g_value_get_object(&pValues[0]) : nullptr;
  if (pWidget != nullptr && counter.pfnIsToplevel(pWidget)) {
    g_signal_connect(pWidget, "draw", G_CALLBACK(OnDraw), &counter);
  }
  return TRUE;
}

template <class TApp>
int CountPaints(const char* pszName, wxIconBundle (*pfnIcons)()) {
  DrawCounter counter;
  auto pfnWidgetType = LookupToolkitSymbol<WidgetTypeFn>("gtk_widget_get_type");
  if (pfnWidgetType == nullptr || counter.pfnIsToplevel == nullptr) {
    std::fprintf(stderr, "startup_paints: the toolkit's draw signal cannot be watched\n");
    return 1;
  }
  const guint nRealize = g_signal_lookup("realize", pfnWidgetType());
  const gulong nHook = g_signal_add_emission_hook(nRealize, 0, OnRealize, &counter, nullptr);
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
  counter.bWatching = false;
  g_signal_remove_emission_hook(nRealize, nHook);
  std::printf("startup_paints program=%s full=%d partial=%d\n", pszName, counter.nFull,
              counter.nPartial);
  return 0;
}

}  // namespace
}  // namespace qb

int main(int argc, char** argv) {
  const bool bWriter = argc > 1 && std::strcmp(argv[1], "Kilnmark") == 0;
  int nFakeArgc = 1;
  return qb::RunWxProgram(nFakeArgc, argv, [&] {
    return bWriter ? qb::CountPaints<qb::CWriterApp>("Kilnmark", &qb::WriterIcons)
                   : qb::CountPaints<qb::CConsoleApp>("test", &qb::ConsoleIcons);
  });
}

// The programs' windows as they come up: painted whole once, then left alone until something
// changes (no second layout, no animation of their own).
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "console/shell/console_dlg.h"
#include "hosts/wx/gui_test_support.h"
#include "hosts/wx/program_icons.h"
#include "hosts/wx/window_draw_probe.h"
#include "writer/dialog/writer_dlg.h"

namespace qb {
namespace {

constexpr int kWatchMs = 1000;

struct StartupCase {
  const char* pszProgram;
  wxIconBundle (*pfnIcons)();
  std::function<std::unique_ptr<CDialog>()> fnMakeDialog;
};

TEST(StartupPaintTest, WindowIsPaintedWholeOnceInItsFirstSecond) {
  const StartupCase kCases[] = {
      {"test", &ConsoleIcons, [] { return std::make_unique<CConsoleDlg>(); }},
      {"Kilnmark", &WriterIcons, [] { return std::make_unique<CWriterDlg>(); }},
  };
  for (const StartupCase& c : kCases) {
    SCOPED_TRACE(c.pszProgram);
    CWxHost host(c.pfnIcons());
    SetDialogHost(&host);
    std::unique_ptr<CDialog> pDlg = c.fnMakeDialog();
    CWindowDrawProbe probe(kWatchMs);
    ASSERT_TRUE(probe.IsWatching());
    wxRect controls;  // what the controls cover, in the window's coordinates
    gui_test::RunDialog(host, *pDlg, [&](CDialogWindow& window) {
      gui_test::Settle(kWatchMs + 200);
      for (size_t i = 0; i < pDlg->Controls().size(); ++i) {
        const wxWindow* pWidget = window.ControlWindowAt(i);
        if (pWidget == nullptr || !pWidget->IsShown()) continue;
        const wxRect rect(window.ScreenToClient(pWidget->GetScreenPosition()), pWidget->GetSize());
        controls = controls.IsEmpty() ? rect : controls.Union(rect);
      }
      gui_test::EndByClosing(window, *pDlg);
    });
    SetDialogHost(nullptr);
    EXPECT_EQ(probe.GetFullDraws(), 1);
    // The one full draw was of the whole window, every control in it.
    ASSERT_FALSE(controls.IsEmpty());
    EXPECT_GE(probe.GetFirstFullWidth(), controls.GetRight());
    EXPECT_GE(probe.GetFirstFullHeight(), controls.GetBottom());
    // Frames drawn in part with nothing changing are an animation the window started itself.
    EXPECT_EQ(probe.GetPartialDraws(), 0);
  }
}

}  // namespace
}  // namespace qb

int main(int argc, char** argv) {
  return qb::gui_test::RunGuiTests(argc, argv);
}

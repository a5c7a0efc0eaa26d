// The console's panes under a larger desktop text scale (see display_gui_test.cpp).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "console/shell/console_dlg.h"
#include "console/shell/console_resource.h"
#include "hosts/wx/gui_test_support.h"
#include "hosts/wx/pane_view.h"
#include "hosts/wx/program_icons.h"
#include "hosts/wx/screen_pixels.h"

namespace qb {
namespace {

// The pane's text grows with the desktop's text scale as an edit's does: the same text is as
// tall in both, and the pane's lines are spaced for it.
TEST(PaneDisplayTest, PaneTextIsAsTallAsAnEditsText) {
  const char* pszScale = std::getenv("GDK_DPI_SCALE");
  if (pszScale == nullptr) GTEST_SKIP() << "needs GDK_DPI_SCALE";
  CWxHost host{ConsoleIcons()};
  SetDialogHost(&host);
  CConsoleDlg dlg;
  gui_test::RunDialog(host, dlg, [&](CDialogWindow& window) {
    const char kText[] = "HHHH 8888";
    dlg.AppendResultLine(kText);
    dlg.SetDlgItemText(IDC_DRIVER_NAME, kText);
    CPaneView& pane = *window.FindPane(IDC_RESULT_PANE);
    ASSERT_TRUE(gui_test::WaitUntil([&] { return pane.WasLinePainted(0); }));
    gui_test::Settle(200);
    wxRect line = pane.GetLineRect(0);
    line.SetPosition(pane.ClientToScreen(line.GetPosition()));
    line.width = std::min(line.width, 150);
    const int nPane = gui_test::InkHeight(gui_test::Screenshot(line));
    const int nEdit = gui_test::InkHeight(
        gui_test::Screenshot(gui_test::Inside(gui_test::Widget(window, IDC_DRIVER_NAME), 4)));
    std::printf("GDK_DPI_SCALE=%s: pane text %d px, edit text %d px, pane line %d px\n", pszScale,
                nPane, nEdit, line.height);
    EXPECT_GT(nEdit, 0);
    EXPECT_NEAR(nPane, nEdit, 1);
    EXPECT_GE(line.height, nPane);
    gui_test::EndByClosing(window, dlg);
  });
  SetDialogHost(nullptr);
}

}  // namespace
}  // namespace qb

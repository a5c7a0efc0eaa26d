// The programs' windows as they come up: painted whole once, then left alone until something
// changes (no second layout, no animation of their own).
#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <memory>
#include <vector>

#include "console/shell/console_dlg.h"
#include "hosts/wx/gui_test_support.h"
#include "hosts/wx/program_icons.h"
#include "hosts/wx/window_draw_probe.h"
#include "hosts/wx/window_icons.h"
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

// The sizes of a window's icon that it has exactly (no other size scaled in their place).
std::vector<int> ExactIconSizes(const wxTopLevelWindow& window) {
  std::vector<int> sizes;
  for (int nSize : kProgramIconSizes) {
    const wxIcon icon =
        window.GetIcons().GetIcon(wxSize(nSize, nSize), wxIconBundle::FALLBACK_NONE);
    if (icon.IsOk() && icon.GetWidth() == nSize) sizes.push_back(nSize);
  }
  return sizes;
}

// A window maps with the sizes its frame and the task bar show; once it has painted it has
// every size, and so has every window shown after it.
TEST(StartupPaintTest, WindowHasEveryIconSizeOnceItHasPainted) {
  const std::vector<int> kMapSizes = {16, 24, 32, 48, 64};
  const std::vector<int> kAllSizes(std::begin(kProgramIconSizes), std::end(kProgramIconSizes));
  const struct {
    const char* pszProgram;
    ProgramIcon icon;
    std::function<std::unique_ptr<CDialog>()> fnMakeDialog;
  } kCases[] = {
      {"test", ProgramIcon::kConsole, [] { return std::make_unique<CConsoleDlg>(); }},
      {"Kilnmark", ProgramIcon::kWriter, [] { return std::make_unique<CWriterDlg>(); }},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.pszProgram);
    CWxHost host(MapIcons(c.icon));
    SetDialogHost(&host);
    std::unique_ptr<CDialog> pDlg = c.fnMakeDialog();
    std::vector<int> mapped;
    std::vector<int> painted;
    gui_test::RunDialog(host, *pDlg, [&](CDialogWindow& window) {
      mapped = ExactIconSizes(window);
      CompleteWindowIcons(host, window, c.icon);
      painted = ExactIconSizes(window);
      gui_test::EndByClosing(window, *pDlg);
    });
    SetDialogHost(nullptr);
    EXPECT_EQ(mapped, kMapSizes);
    EXPECT_EQ(painted, kAllSizes);
    EXPECT_EQ(host.Icons().GetIconCount(), kProgramIconSizeCount);
  }
}

}  // namespace
}  // namespace qb

int main(int argc, char** argv) {
  return qb::gui_test::RunGuiTests(argc, argv);
}

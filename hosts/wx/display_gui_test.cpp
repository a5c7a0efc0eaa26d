// The windows under desktop settings other than the default ones: a dark theme, a larger text
// scale, a screen smaller than a window. Each case runs in a process started with its setting
// (see CMakeLists.txt); started without it, a case says so and skips.
#include <gtest/gtest.h>
#include <wx/display.h>

#include <cstdio>
#include <string>

#include "hosts/wx/display_gui_test.h"
#include "hosts/wx/gui_test_support.h"
#include "hosts/wx/message_box_probe.h"
#include "hosts/wx/program_icons.h"
#include "hosts/wx/readable_colour.h"
#include "hosts/wx/screen_pixels.h"
#include "writer/dialog/writer_dlg.h"
#include "writer/dialog/writer_resource.h"

namespace qb {
namespace {

using gui_test::RunDialog;
using gui_test::Settle;
using gui_test::Widget;

class WriterDisplayTest : public ::testing::Test {
 protected:
  WriterDisplayTest() { SetDialogHost(&m_host); }
  ~WriterDisplayTest() override { SetDialogHost(nullptr); }
  CWxHost m_host{WriterIcons()};
  CWriterDlg m_dlg;
};

// Under a dark theme the writer's blue and red texts are lightened until they read at 4.5:1
// on the field's background, as the screen shows them.
TEST_F(WriterDisplayTest, DarkThemeEditsReadWell) {
  if (!EnvironmentHas("GTK_THEME", "Adwaita:dark")) GTEST_SKIP() << "needs GTK_THEME=Adwaita:dark";
  RunDialog(m_host, m_dlg, [&](CDialogWindow& window) {
    const struct {
      int nId;
      const char* pszText;
    } kEdits[] = {{IDC_VENDOR_ID, "8888"},
                  {IDC_PRODUCT_ID, "8888"},
                  {IDC_RELEASE_NO, "8888"},
                  {IDC_SERIAL_NUMBER, "88888888"}};
    for (const auto& e : kEdits) m_dlg.SetDlgItemText(e.nId, e.pszText);
    // The serial number's field takes input only with its switch on; a field that takes none
    // is drawn greyed by the theme.
    gui_test::Click(Widget(window, IDC_USE_SERIAL_NUMBER));
    ASSERT_TRUE(gui_test::WaitUntil([&] { return Widget(window, IDC_SERIAL_NUMBER).IsEnabled(); }));
    Settle(300);
    for (const auto& e : kEdits) {
      SCOPED_TRACE("edit " + std::to_string(e.nId));
      const wxImage image = gui_test::Screenshot(gui_test::Inside(Widget(window, e.nId), 3));
      const double dContrast = gui_test::HighestContrast(image);
      EXPECT_GE(dContrast, kMinTextContrast);
      std::printf("edit %d: text at %.2f:1 on #%06X\n", e.nId, dContrast,
                  gui_test::MostCommonColour(image));
    }
    gui_test::EndByClosing(window, m_dlg);
  });
}

// A window larger than the screen keeps every control within reach: the writer's command
// buttons can be scrolled into the window, clear of the status bar, and take a click there.
TEST_F(WriterDisplayTest, LargerThanTheScreenScrollsToItsButtons) {
  if (!EnvironmentHas("GDK_SCALE", "2")) GTEST_SKIP() << "needs GDK_SCALE=2 on a small screen";
  RunDialog(m_host, m_dlg, [&](CDialogWindow& window) {
    const wxRect screen = wxDisplay(0u).GetClientArea();
    std::printf("screen %dx%d, window %dx%d\n", screen.width, screen.height, window.GetSize().x,
                window.GetSize().y);
    EXPECT_TRUE(screen.Contains(window.GetScreenRect()));
    const wxRect client(window.ClientToScreen(wxPoint(0, 0)), window.GetClientSize());
    for (int nId : {IDC_READ_EEPROM, IDC_WRITE_EEPROM, IDC_RESET_EEPROM, IDC_WRITER_DEFAULT}) {
      SCOPED_TRACE("button " + std::to_string(nId));
      wxWindow& button = Widget(window, nId);
      window.ScrollControlIntoView(button);
      Settle(100);
      const wxRect rect = button.GetScreenRect();
      EXPECT_TRUE(client.Contains(rect))
          << rect.x << "," << rect.y << " " << rect.width << "x" << rect.height;
      if (window.StatusBar() != nullptr) {
        EXPECT_FALSE(window.StatusBar()->GetScreenRect().Intersects(rect));
      }
    }
    // A click at the reset button's place reaches it.
    gui_test::CAnswerBox answer;
    gui_test::Click(Widget(window, IDC_RESET_EEPROM));
    ASSERT_TRUE(answer.WaitForIt());
    EXPECT_EQ(answer.Seen().strText, "Reset EEPROM successfully!");
    gui_test::EndByClosing(window, m_dlg);
  });
}

}  // namespace

bool EnvironmentHas(const char* pszName, const char* pszValue) {
  const char* pszSet = std::getenv(pszName);
  return pszSet != nullptr && std::string(pszSet) == pszValue;
}

}  // namespace qb

int main(int argc, char** argv) {
  return qb::gui_test::RunGuiTests(argc, argv);
}

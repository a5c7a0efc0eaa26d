// Stopping a long command in the console's window: Escape stops it and leaves the window and
// the port open; a signal closes the window through its close handling, whether a command runs
// or the window is idle.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>

#include "base/quit_request.h"
#include "console/shell/console_dlg.h"
#include "console/shell/console_resource.h"
#include "device/device_api.h"
#include "hosts/wx/gui_test_support.h"
#include "hosts/wx/program_icons.h"

namespace qb {
namespace {

using gui_test::Click;
using gui_test::PressKey;
using gui_test::RunDialog;
using gui_test::WaitUntil;
using gui_test::Widget;

// Each test runs one console dialog inside a test host and then checks the dialog's pane lines,
// its status text and whether the port is still held.
class StopWindowTest : public ::testing::Test {
 protected:
  StopWindowTest() { SetDialogHost(&m_host); }
  // Unhooks the host and drops any pending quit request, so that the next test sees neither.
  ~StopWindowTest() override {
    SetDialogHost(nullptr);
    ClearQuitRequest();
  }

  std::vector<std::string> Response() const {
    return gui_test::PaneLines(m_dlg, IDC_RESPONSE_PANE);
  }
  // The status bar's second field, or an empty string while the bar has fewer than two fields.
  std::string Reason() const {
    return m_dlg.StatusFields().size() > 1 ? m_dlg.StatusFields()[1] : std::string();
  }
  // True only when the port can be opened for exclusive use, which fails while a dialog still
  // holds it; the handle is closed again at once.
  static bool PortIsFree() {
    const DeviceHandle h = OpenDeviceHandle("COM3", ShareMode::kExclusive);
    if (h == kInvalidHandle) return false;
    CloseDevice(h);
    return true;
  }

  // The host's watcher listens from its construction: the handlers come first.
  bool m_bHandlers = InstallQuitSignalHandlers();
  CWxHost m_host{ConsoleIcons()};
  CConsoleDlg m_dlg;
};

TEST_F(StopWindowTest, EscapeStopsALoopCheckAndLeavesTheWindowAndPortOpen) {
  RunDialog(m_host, m_dlg, [&](CDialogWindow& window) {
    Click(Widget(window, IDC_OPEN_PORT));
    // Six lines mark that opening the port has finished reporting.
    ASSERT_TRUE(WaitUntil([&] { return Response().size() >= 6; }));
    m_dlg.SetDlgItemText(IDC_LEN, "10");
    m_dlg.SetDlgItemText(IDC_LOOP_TIMES, "100");
    // Lines from before this count belong to the opening, so the search for the check's lines
    // starts here.
    const size_t nBefore = Response().size();
    // Pressed while the check pauses in its third cycle (the line-event monitor may still add
    // lines of the opening, so the check's own line is what is waited for).
    gui_test::CWhen escape(
        [&] {
          const std::vector<std::string> lines = Response();
          return std::find(lines.begin() + static_cast<long>(nBefore), lines.end(),
                           "Test times: 3") != lines.end();
        },
        [] { PressKey(WXK_ESCAPE); });
    Click(Widget(window, IDC_LOOP_CHECK));
    ASSERT_TRUE(WaitUntil([&] { return Reason().find("stopped") != std::string::npos; }, 20000))
        << Reason() << "; Escape pressed: " << escape.HasFired() << "; lines "
        << Response().size() - nBefore << ", last " << Response().back();
    EXPECT_TRUE(escape.HasFired());
    const std::vector<std::string> response = Response();
    const std::string strLast = response.back();
    // For a last line "Test times: 3", the text after ": " is "3" and the reason must read "Loop
    // Check stopped after cycle 3 of 100".
    EXPECT_EQ(Reason(), "Loop Check stopped after cycle " + strLast.substr(strLast.find(": ") + 2) +
                            " of 100");
    // rfind at position 0 only matches at the start, so this checks that the line begins with the
    // cycle prefix.
    EXPECT_EQ(strLast.rfind("Test times: ", 0), 0u) << "no pane line of its own: " << strLast;
    EXPECT_FALSE(m_dlg.IsEnded());
    // Escape stops the command but must not release the port.
    EXPECT_NE(m_dlg.m_hComPort, kInvalidHandle);
    // The next check runs to its end.
    m_dlg.SetDlgItemText(IDC_LOOP_TIMES, "2");
    Click(Widget(window, IDC_LOOP_CHECK));
    EXPECT_TRUE(WaitUntil([&] { return Response().back() == "Compare data Finished!"; }));
    const std::vector<std::string> after = Response();
    // The numbering starts again from 1 instead of going on from the stopped cycle.
    EXPECT_EQ(after[after.size() - 4], "Test times: 1");
    gui_test::EndByClosing(window, m_dlg);
  });
}

TEST_F(StopWindowTest, ASignalClosesTheWindowThroughItsCloseHandling) {
  struct Case {
    const char* name;
    int nSignal;
    bool bSendTxt;
  };
  const Case cases[] = {
      {"SIGTERM during Send TXT", SIGTERM, true},
      {"SIGINT during Send TXT", SIGINT, true},
      {"SIGHUP, idle", SIGHUP, false},
  };
  {
    // Send TXT reads this file, and its size keeps the send running long enough for a signal to
    // arrive in the middle of it.
    std::ofstream data(std::string(std::getenv("HOME")) + "/DATA.TXT");
    for (int i = 0; i < 20000; ++i) data << "01 02 03\n";  // over 200 s of lines
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A quit request left by the previous case would end this window before its signal.
    ClearQuitRequest();
    // Each case gets its own host and dialog, since a closed dialog cannot be run again.
    CWxHost host(ConsoleIcons());
    SetDialogHost(&host);
    CConsoleDlg dlg;
    std::chrono::steady_clock::time_point signalled;
    RunDialog(host, dlg, [&](CDialogWindow& window) {
      Click(Widget(window, IDC_OPEN_PORT));
      ASSERT_TRUE(
          WaitUntil([&] { return static_cast<size_t>(dlg.GetItemCount(IDC_RESPONSE_PANE)) >= 6; }));
      const size_t nBefore = static_cast<size_t>(dlg.GetItemCount(IDC_RESPONSE_PANE));
      gui_test::CWhen signal(
          [&] {
            // With Send TXT the signal waits until 20 lines past the opening have appeared, so it
            // lands mid-send; the idle case fires as soon as it is checked.
            return !c.bSendTxt ||
                   static_cast<size_t>(dlg.GetItemCount(IDC_RESPONSE_PANE)) >= nBefore + 20;
          },
          [&] {
            signalled = std::chrono::steady_clock::now();
            ::kill(::getpid(), c.nSignal);
          });
      if (c.bSendTxt) Click(Widget(window, IDC_SEND_TXT));
      EXPECT_TRUE(WaitUntil([&] { return dlg.IsEnded(); }, 10000));
    });
    // Time from the signal to the end of the window, which must stay under 3000 ms even while a
    // send is running.
    const auto nMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::steady_clock::now() - signalled)
                         .count();
    EXPECT_LT(nMs, 3000);
    // Closing through the close handling ends the dialog as a cancel.
    EXPECT_EQ(dlg.Result(), kIdCancel);
    EXPECT_TRUE(PortIsFree()) << "the close handling released the port";
    // The case's host goes out of scope at the end of this iteration, so the fixture's host is set
    // back.
    SetDialogHost(&m_host);
  }
}

}  // namespace
}  // namespace qb

int main(int argc, char** argv) {
  return qb::gui_test::RunGuiTests(argc, argv);
}

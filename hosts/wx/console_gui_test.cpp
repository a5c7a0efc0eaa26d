// The test console in a real window, driven by synthetic input through the toolkit's event
// path. What each command does is tested without a window; these tests check that a person's
// clicks, keys and menu choices reach the model and that the window shows what it holds.
#include <gtest/gtest.h>
#include <wx/textctrl.h>
#include <wx/tglbtn.h>

#include <wx/stopwatch.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "console/datatests/data_file.h"
#include "console/shell/console_dlg.h"
#include "console/shell/console_resource.h"
#include "device/device_api.h"
#include "hosts/wx/gui_test_support.h"
#include "hosts/wx/pane_view.h"
#include "hosts/wx/program_icons.h"

namespace qb {
namespace {

using gui_test::Click;
using gui_test::PressKey;
using gui_test::RunDialog;
using gui_test::WaitUntil;
using gui_test::Widget;

class ConsoleWindowTest : public ::testing::Test {
 protected:
  ConsoleWindowTest() { SetDialogHost(&m_host); }
  ~ConsoleWindowTest() override { SetDialogHost(nullptr); }

  static CPaneView& Pane(CDialogWindow& window, int nId) { return *window.FindPane(nId); }
  static bool Pressed(CDialogWindow& window, int nId) {
    return static_cast<wxToggleButton&>(Widget(window, nId)).GetValue();
  }
  void EndByClosing(CDialogWindow& window) { gui_test::EndByClosing(window, m_dlg); }

  CWxHost m_host{ConsoleIcons()};
  CConsoleDlg m_dlg;
};

TEST_F(ConsoleWindowTest, ShowsEveryControlOfTheTemplateAsTheModelHoldsIt) {
  RunDialog(m_host, m_dlg, [&](CDialogWindow& window) {
    gui_test::ExpectWindowShowsModel(window);
    EndByClosing(window);
  });
}

TEST_F(ConsoleWindowTest, OpeningCom3ShowsTheOpeningLinesInThePane) {
  RunDialog(m_host, m_dlg, [&](CDialogWindow& window) {
    Click(Widget(window, IDC_OPEN_PORT));
    CPaneView& pane = Pane(window, IDC_RESPONSE_PANE);
    ASSERT_TRUE(WaitUntil([&] { return pane.GetShownLineCount() >= 6; }));
    const std::vector<std::string> kOpening = {"OPEN COM3 port Successfully!",
                                               "Disable any flow control successfully!",
                                               "SET port status Successfully!",
                                               "Open USB port successfully!",
                                               "SET DTR",
                                               "SET RTS"};
    std::vector<std::string> lines = gui_test::PaneLines(m_dlg, IDC_RESPONSE_PANE);
    ASSERT_GE(lines.size(), 6u);
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 6), kOpening);
    // Lines the line-event monitor adds from its own thread reach the pane as well.
    gui_test::Settle(300);
    lines = gui_test::PaneLines(m_dlg, IDC_RESPONSE_PANE);
    EXPECT_EQ(pane.GetShownLineCount(), lines.size());
    EXPECT_TRUE(pane.IsLineInView(lines.size() - 1));
    EndByClosing(window);
  });
}

TEST_F(ConsoleWindowTest, WorkerThreadLinesArriveInOrderWithoutTheWorkerWaiting) {
  constexpr int kLines = 2000;
  RunDialog(m_host, m_dlg, [&](CDialogWindow& window) {
    // The UI thread is blocked in join() while the worker appends: a worker that waited for
    // the UI thread would never finish.
    std::thread worker([&] {
      for (int i = 0; i < kLines; ++i) m_dlg.AppendResponseLine("line " + std::to_string(i));
    });
    worker.join();
    CPaneView& pane = Pane(window, IDC_RESPONSE_PANE);
    ASSERT_TRUE(WaitUntil([&] { return pane.GetShownLineCount() == kLines; }));
    const std::vector<std::string> lines = gui_test::PaneLines(m_dlg, IDC_RESPONSE_PANE);
    for (int i = 0; i < kLines; ++i) ASSERT_EQ(lines[i], "line " + std::to_string(i));
    EXPECT_TRUE(WaitUntil([&] { return pane.IsLineInView(kLines - 1); }));
    EndByClosing(window);
  });
}

// A steady stream of lines from a worker is taken in at most once a frame, not once a line,
// and still reaches the pane whole, in order, with the newest line in view.
TEST_F(ConsoleWindowTest, StreamedLinesAreTakenInOncePerFrame) {
  constexpr int kLines = 600;
  RunDialog(m_host, m_dlg, [&](CDialogWindow& window) {
    CPaneView& pane = Pane(window, IDC_RESULT_PANE);
    const size_t nDrainsBefore = m_host.GetLineDrainCount();
    wxStopWatch elapsed;
    std::thread worker([&] {
      for (int i = 0; i < kLines; ++i) {
        m_dlg.AppendResultLine("line " + std::to_string(i));
        std::this_thread::sleep_for(std::chrono::microseconds(500));
      }
    });
    const bool bAllShown = WaitUntil(
        [&] { return pane.GetShownLineCount() == kLines && pane.IsLineInView(kLines - 1); });
    const long nElapsedMs = elapsed.Time();
    worker.join();
    ASSERT_TRUE(bAllShown);
    const std::vector<std::string> lines = gui_test::PaneLines(m_dlg, IDC_RESULT_PANE);
    for (int i = 0; i < kLines; ++i) ASSERT_EQ(lines[i], "line " + std::to_string(i));
    const size_t nDrains = m_host.GetLineDrainCount() - nDrainsBefore;
    EXPECT_LE(nDrains, static_cast<size_t>(nElapsedMs / CWxHost::kLineFrameMs + 2))
        << nElapsedMs << " ms";
    // The widget's own scrollbar follows the stream a little later, but ends on its last setting.
    const wxWindow& widget = pane;
    EXPECT_TRUE(WaitUntil([&] {
      return widget.wxWindow::GetScrollRange(wxVERTICAL) == kLines &&
             widget.wxWindow::GetScrollPos(wxVERTICAL) +
                     widget.wxWindow::GetScrollThumb(wxVERTICAL) >=
                 kLines;
    }));
    EndByClosing(window);
  });
}

// Frames follow a stream while it lasts and stop after it: a quiet window takes in nothing,
// and a lone line that comes later is still shown.
TEST_F(ConsoleWindowTest, FramesEndWithTheStreamAndALaterLineStillShows) {
  constexpr int kLines = 200;
  RunDialog(m_host, m_dlg, [&](CDialogWindow& window) {
    CPaneView& pane = Pane(window, IDC_RESULT_PANE);
    std::thread worker([&] {
      for (int i = 0; i < kLines; ++i) {
        m_dlg.AppendResultLine("line " + std::to_string(i));
        std::this_thread::sleep_for(std::chrono::microseconds(500));
      }
    });
    worker.join();
    ASSERT_TRUE(WaitUntil(
        [&] { return pane.GetShownLineCount() == kLines && pane.IsLineInView(kLines - 1); }));
    // The frame after the last lines finds none and books no other.
    size_t nDrains = m_host.GetLineDrainCount();
    wxStopWatch quiet;
    EXPECT_TRUE(WaitUntil([&] {
      if (m_host.GetLineDrainCount() != nDrains) {
        nDrains = m_host.GetLineDrainCount();
        quiet.Start();
      }
      return quiet.Time() > 10 * CWxHost::kLineFrameMs;
    })) << "lines are still taken in every frame after the stream ended";
    std::thread late([&] { m_dlg.AppendResultLine("late line"); });
    late.join();
    ASSERT_TRUE(WaitUntil(
        [&] { return pane.GetShownLineCount() == kLines + 1 && pane.IsLineInView(kLines); }));
    EXPECT_EQ(m_dlg.GetItemText(IDC_RESULT_PANE, kLines), "late line");
    EndByClosing(window);
  });
}

TEST_F(ConsoleWindowTest, TypedTextKeepsToWhatEachEditTakes) {
  RunDialog(m_host, m_dlg, [&](CDialogWindow& window) {
    struct Case {
      int nId;
      const char* pszTyped;
      const char* pszExpected;  // null: a part of what was typed, as much as fits the box
    };
    const Case kCases[] = {
        {IDC_LOOP_TIMES, "a1b2", "12"},              // digits only
        {IDC_FIX_BYTE, "ab", "AB"},                  // capitals
        {IDC_LEN, "12345678901234567890", nullptr},  // no sideways scrolling
        {IDC_DRIVER_NAME, "COM12345678901234567890", "COM12345678901234567890"},  // scrolls
    };
    for (const Case& c : kCases) {
      SCOPED_TRACE(c.pszTyped);
      Click(Widget(window, c.nId));
      PressKey('a', wxMOD_CONTROL);
      gui_test::TypeText(c.pszTyped);
      auto& edit = static_cast<wxTextCtrl&>(Widget(window, c.nId));
      // The widget shows the model's text once the deferred refresh after the last key has run.
      EXPECT_TRUE(WaitUntil(
          [&] { return edit.GetValue() == wxString::FromUTF8(m_dlg.GetDlgItemText(c.nId)); },
          2000));
      const std::string strText = m_dlg.GetDlgItemText(c.nId);
      if (c.pszExpected != nullptr) {
        EXPECT_EQ(strText, c.pszExpected);
      } else {
        const std::string strTyped = c.pszTyped;
        EXPECT_GT(strText.size(), 3u);
        EXPECT_LT(strText.size(), strTyped.size());
        EXPECT_EQ(strTyped.substr(0, strText.size()), strText);
      }
    }
    EndByClosing(window);
  });
}

TEST_F(ConsoleWindowTest, TypingLandsInEveryEditAndTheRateComboWhereTheCaretIs) {
  RunDialog(m_host, m_dlg, [&](CDialogWindow& window) {
    gui_test::ExpectTypingLandsInEveryEdit(window);
    EndByClosing(window);
  });
}

TEST_F(ConsoleWindowTest, EnterAndEscapeInAnEditKeepTheWindowAndEnterPressesAFocusedButton) {
  RunDialog(m_host, m_dlg, [&](CDialogWindow& window) {
    m_dlg.AppendResponseLine("an hour of work");
    m_dlg.AppendResultLine("its data");
    for (int nEdit : {IDC_LEN, IDC_RATE}) {
      SCOPED_TRACE(nEdit);
      Click(Widget(window, nEdit));
      PressKey(WXK_RETURN);
      PressKey(WXK_ESCAPE);
      PressKey(WXK_NUMPAD_ENTER);
      gui_test::Settle(100);
      EXPECT_FALSE(m_dlg.IsEnded());
      EXPECT_TRUE(window.IsShown());
      EXPECT_EQ(m_dlg.GetItemCount(IDC_RESPONSE_PANE), 1);
      EXPECT_EQ(m_dlg.GetItemCount(IDC_RESULT_PANE), 1);
    }
    // Escape on a focused button does not press it; Enter does.
    Widget(window, IDC_CLEAR_ALL).SetFocus();
    gui_test::Settle(50);
    PressKey(WXK_ESCAPE);
    gui_test::Settle(100);
    EXPECT_EQ(m_dlg.GetItemCount(IDC_RESULT_PANE), 1);
    PressKey(WXK_RETURN);
    EXPECT_TRUE(WaitUntil([&] { return m_dlg.GetItemCount(IDC_RESULT_PANE) == 0; }));
    EXPECT_EQ(m_dlg.GetItemCount(IDC_RESPONSE_PANE), 0);
    EXPECT_FALSE(m_dlg.IsEnded());
    EndByClosing(window);
  });
}

TEST_F(ConsoleWindowTest, ClearFromTheResultPanesContextMenuEmptiesOnlyThatPane) {
  RunDialog(m_host, m_dlg, [&](CDialogWindow& window) {
    m_dlg.AppendResultLine(std::string(200, 'W'));
    for (int i = 1; i < 300; ++i) m_dlg.AppendResultLine("data " + std::to_string(i));
    m_dlg.AppendResponseLine("status");
    CPaneView& result = Pane(window, IDC_RESULT_PANE);
    CPaneView& response = Pane(window, IDC_RESPONSE_PANE);
    ASSERT_TRUE(WaitUntil([&] { return result.GetShownLineCount() == 300; }));
    EXPECT_TRUE(result.IsLineInView(299));
    EXPECT_FALSE(result.IsLineInView(0));
    // The long line makes the Result pane scroll sideways.
    EXPECT_GT(result.GetScrollRange(wxHORIZONTAL), result.GetScrollThumb(wxHORIZONTAL));

    // "&Clear", the menu's first item, is chosen with the keys once the menu is up (its letter
    // is also "&Copy"'s, so the letter only moves between the two).
    bool bMenuOpen = false;
    window.Bind(wxEVT_MENU_OPEN, [&](wxMenuEvent& event) {
      bMenuOpen = true;
      event.Skip();
    });
    gui_test::CWhen chooseClear([&] { return bMenuOpen; },
                                [] {
                                  PressKey(WXK_DOWN);
                                  PressKey(WXK_RETURN);
                                });
    Click(result, wxMOUSE_BTN_RIGHT);
    EXPECT_TRUE(WaitUntil([&] { return result.GetShownLineCount() == 0; }));
    EXPECT_TRUE(chooseClear.HasFired());
    EXPECT_EQ(m_host.GetMenusShown(), 1);
    EXPECT_EQ(response.GetShownLineCount(), 1u);
    EXPECT_EQ(m_dlg.GetItemCount(IDC_RESPONSE_PANE), 1);
    EndByClosing(window);
  });
}

TEST_F(ConsoleWindowTest, PushLikeButtonsShowTheMarkTheModelKeeps) {
  RunDialog(m_host, m_dlg, [&](CDialogWindow& window) {
    struct Step {
      int nClick;
      bool bHw, bSw, bNoFlow;
    };
    // A checked radio button clicked again stays checked.
    const Step kSteps[] = {{IDC_HW_FLOW, true, false, false},
                           {IDC_SW_FLOW, false, true, false},
                           {IDC_SW_FLOW, false, true, false},
                           {IDC_NO_FLOW, false, false, true}};
    for (const Step& step : kSteps) {
      SCOPED_TRACE(step.nClick);
      Click(Widget(window, step.nClick));
      ASSERT_TRUE(WaitUntil([&] { return m_dlg.IsDlgButtonChecked(step.nClick) != 0; }));
      EXPECT_EQ(Pressed(window, IDC_HW_FLOW), step.bHw);
      EXPECT_EQ(Pressed(window, IDC_SW_FLOW), step.bSw);
      EXPECT_EQ(Pressed(window, IDC_NO_FLOW), step.bNoFlow);
    }
    // DTR's mark is the program's: without an open port the click leaves it clear.
    const int nLinesBefore = m_dlg.GetItemCount(IDC_RESPONSE_PANE);
    Click(Widget(window, IDC_DTR));
    ASSERT_TRUE(WaitUntil([&] { return m_dlg.GetItemCount(IDC_RESPONSE_PANE) > nLinesBefore; }));
    EXPECT_EQ(m_dlg.IsDlgButtonChecked(IDC_DTR), 0);
    EXPECT_FALSE(Pressed(window, IDC_DTR));
    EndByClosing(window);
  });
}

TEST_F(ConsoleWindowTest, ASecondLoopCheckRunsInsideTheFirstOnesPause) {
  RunDialog(m_host, m_dlg, [&](CDialogWindow& window) {
    auto count = [&](const std::string& s) {
      const std::vector<std::string> lines = gui_test::PaneLines(m_dlg, IDC_RESPONSE_PANE);
      return std::count(lines.begin(), lines.end(), s);
    };
    Click(Widget(window, IDC_OPEN_PORT));
    ASSERT_TRUE(WaitUntil([&] { return count("SET RTS") == 1; }));
    m_dlg.SetDlgItemText(IDC_LOOP_TIMES, "20");
    // While the first check pauses in cycle 2, the person presses "Loop Check" again.
    gui_test::CWhen second([&] { return count("Test times: 2") == 1; },
                           [&] { Click(Widget(window, IDC_LOOP_CHECK)); });
    Click(Widget(window, IDC_LOOP_CHECK));
    ASSERT_TRUE(WaitUntil([&] { return count("Compare data Finished!") == 2; }, 30000));
    EXPECT_TRUE(second.HasFired());
    // The nested check started in the first one's second cycle and ran all its cycles before
    // the first one went on to its third.
    const std::vector<std::string> lines = gui_test::PaneLines(m_dlg, IDC_RESPONSE_PANE);
    auto nth = [&](const std::string& s, int n) {
      size_t i = 0;
      for (; i < lines.size(); ++i) {
        if (lines[i] == s && --n == 0) break;
      }
      return i;
    };
    EXPECT_LT(nth("Test times: 2", 1), nth("Test times: 1", 2));
    EXPECT_LT(nth("Test times: 1", 2), nth("Compare data Finished!", 1));
    EXPECT_LT(nth("Compare data Finished!", 1), nth("Test times: 3", 2));
    EXPECT_EQ(count("Test times: 19"), 2);
    EndByClosing(window);
  });
}

// A long command's lines reach the screen while it goes on, not all at once when it ends:
// its first line is painted while its last one is still to come. The window is then closed,
// which ends the command.
TEST_F(ConsoleWindowTest, ALongCommandsLinesArePaintedWhileItRuns) {
  struct Case {
    const char* pszName;
    int nCommand;
    const char* pszFirstLine;
    const char* pszLastLine;  // the command has ended once the pane holds it nLastCount times
    long nLastCount;
  };
  const Case kCases[] = {
      {"100-cycle loop check", IDC_LOOP_CHECK, "Test times: 1", "Compare data Finished!", 1},
      // 300 lines with a pause of 10 ms after each.
      {"Send TXT", IDC_SEND_TXT, "WRITE 3 bytes Successfully!", "WRITE 3 bytes Successfully!", 300},
  };
  {
    std::ofstream data(DataFilePath());
    for (int i = 0; i < 300; ++i) data << "01 02 03\n";
  }
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.pszName);
    CConsoleDlg dlg;
    RunDialog(m_host, dlg, [&](CDialogWindow& window) {
      auto hasEnded = [&] {
        const std::vector<std::string> lines = gui_test::PaneLines(dlg, IDC_RESPONSE_PANE);
        return std::count(lines.begin(), lines.end(), c.pszLastLine) >= c.nLastCount;
      };
      CPaneView& pane = Pane(window, IDC_RESPONSE_PANE);
      Click(Widget(window, IDC_OPEN_PORT));
      ASSERT_TRUE(WaitUntil([&] { return dlg.GetItemCount(IDC_RESPONSE_PANE) >= 6; }));
      dlg.SetDlgItemText(IDC_LOOP_TIMES, "100");
      gui_test::Settle(300);  // the line-event monitor's reports of the opening
      const int nFirst = dlg.GetItemCount(IDC_RESPONSE_PANE);
      wxStopWatch sinceClick;
      long nPaintedMs = -1;
      bool bEndedWhenPainted = true;
      gui_test::CWhen painted(
          [&] {
            return dlg.GetItemCount(IDC_RESPONSE_PANE) > nFirst &&
                   dlg.GetItemText(IDC_RESPONSE_PANE, nFirst) == c.pszFirstLine &&
                   pane.WasLinePainted(static_cast<size_t>(nFirst));
          },
          [&] {
            nPaintedMs = sinceClick.Time();
            bEndedWhenPainted = hasEnded();
            window.Close();
          });
      sinceClick.Start();
      Click(Widget(window, c.nCommand));
      EXPECT_TRUE(WaitUntil([&] { return dlg.IsEnded() || hasEnded(); }, 60000));
      EXPECT_TRUE(painted.HasFired());
      EXPECT_FALSE(bEndedWhenPainted);
      if (!dlg.IsEnded()) gui_test::EndByClosing(window, dlg);
      std::printf("%s: first line painted %ld ms after the click\n", c.pszName, nPaintedMs);
    });
  }
}

TEST_F(ConsoleWindowTest, ClosingTheWindowDuringALongLoopCheckEndsItAndFreesThePort) {
  RunDialog(m_host, m_dlg, [&](CDialogWindow& window) {
    auto count = [&](const std::string& s) {
      const std::vector<std::string> lines = gui_test::PaneLines(m_dlg, IDC_RESPONSE_PANE);
      return std::count(lines.begin(), lines.end(), s);
    };
    Click(Widget(window, IDC_OPEN_PORT));
    ASSERT_TRUE(WaitUntil([&] { return count("SET RTS") == 1; }));
    m_dlg.SetDlgItemText(IDC_LOOP_TIMES, "200000");
    // The person closes the window while the check is in its third cycle; the click below
    // returns only when the check has given up.
    gui_test::CWhen closing([&] { return count("Test times: 3") == 1; }, [&] { window.Close(); });
    Click(Widget(window, IDC_LOOP_CHECK));
    EXPECT_TRUE(closing.HasFired());
    EXPECT_TRUE(WaitUntil([&] { return m_dlg.IsEnded(); }));
    EXPECT_EQ(count("Test times: 5"), 0);
    EXPECT_EQ(count("Compare data Finished!"), 0);
  });
  // The dialog's close handling has run: another program can open the port at once.
  const DeviceHandle h = OpenDeviceHandle("COM3", ShareMode::kExclusive);
  EXPECT_NE(h, kInvalidHandle);
  CloseDevice(h);
}

}  // namespace
}  // namespace qb

int main(int argc, char** argv) {
  return qb::gui_test::RunGuiTests(argc, argv);
}

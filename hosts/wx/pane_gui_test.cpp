// Taking lines out of the test console's panes in a real window, and the room a larger window
// gives them: clicks, keys and menu choices go through the toolkit's input path.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>
#include <wx/clipbrd.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/settings.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "console/shell/console_dlg.h"
#include "console/shell/console_resource.h"
#include "hosts/wx/gui_test_support.h"
#include "hosts/wx/message_box_probe.h"
#include "hosts/wx/pane_view.h"
#include "hosts/wx/program_icons.h"
#include "hosts/wx/wheel_input.h"
#include "hosts/wx/wx_text.h"
#include "testing/pane_budget_scope.h"
#include "writer/dialog/writer_template.h"

namespace qb {
namespace {

using gui_test::PressKey;
using gui_test::RunDialog;
using gui_test::Settle;
using gui_test::WaitUntil;

// Ten lines go into a pane; the expected copies such as {0, ..., 9} are spelled out for exactly
// this count.
constexpr int kLines = 10;

std::string PaneLine(int n) {
  return "line " + std::to_string(n);
}

std::string Joined(const std::vector<int>& lines) {
  std::string text;
  for (int n : lines) text += (text.empty() ? "" : "\n") + PaneLine(n);
  return text;
}

// Failures come back as placeholder text, not as assertions, so this can be polled inside
// WaitUntil; a placeholder then shows up in the later equality check's message.
std::string ClipboardText() {
  wxClipboardLocker lock;
  if (!lock) return "(clipboard not open)";
  wxTextDataObject data;
  if (!wxTheClipboard->GetData(data)) return "(no text)";
  return ToUtf8(data.GetText());
}

// Seeds the clipboard with a known text, so that a change proves a copy really wrote to it. The
// ASSERT here returns only from this helper, not from the test.
void PutOnClipboard(const char* pszText) {
  wxClipboardLocker lock;
  ASSERT_FALSE(!lock);
  // The clipboard takes ownership of the data object, so it is not deleted here.
  wxTheClipboard->SetData(new wxTextDataObject(pszText));
}

// Read in binary mode so that line endings are compared byte for byte.
std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

// The colour the screen shows near the right end of a line, where no text is drawn.
wxColour LineBackground(const CPaneView& pane, size_t nLine) {
  // The sample point is 2 px inside the line's right edge and at half its height, in screen
  // coordinates.
  const wxRect line = pane.GetLineRect(nLine);
  const wxPoint point = pane.ClientToScreen(wxPoint(line.GetRight() - 2, line.y + line.height / 2));
  wxBitmap bitmap(1, 1);
  wxMemoryDC memory(bitmap);
  wxScreenDC screen;
  // One screen pixel is copied into a 1x1 bitmap through a memory DC.
  memory.Blit(0, 0, 1, 1, &screen, point.x, point.y);
  // The bitmap is released from the memory DC before it is converted, so the image holds the
  // blitted pixel.
  memory.SelectObject(wxNullBitmap);
  const wxImage image = bitmap.ConvertToImage();
  return wxColour(image.GetRed(0, 0), image.GetGreen(0, 0), image.GetBlue(0, 0));
}

// Each test installs its own host as the dialog host and removes it in the destructor, so no later
// test sees a host that has already been destroyed.
class PaneWindowTest : public ::testing::Test {
 protected:
  PaneWindowTest() { SetDialogHost(&m_host); }
  ~PaneWindowTest() override { SetDialogHost(nullptr); }

  void Fill(CDialogWindow& window, int nId) {
    for (int i = 0; i < kLines; ++i) m_dlg.AppendPaneLine(nId, PaneLine(i));
    CPaneView& pane = *window.FindPane(nId);
    ASSERT_TRUE(WaitUntil([&] { return pane.GetShownLineCount() == kLines; }));
    pane.ScrollToRow(0);
    ASSERT_TRUE(WaitUntil([&] { return pane.IsLineInView(0); }));
  }

  // Opens the pane's context menu with a right click and chooses its nItem-th command with the
  // arrow keys ("&Clear" and "&Copy" share a letter); separators are passed over.
  void ChooseFromPaneMenu(CDialogWindow& window, CPaneView& pane, int nItem) {
    // Set by the window's menu-open event. The keys below are only pressed once the menu is really
    // open.
    bool bMenuOpen = false;
    auto onOpen = [&](wxMenuEvent& event) {
      bMenuOpen = true;
      // Skip lets the menu-open event still reach any other handlers.
      event.Skip();
    };
    window.Bind(wxEVT_MENU_OPEN, onOpen);
    // Once the flag is true, presses Down nItem times and then Return. For example, nItem 3 picks
    // the third command, Save As..., from Clear, Copy, Save As....
    gui_test::CWhen choose([&] { return bMenuOpen; },
                           [nItem] {
                             for (int i = 0; i < nItem; ++i) PressKey(WXK_DOWN);
                             PressKey(WXK_RETURN);
                           });
    const int nMenusBefore = m_host.GetMenusShown();
    gui_test::Click(pane, wxMOUSE_BTN_RIGHT);
    // Waits until the keys have been sent and the menu has closed; the count check then shows
    // exactly one menu was opened.
    EXPECT_TRUE(WaitUntil([&] { return choose.HasFired() && !m_host.IsMenuOpen(); }));
    EXPECT_EQ(m_host.GetMenusShown(), nMenusBefore + 1);
    // Unbinding matters: onOpen refers to the local bMenuOpen, so a later menu opening would
    // otherwise write to a stack variable that no longer exists.
    window.Unbind(wxEVT_MENU_OPEN, onOpen);
  }

  CWxHost m_host{ConsoleIcons()};
  CConsoleDlg m_dlg;
};

// One mouse or key action on the pane. nToLine is used only by kDrag, and kSelectAll uses no line.
struct Gesture {
  enum Kind { kClick, kShiftClick, kCtrlClick, kDrag, kSelectAll } kind;
  int nLine = 0;
  int nToLine = 0;  // kDrag
};

// Points sit 20 px in from a line's left edge at half its height, in screen coordinates, because
// the simulator moves the real pointer.
void Perform(const CPaneView& pane, const Gesture& gesture) {
  auto pointOf = [&](int nLine) {
    const wxRect line = pane.GetLineRect(static_cast<size_t>(nLine));
    return pane.ClientToScreen(wxPoint(line.x + 20, line.y + line.height / 2));
  };
  wxUIActionSimulator sim;
  switch (gesture.kind) {
    case Gesture::kSelectAll:
      PressKey('a', wxMOD_CONTROL);
      return;
    case Gesture::kDrag:
      sim.MouseMove(pointOf(gesture.nLine));
      // The pauses between steps let the toolkit deliver each motion and button event before the
      // next one comes.
      Settle(30);
      sim.MouseDown();
      Settle(30);
      // The drag passes a midpoint line, e.g. (6 + 2) / 2 = 4, so the pane sees motion across the
      // lines in between rather than one jump.
      sim.MouseMove(pointOf((gesture.nLine + gesture.nToLine) / 2));
      Settle(30);
      sim.MouseMove(pointOf(gesture.nToLine));
      Settle(30);
      sim.MouseUp();
      Settle(30);
      return;
    default:
      break;
  }
  // Shift or Ctrl is chosen from the kind; a plain click uses 0, and then no key is pressed.
  const int nModifierKey = gesture.kind == Gesture::kShiftClick  ? WXK_SHIFT
                           : gesture.kind == Gesture::kCtrlClick ? WXK_CONTROL
                                                                 : 0;
  sim.MouseMove(pointOf(gesture.nLine));
  Settle(30);
  // The modifier is held down around the click so the click carries that modifier state.
  if (nModifierKey != 0) sim.KeyDown(nModifierKey);
  sim.MouseClick();
  if (nModifierKey != 0) sim.KeyUp(nModifierKey);
  Settle(30);
}

// Each case seeds the clipboard, performs its gestures, presses Ctrl+C and compares the result.
// Removing the only selected line with Ctrl leaves nothing selected, and a copy then takes the
// whole pane.
TEST_F(PaneWindowTest, LinesSelectedWithTheMouseShiftAndCtrlAreWhatCtrlCCopies) {
  using G = Gesture;
  const struct {
    const char* pszName;
    std::vector<Gesture> gestures;
    std::vector<int> copied;
  } kCases[] = {
      {"a click", {{G::kClick, 2}}, {2}},
      {"a click, then shift", {{G::kClick, 1}, {G::kShiftClick, 4}}, {1, 2, 3, 4}},
      {"shift upwards, then ctrl adds a line apart",
       {{G::kClick, 5}, {G::kShiftClick, 3}, {G::kCtrlClick, 7}},
       {3, 4, 5, 7}},
      {"ctrl takes the only line out: the whole pane",
       {{G::kClick, 4}, {G::kCtrlClick, 4}},
       {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
      {"a drag", {{G::kDrag, 6, 2}}, {2, 3, 4, 5, 6}},
      {"ctrl+A", {{G::kClick, 1}, {G::kSelectAll}}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
  };
  RunDialog(m_host, m_dlg, [&](CDialogWindow& window) {
    Fill(window, IDC_RESULT_PANE);
    CPaneView& pane = *window.FindPane(IDC_RESULT_PANE);
    for (const auto& c : kCases) {
      SCOPED_TRACE(c.pszName);
      PutOnClipboard("before");
      for (const Gesture& gesture : c.gestures) Perform(pane, gesture);
      PressKey('c', wxMOD_CONTROL);
      // Waiting for the text to leave "before" gives the copy up to 2 s to land before its content
      // is checked.
      EXPECT_TRUE(WaitUntil([&] { return ClipboardText() != "before"; }, 2000));
      EXPECT_EQ(ClipboardText(), Joined(c.copied));
    }
    // The selection is shown; the program's own current line is not.
    Perform(pane, {G::kClick, 3});
    Settle(100);
    const wxColour highlight = wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT);
    EXPECT_EQ(LineBackground(pane, 3).GetRGB(), highlight.GetRGB());
    EXPECT_NE(LineBackground(pane, 2).GetRGB(), highlight.GetRGB());
    EXPECT_NE(LineBackground(pane, kLines - 1).GetRGB(), highlight.GetRGB());
    EXPECT_EQ(m_dlg.GetCurSel(IDC_RESULT_PANE), kLines - 1);
    // The pane's lines themselves are untouched.
    EXPECT_EQ(m_dlg.GetItemCount(IDC_RESULT_PANE), kLines);
    EXPECT_EQ(m_dlg.GetItemCount(IDC_RESPONSE_PANE), 0);
    gui_test::EndByClosing(window, m_dlg);
  });
}

// A Result line is added so the check shows that Copy takes only the pane whose menu was opened:
// ten Response lines and none from Result.
TEST_F(PaneWindowTest, CopyFromThePaneMenuWithNothingSelectedTakesTheWholePane) {
  RunDialog(m_host, m_dlg, [&](CDialogWindow& window) {
    Fill(window, IDC_RESPONSE_PANE);
    m_dlg.AppendResultLine("a Result line");
    PutOnClipboard("before");
    ChooseFromPaneMenu(window, *window.FindPane(IDC_RESPONSE_PANE), 2);  // Clear, Copy
    EXPECT_TRUE(WaitUntil([&] { return ClipboardText() != "before"; }, 2000));
    EXPECT_EQ(ClipboardText(), Joined({0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(m_dlg.GetItemCount(IDC_RESPONSE_PANE), kLines);
    EXPECT_EQ(m_dlg.GetItemCount(IDC_RESULT_PANE), 1);
    gui_test::EndByClosing(window, m_dlg);
  });
}

// The file name carries the process id so parallel runs do not collide. strMissing lies in a
// folder that does not exist, so saving there fails.
TEST_F(PaneWindowTest, SaveAsWritesThePanesLinesToTheChosenFileAndSaysWhyWhenItCannot) {
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("qb-pane-gui-" + std::to_string(getpid()) + ".txt");
  const std::string strMissing = (path.parent_path() / "qb-no-such-folder" / "Result.txt").string();
  std::string strAnswer = path.string();
  std::string strSuggested;
  // The chooser records the suggested name and returns strAnswer by reference, so changing
  // strAnswer later redirects the second save.
  m_host.SetSaveFileChooser([&](wxWindow&, const std::string& strName) {
    strSuggested = strName;
    return strAnswer;
  });
  RunDialog(m_host, m_dlg, [&](CDialogWindow& window) {
    Fill(window, IDC_RESULT_PANE);
    m_dlg.AppendResponseLine("a Command Response line");
    CPaneView& pane = *window.FindPane(IDC_RESULT_PANE);
    Perform(pane, {Gesture::kClick, 2});  // a selection does not limit a save
    ChooseFromPaneMenu(window, pane, 3);  // Clear, Copy, Save As...
    EXPECT_TRUE(WaitUntil([&] { return std::filesystem::exists(path); }, 2000));
    EXPECT_EQ(strSuggested, "Result.txt");
    EXPECT_EQ(ReadFile(path), Joined({0, 1, 2, 3, 4, 5, 6, 7, 8, 9}) + "\n");

    strAnswer = strMissing;
    // The CAnswerBox is created before the menu choice, so its timer is already running when the
    // error box's modal loop starts.
    gui_test::CAnswerBox answer;
    ChooseFromPaneMenu(window, pane, 3);
    ASSERT_TRUE(answer.WaitForIt());
    EXPECT_EQ(answer.Seen().strText, FromUtf8("The lines could not be saved to " + strMissing +
                                              ": No such file or directory."));
    gui_test::ExpectIconOfKind(answer.Seen(), MessageIcon::kError);
    EXPECT_EQ(m_dlg.GetItemCount(IDC_RESULT_PANE), kLines);
    gui_test::EndByClosing(window, m_dlg);
  });
  std::filesystem::remove(path);
}

// The Result pane scrolls sideways as far as its widest line reaches: after "Config Desc."
// the widget's own horizontal scroll bar covers the widest line, and the bar and the wheel
// (sideways, or Shift with the vertical wheel) move the view to its end.
TEST_F(PaneWindowTest, TheResultPaneScrollsSidewaysAcrossItsWidestLine) {
  // Open Port must produce at least six Response lines before Config Desc is clicked. The 300 ms
  // pause lets the remaining Result lines arrive and be laid out.
  RunDialog(m_host, m_dlg, [&](CDialogWindow& window) {
    CPaneView& pane = *window.FindPane(IDC_RESULT_PANE);
    const wxWindow& widget = pane;
    gui_test::Click(gui_test::Widget(window, IDC_OPEN_PORT));
    ASSERT_TRUE(WaitUntil([&] { return m_dlg.GetItemCount(IDC_RESPONSE_PANE) >= 6; }));
    gui_test::Click(gui_test::Widget(window, IDC_CONFIG_DESC));
    ASSERT_TRUE(WaitUntil([&] { return m_dlg.GetItemCount(IDC_RESULT_PANE) > 5; }));
    Settle(300);
    int nWidest = 0;
    // The widest line is measured from the pane's store with the pane's own font, in pixels.
    const CPaneStore& lines = m_dlg.Control(IDC_RESULT_PANE)->lines;
    for (size_t i = 0; i < lines.Count(); ++i) {
      nWidest = std::max(nWidest, pane.GetTextExtent(FromUtf8(lines.Line(i))).x);
    }
    // Without a line wider than the pane, nothing below would test sideways scrolling.
    ASSERT_GT(nWidest, pane.GetClientSize().x) << "no line is wider than the pane";
    const int nColumnPx = pane.GetCharWidth();
    // The range is in columns of the character width. For example, 120 columns of 8 px is 960 px,
    // which covers a 950 px line. The qualified wxWindow:: calls use the base class's versions of
    // these functions.
    EXPECT_TRUE(WaitUntil(
        [&] { return widget.wxWindow::GetScrollRange(wxHORIZONTAL) * nColumnPx >= nWidest; }, 2000))
        << widget.wxWindow::GetScrollRange(wxHORIZONTAL) << " columns of " << nColumnPx
        << " px for " << nWidest << " px";
    // A range larger than the thumb means the bar can actually move.
    EXPECT_GT(widget.wxWindow::GetScrollRange(wxHORIZONTAL),
              widget.wxWindow::GetScrollThumb(wxHORIZONTAL));
    // Sideways turns must never move the view vertically.
    const size_t nTopLine = pane.GetVisibleRowsBegin();
    struct Turn {
      const char* pszName;
      gui_test::WheelTurn turn;
      bool bShift;
      int nDirection;  // -1 left, +1 right
    };
    const Turn kTurns[] = {
        {"sideways wheel right", gui_test::WheelTurn::kRight, false, 1},
        {"sideways wheel left", gui_test::WheelTurn::kLeft, false, -1},
        {"shift and the wheel down", gui_test::WheelTurn::kDown, true, 1},
        {"shift and the wheel up", gui_test::WheelTurn::kUp, true, -1},
    };
    // The turns run in order, right before left, so each left turn has room to move back.
    for (const Turn& t : kTurns) {
      SCOPED_TRACE(t.pszName);
      const size_t nColumn = pane.GetVisibleColumnsBegin();
      ASSERT_TRUE(gui_test::TurnWheel(pane, t.turn, 2, t.bShift));
      EXPECT_TRUE(WaitUntil(
          [&] {
            return t.nDirection > 0 ? pane.GetVisibleColumnsBegin() > nColumn
                                    : pane.GetVisibleColumnsBegin() < nColumn;
          },
          2000))
          << "first column " << pane.GetVisibleColumnsBegin() << ", was " << nColumn;
      EXPECT_EQ(pane.GetVisibleRowsBegin(), nTopLine);
    }
    // At the bar's end the widest line's last character is in view.
    pane.ScrollToColumn(pane.GetColumnCount() - 1);
    EXPECT_TRUE(WaitUntil(
        [&] {
          const int nLeft = static_cast<int>(pane.GetVisibleColumnsBegin()) * nColumnPx;
          return nWidest <= nLeft + pane.GetClientSize().x;
        },
        2000));
    gui_test::EndByClosing(window, m_dlg);
  });
}

// Whether anything but the background is drawn on line nLine.
bool LineHasText(const CPaneView& pane, size_t nLine) {
  const wxRect line = pane.GetLineRect(nLine);
  // An empty rectangle counts as a line with nothing drawn.
  if (line.IsEmpty()) return false;
  const wxPoint origin = pane.ClientToScreen(line.GetTopLeft());
  wxBitmap bitmap(line.width, line.height);
  wxMemoryDC memory(bitmap);
  wxScreenDC screen;
  // The whole line rectangle is copied from the screen.
  memory.Blit(0, 0, line.width, line.height, &screen, origin.x, origin.y);
  memory.SelectObject(wxNullBitmap);
  const wxImage image = bitmap.ConvertToImage();
  // The reference colour comes from the line's right end, which this test takes to be bare
  // background.
  const wxColour background = LineBackground(pane, nLine);
  for (int y = 0; y < image.GetHeight(); ++y) {
    for (int x = 0; x < image.GetWidth(); ++x) {
      // Any pixel that differs from the background counts as text.
      if (wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y)) != background) {
        return true;
      }
    }
  }
  return false;
}

// A pane beyond a small memory budget, its oldest lines in the spill file: scrolling back shows
// them, and a selection among them is what Ctrl+C copies.
TEST_F(PaneWindowTest, TheOldestLinesOfASpilledPaneAreShownAndCopied) {
  // With a 1 << 20 byte budget, 200,000 lines must spill more than 2 MiB to the state folder.
  constexpr int kMany = 200'000;  // about 4 MB in the store
  std::string strState = std::filesystem::temp_directory_path() / "qb-pane-gui-XXXXXX";
  // mkdtemp replaces the XXXXXX in the string's own buffer, which is why data() is passed.
  ASSERT_NE(::mkdtemp(strState.data()), nullptr);
  // The budget scope is held in an optional so it can be ended before its folder is deleted.
  std::optional<testing::CPaneBudgetScope> budget(std::in_place, 1 << 20, strState);
  // Line texts count from 1: line(0) is "Data1: 0xA5".
  auto line = [](int n) { return "Data" + std::to_string(n + 1) + ": 0xA5"; };
  RunDialog(m_host, m_dlg, [&](CDialogWindow& window) {
    for (int n = 0; n < kMany; ++n) m_dlg.AppendResultLine(line(n));
    CPaneView& pane = *window.FindPane(IDC_RESULT_PANE);
    ASSERT_TRUE(WaitUntil([&] { return pane.GetShownLineCount() == kMany; }));
    ASSERT_GT(m_dlg.Control(IDC_RESULT_PANE)->lines.SpilledBytes(), 2u << 20);
    EXPECT_TRUE(WaitUntil([&] { return pane.IsLineInView(kMany - 1); }));
    // Focus goes to the pane so that the Home key reaches it.
    pane.SetFocus();
    PressKey(WXK_HOME);
    ASSERT_TRUE(WaitUntil([&] { return pane.IsLineInView(0); }));
    Settle(100);
    EXPECT_TRUE(LineHasText(pane, 0));
    EXPECT_TRUE(LineHasText(pane, 3));
    PutOnClipboard("before");
    Perform(pane, {Gesture::kClick, 1});
    Perform(pane, {Gesture::kShiftClick, 3});
    PressKey('c', wxMOD_CONTROL);
    EXPECT_TRUE(WaitUntil([&] { return ClipboardText() != "before"; }, 2000));
    // A click on row 1 and a Shift click on row 3 copy line(1) through line(3), the texts "Data2"
    // to "Data4".
    EXPECT_EQ(ClipboardText(), line(1) + "\n" + line(2) + "\n" + line(3));
    gui_test::EndByClosing(window, m_dlg);
  });
  budget.reset();
  std::filesystem::remove_all(strState);
}

// The placement of every widget, by its place in the template.
std::map<size_t, wxRect> Placement(CDialogWindow& window) {
  // Keyed by index in the template; controls without a window are left out, so comparing two maps
  // also compares which controls have windows.
  std::map<size_t, wxRect> placement;
  for (size_t i = 0; i < window.Model().Controls().size(); ++i) {
    if (const wxWindow* pWidget = window.ControlWindowAt(i)) placement[i] = pWidget->GetRect();
  }
  return placement;
}

TEST_F(PaneWindowTest, AnEnlargedConsoleGivesItsRoomToThePanesAndKeepsEveryOtherControl) {
  // The window grows by 300 px in width and 200 px in height.
  constexpr int kWider = 300, kTaller = 200;
  RunDialog(m_host, m_dlg, [&](CDialogWindow& window) {
    CPaneView& response = *window.FindPane(IDC_RESPONSE_PANE);
    CPaneView& result = *window.FindPane(IDC_RESULT_PANE);
    // Counts of fully visible lines, used below as a sign that a new layout has taken effect.
    const size_t nResponseLines = response.GetFullLinesInView();
    const size_t nResultLines = result.GetFullLinesInView();
    const std::map<size_t, wxRect> before = Placement(window);
    wxRect clearAllBefore = window.FindControlWindow(IDC_CLEAR_ALL)->GetRect();
    const wxSize client = window.GetClientSize();
    EXPECT_EQ(window.GetMinClientSize(), client);  // never smaller than the template

    // What a window manager does when the person drags the corner or maximises.
    window.SetClientSize(client.x + kWider, client.y + kTaller);
    ASSERT_TRUE(WaitUntil([&] { return response.GetFullLinesInView() > nResponseLines; }));
    EXPECT_GT(result.GetFullLinesInView(), nResultLines);
    const wxRect clearAll = window.FindControlWindow(IDC_CLEAR_ALL)->GetRect();
    // Clear All keeps its size and moves by the full extra width and height, staying at the bottom
    // right.
    clearAllBefore.Offset(kWider, kTaller);
    EXPECT_EQ(clearAll, clearAllBefore);
    const wxRect responseRect = response.GetRect();
    const wxRect resultRect = result.GetRect();
    // The panes stay side by side, the Result pane stays above Clear All, and the status bar spans
    // the whole new width at the bottom.
    EXPECT_LT(responseRect.GetRight(), resultRect.GetLeft());
    EXPECT_LE(resultRect.GetBottom(), clearAll.GetTop());
    EXPECT_LE(responseRect.GetBottom(), window.StatusBar()->GetPosition().y);
    EXPECT_EQ(window.StatusBar()->GetRect(),
              wxRect(0, client.y + kTaller - window.StatusBar()->GetSize().y, client.x + kWider,
                     window.StatusBar()->GetSize().y));

    const std::map<size_t, wxRect> after = Placement(window);
    int nGrew = 0;
    for (const auto& [nControl, rect] : before) {
      const ControlTemplate& t = *m_dlg.Controls()[nControl].pTemplate;
      SCOPED_TRACE("control " + std::to_string(nControl) + " (id " + std::to_string(t.nId) +
                   ", \"" + t.strText + "\")");
      // The room goes to both panes, Clear All and the two group boxes named by their captions;
      // every other control must keep its exact rectangle.
      const bool bTakesRoom = t.nId == IDC_RESPONSE_PANE || t.nId == IDC_RESULT_PANE ||
                              t.nId == IDC_CLEAR_ALL ||
                              (t.kind == ControlKind::kGroupBox &&
                               (t.strText == "Result" || t.strText == "Command Response"));
      if (!bTakesRoom) {
        EXPECT_EQ(after.at(nControl), rect);
      } else if (t.nId != IDC_CLEAR_ALL) {
        // Each pane and its group box: half the extra width, all the extra height.
        EXPECT_EQ(after.at(nControl).GetSize(), rect.GetSize() + wxSize(kWider / 2, kTaller));
        ++nGrew;
      }
    }
    // Four controls grew: both panes and both group boxes, which also shows that both captions
    // were matched.
    EXPECT_EQ(nGrew, 4);

    // Back to the template's size, everything is where the template put it.
    window.SetClientSize(client);
    // Waits until the smaller layout has taken effect before comparing placements.
    ASSERT_TRUE(WaitUntil([&] { return response.GetFullLinesInView() == nResponseLines; }));
    EXPECT_EQ(Placement(window), before);
    gui_test::ExpectWindowShowsModel(window);
    gui_test::EndByClosing(window, m_dlg);
  });
}

// "Time Stamps" and "Log to File..." from the pane menu of a real window: the panes draw and
// measure their lines with the stamps, and the log's file is in the status bar while it runs.
TEST_F(PaneWindowTest, TimeStampsAndTheLogFromThePaneMenu) {
  std::string strDir = std::filesystem::temp_directory_path() / "qb-pane-log-gui-XXXXXX";
  ASSERT_NE(::mkdtemp(strDir.data()), nullptr);
  // The choice is remembered: in a settings file of the test's own.
  const char* pszConfig = std::getenv("XDG_CONFIG_HOME");
  // The old value is kept so it can be restored, or unset again, after the test.
  const std::optional<std::string> oldConfig =
      pszConfig != nullptr ? std::optional<std::string>(pszConfig) : std::nullopt;
  ::setenv("XDG_CONFIG_HOME", (strDir + "/config").c_str(), 1);
  const std::string strLog = strDir + "/pane.log";
  // The log chooser returns a fixed path without showing a dialog.
  m_host.SetLogFileChooser([&](wxWindow&, const std::string&) { return strLog; });
  // Returns "<no field>" when the bar is missing or has too few fields, so the waits never read a
  // field that is not there and failures still print something.
  auto statusField = [](CDialogWindow& window, int n) {
    wxStatusBar* pBar = window.StatusBar();
    return pBar != nullptr && pBar->GetFieldsCount() > n ? ToUtf8(pBar->GetStatusText(n))
                                                         : std::string("<no field>");
  };
  RunDialog(m_host, m_dlg, [&](CDialogWindow& window) {
    Fill(window, IDC_RESULT_PANE);
    CPaneView& pane = *window.FindPane(IDC_RESULT_PANE);
    const int nBareWidth = pane.GetTextExtent(FromUtf8(PaneLine(kLines - 1))).x;
    ASSERT_TRUE(WaitUntil([&] { return pane.GetContentWidth() >= nBareWidth; }, 2000));
    const int nWidthBefore = pane.GetContentWidth();
    const size_t nPaints = pane.GetPaintCount();
    // Clear, Copy, Save As..., Reopen When Back, Time Stamps
    ChooseFromPaneMenu(window, pane, 5);
    EXPECT_TRUE(m_dlg.PaneTimeStampsShown());
    // The lines are drawn again, wider by the stamp, and the view stays where it was.
    EXPECT_TRUE(WaitUntil([&] { return pane.GetPaintCount() > nPaints; }, 2000));
    EXPECT_TRUE(pane.WasLinePainted(0));
    // The stamp's width is measured from sample text of the same shape, followed by a blank.
    EXPECT_EQ(pane.GetContentWidth(), nWidthBefore + pane.GetTextExtent("00:00:00.000 ").x);
    EXPECT_EQ(pane.GetVisibleRowsBegin(), 0u);

    ChooseFromPaneMenu(window, pane, 6);  // Log to File...
    // The log's file appears in status field 3 while the log runs.
    EXPECT_TRUE(WaitUntil([&] { return statusField(window, 3) == "Log: " + strLog; }, 2000))
        << statusField(window, 3);
    // Appended while logging, so exactly one record reaches the log file.
    m_dlg.AppendResponseLine("logged");
    ChooseFromPaneMenu(window, pane, 6);  // chosen again: the log stops
    EXPECT_TRUE(WaitUntil([&] { return statusField(window, 3).empty(); }, 2000))
        << statusField(window, 3);
    const std::string strLogged = ReadFile(strLog);
    // The first 12 characters of the record are its stamp and vary, so only the size and the rest
    // are compared.
    ASSERT_EQ(strLogged.size(), 12 + std::string("\t1001\tlogged\n").size()) << strLogged;
    EXPECT_EQ(strLogged.substr(12), "\t1001\tlogged\n");

    ChooseFromPaneMenu(window, pane, 5);  // stamps off again
    EXPECT_FALSE(m_dlg.PaneTimeStampsShown());
    // With stamps off, the content width returns to its earlier value.
    EXPECT_EQ(pane.GetContentWidth(), nWidthBefore);
    gui_test::EndByClosing(window, m_dlg);
  });
  // XDG_CONFIG_HOME is restored before the folder holding the test's config is removed.
  if (oldConfig) {
    ::setenv("XDG_CONFIG_HOME", oldConfig->c_str(), 1);
  } else {
    ::unsetenv("XDG_CONFIG_HOME");
  }
  std::filesystem::remove_all(strDir);
}

// Each of the three dialogs runs in turn under one shared host; only the console gets a resize
// border and a maximise box.
TEST(WindowSizeTest, OnlyTheConsoleCanBeResizedAndMaximised) {
  CWxHost host{ConsoleIcons()};
  SetDialogHost(&host);
  CConsoleDlg console;
  CDialog writer(WriterDialogTemplate());
  CDialog about(WriterAboutTemplate());
  const struct {
    const char* pszName;
    CDialog& dlg;
    bool bResizable;
  } kWindows[] = {{"console", console, true}, {"writer", writer, false}, {"about", about, false}};
  for (const auto& w : kWindows) {
    SCOPED_TRACE(w.pszName);
    RunDialog(host, w.dlg, [&](CDialogWindow& window) {
      EXPECT_EQ(window.HasFlag(wxRESIZE_BORDER), w.bResizable);
      EXPECT_EQ(window.HasFlag(wxMAXIMIZE_BOX), w.bResizable);
      gui_test::EndByClosing(window, w.dlg);
    });
  }
  SetDialogHost(nullptr);
}

}  // namespace
}  // namespace qb

int main(int argc, char** argv) {
  // The tests are run through RunGuiTests rather than directly from main.
  return qb::gui_test::RunGuiTests(argc, argv);
}

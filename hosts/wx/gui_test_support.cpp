/*
 * Implements the helpers declared in gui_test_support.h. Waits and pauses pump whichever event
 * loop is active in 10 ms slices, or sleep when none is running. Input goes through
 * wxUIActionSimulator, and each input is followed by a short settle. Typing waits until an event
 * filter has counted as many non-modifier key releases as the text has bytes. RunDialog installs a
 * shown handler on the host, runs the test's steps inside the dialog's own modal loop, and clears
 * the handler once DoModal returns. RunGuiTests must serve as main: it points HOME, the XDG
 * folders and the working directory at a fresh temporary folder, runs every test inside the
 * toolkit, then deletes that folder.
 */
#include "hosts/wx/gui_test_support.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/eventfilter.h>
#include <wx/evtloop.h>
#include <wx/radiobut.h>
#include <wx/stopwatch.h>
#include <wx/textctrl.h>
#include <wx/tglbtn.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "emulator/emulator.h"
#include "hosts/wx/pane_view.h"
#include "hosts/wx/program_icons.h"
#include "hosts/wx/readable_colour.h"
#include "hosts/wx/wx_program.h"
#include "hosts/wx/wx_text.h"

namespace qb::gui_test {
namespace {

// Dispatches events for up to nMs from the loop running now, which may be a modal dialog's or a
// menu's nested loop; with no active loop it only sleeps, so callers still see the time pass.
void RunLoopOnce(int nMs) {
  wxEventLoopBase* pLoop = wxEventLoopBase::GetActive();
  if (pLoop != nullptr) {
    pLoop->DispatchTimeout(static_cast<unsigned long>(nMs));
  } else {
    wxMilliSleep(static_cast<unsigned long>(nMs));
  }
}

// Installed as the toolkit's assert handler in RunGuiTests, so a toolkit assertion becomes a
// non-fatal test failure at the assertion's own source file and line.
void ReportAssertion(const wxString& file, int line, const wxString& func, const wxString& cond,
                     const wxString& msg) {
  ADD_FAILURE_AT(file.utf8_str().data(), line)
      << "toolkit assertion in " << func.utf8_str().data() << ": " << cond.utf8_str().data() << " "
      << msg.utf8_str().data();
}

std::string MakeSandbox() {
  // mkdtemp replaces the trailing XXXXXX in place and needs a writable NUL-terminated buffer,
  // hence the copy into a vector rather than the string's c_str().
  std::string strTemplate = (std::filesystem::temp_directory_path() / "qb-wx-XXXXXX").string();
  std::vector<char> name(strTemplate.begin(), strTemplate.end());
  name.push_back('\0');
  // An empty result makes RunGuiTests exit with 2 before any test runs.
  if (::mkdtemp(name.data()) == nullptr) return {};
  std::string strDir = name.data();
  for (const char* pszSub : {"home", "config", "state"}) {
    std::filesystem::create_directories(strDir + "/" + pszSub);
  }
  ::setenv("HOME", (strDir + "/home").c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (strDir + "/config").c_str(), 1);
  ::setenv("XDG_STATE_HOME", (strDir + "/state").c_str(), 1);
  // Changing directory comes last, so files a test writes by relative path land in the sandbox;
  // failing here also returns empty, although the environment has already been changed.
  if (::chdir(strDir.c_str()) != 0) return {};
  return strDir;
}

}  // namespace

// fnReady is checked before each 10 ms slice; after the timeout it is evaluated once more, so a
// condition that turned true during the last slice still counts.
bool WaitUntil(const std::function<bool()>& fnReady, int nTimeoutMs) {
  wxStopWatch watch;
  while (!fnReady()) {
    if (watch.Time() > nTimeoutMs) return fnReady();
    RunLoopOnce(10);
  }
  return true;
}

std::vector<std::string> PaneLines(const CDialog& dlg, int nId) {
  std::vector<std::string> lines;
  // Each string_view is copied into a std::string, so the returned vector owns its text.
  dlg.Control(nId)->lines.ForEach(0, SIZE_MAX, [&](std::string_view line) {
    lines.emplace_back(line);
    return true;
  });
  return lines;
}

void EndByClosing(CDialogWindow& window, const CDialog& dlg) {
  // What the window manager sends for the close box; there is no window manager under Xvfb.
  window.Close();
  // The close is handled through the event loop, so this waits for the model to end and then
  // requires kIdCancel, the result a close box gives.
  EXPECT_TRUE(WaitUntil([&] { return dlg.IsEnded(); }));
  EXPECT_EQ(dlg.Result(), kIdCancel);
}

// Unlike WaitUntil it never returns early; with nMs of 0 or less it returns without pumping at
// all.
void Settle(int nMs) {
  wxStopWatch watch;
  while (watch.Time() < nMs) RunLoopOnce(10);
}

wxPoint CentreOf(const wxWindow& window) {
  const wxSize size = window.GetSize();
  return window.GetScreenPosition() + wxPoint(size.x / 2, size.y / 2);
}

// The pointer moves to the widget's centre and clicks there, so the click goes to whatever window
// is on top at that spot; the settles let motion be processed before the click and the release
// before the caller goes on.
void Click(const wxWindow& window, int nButton) {
  wxUIActionSimulator sim;
  sim.MouseMove(CentreOf(window));
  Settle(30);
  sim.MouseClick(nButton);
  Settle(30);
}

void PressKey(int nKey, int nModifiers) {
  wxUIActionSimulator sim;
  // Char sends the key with its modifiers; PressKey('a', wxMOD_CONTROL) is the Ctrl+A used below
  // to select an edit's whole text.
  sim.Char(nKey, nModifiers);
  Settle(30);
}

// Counts the releases of keys other than modifiers, whatever window has the focus.
class CKeyReleaseCounter final : public wxEventFilter {
 public:
  // Registering in the constructor and removing in the destructor ties the filter to this object's
  // scope; the toolkit must not keep calling a counter that has been destroyed.
  CKeyReleaseCounter() { wxEvtHandler::AddFilter(this); }
  ~CKeyReleaseCounter() override { wxEvtHandler::RemoveFilter(this); }
  CKeyReleaseCounter(const CKeyReleaseCounter&) = delete;
  CKeyReleaseCounter& operator=(const CKeyReleaseCounter&) = delete;

  int FilterEvent(wxEvent& event) override {
    if (event.GetEventType() == wxEVT_KEY_UP) {
      const int nKey = static_cast<wxKeyEvent&>(event).GetKeyCode();
      // Modifier releases are left out so the count matches the number of characters even when one
      // needs Shift: "1aB" counts 3.
      if (nKey != WXK_SHIFT && nKey != WXK_CONTROL && nKey != WXK_ALT && nKey != WXK_RAW_CONTROL) {
        ++m_nReleases;
      }
    }
    // Event_Skip lets every event go on to its normal handlers; the filter only observes.
    return Event_Skip;
  }
  size_t Releases() const { return m_nReleases; }

 private:
  size_t m_nReleases = 0;
};

void TypeText(const char* pszText) {
  // The keys wait in the X server and the window's queue; under load a fixed pause ended
  // before the window had taken all of them, and a test then read half the text.
  CKeyReleaseCounter releases;
  wxUIActionSimulator sim;
  sim.Text(pszText);
  const size_t nKeys = std::strlen(pszText);
  // The wait's result is not checked: after 5000 ms typing goes on, and a test then fails on the
  // text it reads.
  WaitUntil([&] { return releases.Releases() >= nKeys; }, 5000);
  // After the last release, the widget's handlers still need a moment to pass the text to the
  // model.
  Settle(30);
}

CWhen::CWhen(std::function<bool()> fnReady, std::function<void()> fnAction)
    : m_fnReady(std::move(fnReady)), m_fnAction(std::move(fnAction)) {
  m_timer.Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
    // m_bFired is set before fnAction runs, so a tick queued before Stop, or one dispatched by a
    // loop that fnAction itself runs, cannot start the action a second time.
    if (m_bFired || !m_fnReady()) return;
    m_bFired = true;
    m_timer.Stop();
    m_fnAction();
  });
  // Polls every 20 ms from construction; the destructor stops the timer so no tick reaches a
  // destroyed object.
  m_timer.Start(20);
}

CWhen::~CWhen() {
  m_timer.Stop();
}

int RunDialog(CWxHost& host, CDialog& dlg, const std::function<void(CDialogWindow&)>& fnSteps,
              const std::function<void(CDialogWindow&)>& fnNested) {
  // Keeps fnSteps to a single run even if the host reports this model's window shown again.
  bool bStepsRan = false;
  host.SetShownHandler([&](CDialogWindow& window) {
    // Windows of any other model, such as a dialog that a step opens, go to fnNested instead.
    if (&window.Model() != &dlg) {
      if (fnNested) fnNested(window);
      return;
    }
    if (bStepsRan) return;
    bStepsRan = true;
    fnSteps(window);
    // If the steps left the dialog open, DoModal would never return; ending it as a cancel lets
    // the test program go on.
    if (!dlg.IsEnded()) {
      ADD_FAILURE() << "the dialog is still open after the test's steps";
      dlg.EndDialog(kIdCancel);
      window.EndIfModelEnded();
    }
  });
  // The shown handler is called from inside this modal loop, so fnSteps runs while the dialog is
  // modal.
  const int nResult = dlg.DoModal();
  // The handler captures this call's locals by reference and must not outlive them.
  host.SetShownHandler({});
  EXPECT_TRUE(bStepsRan) << "the dialog's window was never painted";
  return nResult;
}

// Controls are matched to widgets by index through ControlWindowAt, and each widget's geometry is
// recomputed from dialog units with the window's base units.
void ExpectWindowShowsModel(CDialogWindow& window) {
  CDialog& dlg = window.Model();
  const DialogTemplate& tmpl = dlg.Template();
  const BaseUnits& units = window.Units();
  EXPECT_EQ(window.GetTitle(), FromUtf8(tmpl.strCaption));
  // The template's area keeps its size; a status bar, when the model keeps one, sits below it.
  const int cyStatus = window.StatusBar() == nullptr ? 0 : window.StatusBar()->GetSize().y;
  EXPECT_EQ(window.GetClientSize(),
            wxSize(DialogXToPixels(units, tmpl.cx), DialogYToPixels(units, tmpl.cy) + cyStatus));
  EXPECT_EQ(window.GetFont().GetFaceName(), FromUtf8(InstalledFontFace(tmpl.strFont)));
  // Every size a desktop may ask for is there as drawn, not scaled from another.
  const wxIconBundle& icons = window.GetIcons();
  for (int nSize : kProgramIconSizes) {
    const wxIcon icon = icons.GetIcon(wxSize(nSize, nSize), wxIconBundle::FALLBACK_NONE);
    EXPECT_TRUE(icon.IsOk()) << "no icon of " << nSize << " px";
    if (icon.IsOk()) {
      EXPECT_EQ(icon.GetSize(), wxSize(nSize, nSize));
    }
  }
  const std::vector<ControlState>& controls = dlg.Controls();
  for (size_t i = 0; i < controls.size(); ++i) {
    const ControlState& state = controls[i];
    const ControlTemplate& t = *state.pTemplate;
    SCOPED_TRACE("control " + std::to_string(i) + " (id " + std::to_string(t.nId) + ", \"" +
                 t.strText + "\")");
    wxWindow* pWidget = window.ControlWindowAt(i);
    ASSERT_NE(pWidget, nullptr);
    const bool bDropDown =
        t.kind == ControlKind::kDropDownList || t.kind == ControlKind::kDropDownCombo;
    // Drop-down lists and combo boxes are expected at kDropDownHeight, not at the template's cy.
    const PixelRect rect =
        DialogRectToPixels(units, t.x, t.y, t.cx, bDropDown ? kDropDownHeight : t.cy);
    EXPECT_EQ(pWidget->GetPosition(), wxPoint(rect.x, rect.y));
    // Icon controls are checked for position only.
    if (t.kind != ControlKind::kIcon) {
      EXPECT_EQ(pWidget->GetSize(), wxSize(rect.cx, rect.cy));
    }
    EXPECT_EQ(pWidget->IsShown(), state.bVisible);
    EXPECT_EQ(pWidget->IsThisEnabled(), state.bEnabled);
    const wxString text = FromUtf8(state.strText);
    // The first widget type that matches decides which of the model's fields is compared; any
    // other kind except an icon is compared by its label.
    if (auto* pEdit = dynamic_cast<wxTextCtrl*>(pWidget)) {
      EXPECT_EQ(pEdit->GetValue(), text);
    } else if (auto* pCombo = dynamic_cast<wxComboBox*>(pWidget)) {
      EXPECT_EQ(pCombo->GetValue(), text);
      EXPECT_EQ(pCombo->GetCount(), state.items.size());
    } else if (auto* pChoice = dynamic_cast<wxChoice*>(pWidget)) {
      EXPECT_EQ(pChoice->GetSelection(), state.nSel);
      EXPECT_EQ(pChoice->GetCount(), state.items.size());
    } else if (auto* pToggle = dynamic_cast<wxToggleButton*>(pWidget)) {
      EXPECT_EQ(pToggle->GetValue(), state.nCheck != 0);
      EXPECT_EQ(pToggle->GetLabel(), text);
    } else if (auto* pCheck = dynamic_cast<wxCheckBox*>(pWidget)) {
      EXPECT_EQ(pCheck->GetValue(), state.nCheck != 0);
      EXPECT_EQ(pCheck->GetLabel(), text);
    } else if (auto* pRadio = dynamic_cast<wxRadioButton*>(pWidget)) {
      EXPECT_EQ(pRadio->GetValue(), state.nCheck != 0);
      EXPECT_EQ(pRadio->GetLabel(), text);
    } else if (auto* pPane = dynamic_cast<CPaneView*>(pWidget)) {
      EXPECT_EQ(pPane->GetShownLineCount(), state.lines.Count());
    } else if (t.kind != ControlKind::kIcon) {
      EXPECT_EQ(pWidget->GetLabel(), text);
    }
    // A widget that takes input must accept keyboard focus exactly when its template has
    // kStyleTabStop and the model keeps it visible and enabled.
    const bool bTakesInput = t.kind != ControlKind::kLabel && t.kind != ControlKind::kGroupBox &&
                             t.kind != ControlKind::kIcon;
    if (bTakesInput) {
      EXPECT_EQ(pWidget->CanAcceptFocusFromKeyboard(),
                (t.nStyle & kStyleTabStop) != 0 && state.bVisible && state.bEnabled);
    }
    if ((t.nStyle & kStyleDefaultButton) != 0) {
      EXPECT_EQ(window.GetDefaultItem(), pWidget);
    }
    if (std::optional<uint32_t> colour = dlg.GetControlTextColor(t.nId)) {
      // The model's colour, lightened only where the theme's field is too dark for it.
      const wxColour bg = pWidget->GetBackgroundColour();
      // The background is packed as 0xRRGGBB for ReadableTextColour, so (0x30, 0x30, 0x30) becomes
      // 0x303030; the result is then split back into channels.
      const uint32_t nShown =
          ReadableTextColour(*colour, (static_cast<uint32_t>(bg.Red()) << 16) |
                                          (static_cast<uint32_t>(bg.Green()) << 8) | bg.Blue());
      EXPECT_EQ(pWidget->GetForegroundColour().GetRGB(),
                wxColour((nShown >> 16) & 0xFF, (nShown >> 8) & 0xFF, nShown & 0xFF).GetRGB());
    }
  }
}

// Traced for a plain edit: "1aB" leaves the caret at 3, two Lefts move it to 1, and "7" gives
// "17aB". For digits only: "1" leaves the caret at 1, the first Left reaches 0, the second stays
// there, and "7" gives "71".
void ExpectTypingLandsInEveryEdit(CDialogWindow& window) {
  CDialog& dlg = window.Model();
  struct Expected {
    uint32_t nStyle;  // the typing rule's styles the case stands for
    const char* pszAfterTyping;
    const char* pszAfterInsert;
  };
  // "1aB" is typed, then Left twice and "7": the caret must be where the person left it. Four
  // characters in all fit the shortest typing limit.
  const Expected kByStyle[] = {
      {0, "1aB", "17aB"},
      {kStyleDigitsOnly, "1", "71"},
      {kStyleUpperCase, "1AB", "17AB"},
  };
  int nEdits = 0;
  for (const ControlState& state : dlg.Controls()) {
    const ControlTemplate& t = *state.pTemplate;
    if (t.kind != ControlKind::kEdit && t.kind != ControlKind::kDropDownCombo) continue;
    if (!state.bVisible) continue;
    SCOPED_TRACE("control " + std::to_string(t.nId));
    // A disabled edit takes no typing, so it is enabled through the model; it is not disabled
    // again afterwards.
    if (!state.bEnabled) dlg.EnableDlgItem(t.nId, true);
    // Only the digit and upper-case bits pick the row; a style with both bits matches none, and
    // the assertion below fails.
    const uint32_t nRule = t.nStyle & (kStyleDigitsOnly | kStyleUpperCase);
    const Expected* pExpected = nullptr;
    for (const Expected& e : kByStyle) {
      if (e.nStyle == nRule) pExpected = &e;
    }
    ASSERT_NE(pExpected, nullptr) << "no expectation for style " << nRule;
    wxWindow& widget = *window.FindControlWindow(t.nId);
    // A reference dynamic_cast throws std::bad_cast if the widget is not a text entry.
    auto& entry = dynamic_cast<wxTextEntry&>(widget);
    Click(widget);
    // Ctrl+A selects any text already there, so the typing replaces it.
    PressKey('a', wxMOD_CONTROL);
    TypeText("1aB");
    EXPECT_TRUE(
        WaitUntil([&] { return dlg.GetDlgItemText(t.nId) == pExpected->pszAfterTyping; }, 2000))
        << "model holds \"" << dlg.GetDlgItemText(t.nId) << "\"";
    PressKey(WXK_LEFT);
    PressKey(WXK_LEFT);
    TypeText("7");
    EXPECT_TRUE(
        WaitUntil([&] { return dlg.GetDlgItemText(t.nId) == pExpected->pszAfterInsert; }, 2000))
        << "model holds \"" << dlg.GetDlgItemText(t.nId) << "\"";
    Settle(30);
    // Once the model matches, the widget must show the same text.
    EXPECT_EQ(entry.GetValue(), FromUtf8(dlg.GetDlgItemText(t.nId)));
    ++nEdits;
  }
  EXPECT_GT(nEdits, 0) << "the window has no edit to type into";
}

int RunGuiTests(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  const std::string strSandbox = MakeSandbox();
  if (strSandbox.empty()) return 2;
  const int nResult = RunWxProgram(argc, argv, [] {
    // Set inside the toolkit's program, before any test runs.
    wxSetAssertHandler(ReportAssertion);
    RegisterEmulatedBridge();
    return RUN_ALL_TESTS();
  });
  // The error_code overload keeps a failed removal from throwing or changing the tests' result.
  std::error_code ec;
  std::filesystem::remove_all(strSandbox, ec);
  return nResult;
}

}  // namespace qb::gui_test

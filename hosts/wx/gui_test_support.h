// Driving real windows in tests: a person's input through the toolkit's own event path
// (synthetic X input events), waits that keep the event loop running, and actions that fire
// while a handler runs loops of its own (a pause that pumps messages, a pop-up menu, a
// nested dialog).
#pragma once

#include <wx/timer.h>
#include <wx/uiaction.h>

#include <functional>
#include <string>
#include <vector>

#include "hosts/wx/dialog_window.h"
#include "hosts/wx/wx_host.h"

namespace qb::gui_test {

// Runs the event loop until fnReady holds or nTimeoutMs pass; returns fnReady().
bool WaitUntil(const std::function<bool()>& fnReady, int nTimeoutMs = 10000);
// Runs the event loop for nMs.
void Settle(int nMs);

// The widget that shows control nId of window.
inline wxWindow& Widget(CDialogWindow& window, int nId) {
  return *window.FindControlWindow(nId);
}
wxPoint CentreOf(const wxWindow& window);  // in screen coordinates
void Click(const wxWindow& window, int nButton = wxMOUSE_BTN_LEFT);
void PressKey(int nKey, int nModifiers = wxMOD_NONE);
void TypeText(const char* pszText);
// Closes the window as its close box does and expects that to end dlg as a cancel.
void EndByClosing(CDialogWindow& window, const CDialog& dlg);
// The lines list box nId of dlg holds now.
std::vector<std::string> PaneLines(const CDialog& dlg, int nId);

// Polls fnReady from a timer, which fires in whatever loop runs (a handler's pause, a menu,
// a nested dialog), and runs fnAction once when it holds.
class CWhen {
 public:
  CWhen(std::function<bool()> fnReady, std::function<void()> fnAction);
  ~CWhen();
  CWhen(const CWhen&) = delete;
  CWhen& operator=(const CWhen&) = delete;
  bool HasFired() const { return m_bFired; }

 private:
  std::function<bool()> m_fnReady;
  std::function<void()> m_fnAction;
  wxTimer m_timer;
  bool m_bFired = false;
};

// Shows dlg through host and runs fnSteps once its window has been painted; fnNested runs for
// every other window shown meanwhile (a nested dialog). The steps must end the dialog; if
// they do not, that is a failure and the dialog is ended for them. Returns the result.
int RunDialog(CWxHost& host, CDialog& dlg, const std::function<void(CDialogWindow&)>& fnSteps,
              const std::function<void(CDialogWindow&)>& fnNested = {});

// Checks that the window shows every control of its model as the model holds it: placed from
// dialog units, visible, enabled, text, marks, selections, lines, colours, tab stops and the
// default button.
void ExpectWindowShowsModel(CDialogWindow& window);

// Types through the toolkit into every visible edit and combo box of the window (a disabled one
// is enabled first) and checks, for each, that the model and the widget hold what a person
// typing there expects: the text itself, then one more key typed with the caret moved back.
void ExpectTypingLandsInEveryEdit(CDialogWindow& window);

// main() of a GUI test program: fresh HOME, XDG folders and working directory; the toolkit
// started; its assertion failures reported as test failures; the emulated bridge registered.
int RunGuiTests(int argc, char** argv);

}  // namespace qb::gui_test

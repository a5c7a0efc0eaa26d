// The desktop host: shows each dialog model as a wxWidgets window, runs it modally, shows
// message boxes and pop-up menus, and carries lines from worker threads to the UI thread.
#pragma once

#include <wx/dialog.h>
#include <wx/event.h>
#include <wx/iconbndl.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dialog/dialog.h"
#include "hosts/wx/quit_watcher.h"
#include "hosts/wx/rate_limited_call.h"

namespace qb {

class CDialogWindow;

class CWxHost final : public IDialogHost {
 public:
  // Lines from other threads are taken in at most once in this many milliseconds (a frame):
  // 25 frames a second follow a stream as fast as anyone reads it, at half the cost of 50.
  static constexpr long kLineFrameMs = 40;
  static constexpr long kIdleUpdateMs = 100;

  // icons: the program icon, shown by every window and by icon controls. strProgram: the name
  // the program was called by, for lines on standard error (the dialog's name when empty).
  explicit CWxHost(wxIconBundle icons, std::string strProgram = {});
  ~CWxHost() override;

  const wxIconBundle& Icons() const { return m_icons; }
  // For the windows shown from now on.
  void SetIcons(wxIconBundle icons) { m_icons = std::move(icons); }
  wxBitmap IconBitmap() const;

  // Runs once for every window, after its first paint, from the window's event loop.
  void SetShownHandler(std::function<void(CDialogWindow&)> fnShown) {
    m_fnShown = std::move(fnShown);
  }
  void NotifyShown(CDialogWindow& window);

  // The window of a running dialog, or null; the innermost running window.
  CDialogWindow* FindWindow(const CDialog& dlg) const;
  CDialogWindow* ActiveWindow() const;
  // Asks for the file a pane is saved to: given the window and a suggested name, returns the
  // chosen path or empty. The toolkit's file dialog unless replaced (tests answer for it).
  using SaveFileChooser = std::function<std::string(wxWindow& parent, const std::string& strName)>;
  void SetSaveFileChooser(SaveFileChooser fnChoose) { m_fnChooseSaveFile = std::move(fnChoose); }
  // Likewise for the file the panes' lines are logged to (appended to, so no overwrite prompt).
  void SetLogFileChooser(SaveFileChooser fnChoose) { m_fnChooseLogFile = std::move(fnChoose); }

  // How many pop-up menus the dialogs have shown, and whether one is open now.
  int GetMenusShown() const { return m_nMenusShown; }
  bool IsMenuOpen() const { return m_bMenuOpen; }
  // How many times lines from other threads have been taken in.
  size_t GetLineDrainCount() const { return m_nLineDrains; }
  // How many runs of the desktop's opener have ended; a failed one's box is queued by then.
  int GetOpenersEnded() const { return m_nOpenersEnded.load(); }

  int RunModal(CDialog& dlg) override;
  void OnControlChanged(CDialog& dlg, int nId) override;
  void OnLineAdded(CDialog& dlg, int nId, size_t nIndex) override;
  void OnListCleared(CDialog& dlg, int nId) override;
  void OnStatusChanged(CDialog& dlg) override;
  void ShowMessageBox(CDialog& dlg, const std::string& strText, const std::string& strTitle,
                      MessageIcon icon) override;
  int TrackPopupMenu(CDialog& dlg, const MenuTemplate& menu, int x, int y) override;
  void ShellOpen(const std::string& strPath) override;
  void SetClipboardText(CDialog& dlg, const std::string& strText) override;
  std::string ChooseSaveFile(CDialog& dlg, const std::string& strName) override;
  std::string ChooseLogFile(CDialog& dlg, const std::string& strName) override;
  void WakeUp() override;
  bool PumpWaitingMessages(CDialog& dlg) override;
  bool PumpDuringBlockingStep(CDialog& dlg) override;
  void WaitForMessage(CDialog& dlg, uint32_t nTimeoutMs) override;

 private:
  class COpenerLink;

  void DrainQueuedLines();
  // Asks fnChoose for a file, over the dialog's window (or the active one); empty without one.
  std::string ChooseFile(CDialog& dlg, const SaveFileChooser& fnChoose, const std::string& strName);
  // A signal asked the program to end: an open box is answered, and every window is closed
  // through its close handling, innermost first. UI thread.
  void OnQuitRequested();
  // The desktop's opener could not show strPath: the user is told where it is.
  void ShowOpenerFailure(const std::string& strPath, const std::string& strWhy);

  wxIconBundle m_icons;
  std::string m_strProgram;
  std::function<void(CDialogWindow&)> m_fnShown;
  SaveFileChooser m_fnChooseSaveFile;
  SaveFileChooser m_fnChooseLogFile;
  std::vector<CDialogWindow*> m_windows;  // running windows, innermost last
  int m_nMenusShown = 0;
  bool m_bMenuOpen = false;
  std::atomic<bool> m_bDrainQueued{false};
  size_t m_nLineDrains = 0;
  size_t m_nLinesAdded = 0;  // lines added to any dialog's panes, from any source
  // Lines from other threads are taken in at most once a frame: a stream of lines then costs
  // the UI thread one drain, one pane refresh and one idle pass a frame, whatever its rate,
  // and the newest line is still shown within a frame or two.
  CRateLimitedCall m_drain{kLineFrameMs, [this] { DrainQueuedLines(); }};
  wxStopWatch m_idleClock;  // since the last drain that ran the status bar's updates
  wxEvtHandler m_wakeUps;   // its queued calls die with the host
  std::atomic<int> m_nOpenersEnded{0};
  std::shared_ptr<COpenerLink> m_pOpenerLink;
  std::vector<wxDialog*> m_openBoxes;  // message boxes waiting for a person, innermost last
  // Declared after m_wakeUps, so that it is stopped before the queue it posts to goes.
  CQuitWatcher m_quitWatcher{[this] { m_wakeUps.CallAfter([this] { OnQuitRequested(); }); }};
};

}  // namespace qb

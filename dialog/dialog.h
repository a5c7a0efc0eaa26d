// The dialog framework: a dialog is a model (template plus per-control state) driven by
// events from a host. Programs derive from CDialog, declare a message map, and use data
// exchange, control operations, message boxes and the pane append, exactly as they would on a
// desktop class library. Hosts (a window toolkit, a script runner, a test) implement
// IDialogHost and feed a person's actions in through Click, TypeText, SelectItem and friends.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "dialog/dialog_template.h"
#include "dialog/line_queue.h"
#include "dialog/pane_log.h"
#include "dialog/pane_menu.h"
#include "dialog/pane_selection.h"
#include "dialog/pane_store.h"

namespace qb {

class CDialog;

enum class MessageIcon { kError, kInformation, kWarning };

class IDialogHost {
 public:
  virtual ~IDialogHost() = default;
  // Shows the created dialog and dispatches a person's actions until it ends.
  virtual int RunModal(CDialog& dlg) = 0;
  // A control's text, selection, check mark, enabled or visible state changed.
  virtual void OnControlChanged(CDialog& /*dlg*/, int /*nId*/) {}
  // A line was added to a list box at nIndex.
  virtual void OnLineAdded(CDialog& /*dlg*/, int /*nId*/, size_t /*nIndex*/) {}
  // A list box was emptied.
  virtual void OnListCleared(CDialog& /*dlg*/, int /*nId*/) {}
  // A field of the status bar changed.
  virtual void OnStatusChanged(CDialog& /*dlg*/) {}
  // Modal: returns when the person has answered OK.
  virtual void ShowMessageBox(CDialog& dlg, const std::string& strText, const std::string& strTitle,
                              MessageIcon icon) = 0;
  // Modal pop-up menu at a screen point; returns the chosen command or 0.
  virtual int TrackPopupMenu(CDialog& dlg, const MenuTemplate& menu, int x, int y) = 0;
  // Hands a file to the desktop to be opened.
  virtual void ShellOpen(const std::string& strPath) = 0;
  // Puts text on the desktop's clipboard; a host without one ignores it.
  virtual void SetClipboardText(CDialog& /*dlg*/, const std::string& /*strText*/) {}
  // Asks a person for a file to save to, suggesting strName; empty when they cancel.
  virtual std::string ChooseSaveFile(CDialog& /*dlg*/, const std::string& /*strName*/) {
    return {};
  }
  // Asks a person for a file to log lines to (appended to when it exists); empty when they
  // cancel. A host without a chooser of its own asks as for saving.
  virtual std::string ChooseLogFile(CDialog& dlg, const std::string& strName) {
    return ChooseSaveFile(dlg, strName);
  }
  // Any thread, never blocks: lines wait in the dialog's queue for the UI thread.
  virtual void WakeUp() = 0;
  // UI thread: dispatches the actions that wait, then idle work. False when quitting.
  virtual bool PumpWaitingMessages(CDialog& dlg) = 0;
  // Called every few milliseconds on the UI thread while a blocking step of a long command
  // runs on another thread (CDialog::RunBlockingStep): a host with windows lets them paint and
  // take the close box; pane lines may wait. False when the program must end.
  virtual bool PumpDuringBlockingStep(CDialog& /*dlg*/) { return true; }
  // UI thread: blocks until an action waits or nTimeoutMs pass on the platform clock.
  virtual void WaitForMessage(CDialog& dlg, uint32_t nTimeoutMs) = 0;
};

// The host the next dialog binds to (not owned). Without one, a silent host is used.
void SetDialogHost(IDialogHost* pHost);
IDialogHost* GetDialogHost();

// The status field that holds the reason of the last failure: a host gives it the width the
// other fields leave, and shows it whole on request.
inline constexpr size_t kStatusReasonField = 1;

enum class ControlEvent { kClicked, kSelChange, kChange, kCommand };

using DialogHandler = void (CDialog::*)();

struct MessageMapEntry {
  int nId;
  ControlEvent nEvent;
  DialogHandler pfnHandler;
};

#define QB_ON_CLICKED(id, fn)                                              \
  ::qb::MessageMapEntry {                                                  \
    id, ::qb::ControlEvent::kClicked, static_cast<::qb::DialogHandler>(fn) \
  }
#define QB_ON_SELCHANGE(id, fn)                                              \
  ::qb::MessageMapEntry {                                                    \
    id, ::qb::ControlEvent::kSelChange, static_cast<::qb::DialogHandler>(fn) \
  }
#define QB_ON_CHANGE(id, fn)                                              \
  ::qb::MessageMapEntry {                                                 \
    id, ::qb::ControlEvent::kChange, static_cast<::qb::DialogHandler>(fn) \
  }
#define QB_ON_COMMAND(id, fn)                                              \
  ::qb::MessageMapEntry {                                                  \
    id, ::qb::ControlEvent::kCommand, static_cast<::qb::DialogHandler>(fn) \
  }
#define QB_END_MESSAGE_MAP                   \
  ::qb::MessageMapEntry {                    \
    0, ::qb::ControlEvent::kClicked, nullptr \
  }

struct ControlState {
  const ControlTemplate* pTemplate = nullptr;
  std::string strText;
  std::vector<std::string> items;  // drop-down items
  CPaneStore lines;                // list box lines
  int nSel = -1;                   // list selection / current line
  int nCheck = 0;
  bool bEnabled = true;
  bool bVisible = true;
  size_t nLimit = 0;                // typing limit in characters; 0: none
  bool bLimitInUtf16Units = false;  // the limit counts UTF-16 code units instead
  CPaneSelection selection;         // list box lines a person selected, apart from nSel
  bool bTimeStamps = false;         // list box: each line shown after the time it was appended
};

// Line nIndex of a list box as it is shown: after its time while time stamps are on.
std::string PaneLineShown(const ControlState& pane, size_t nIndex);

class CDataExchange {
 public:
  CDataExchange(CDialog* pDlg, bool bSaveAndValidate)
      : m_pDlgWnd(pDlg), m_bSaveAndValidate(bSaveAndValidate) {}
  CDialog* m_pDlgWnd;
  bool m_bSaveAndValidate;
  bool m_bFailed = false;
  int m_nLastId = kNoId;
};

void DDX_Text(CDataExchange* pDX, int nId, std::string& strValue);
void DDX_Check(CDataExchange* pDX, int nId, int& nValue);
void DDX_Check(CDataExchange* pDX, int nId, bool& bValue);
// Saving: a longer text fails the exchange with a warning box. Showing: sets the typing limit.
void DDV_MaxChars(CDataExchange* pDX, const std::string& strValue, int nChars);
// As DDV_MaxChars for a text that is stored as UTF-16: the limit counts code units, so a
// character beyond U+FFFF takes two.
void DDV_MaxUtf16Units(CDataExchange* pDX, const std::string& strValue, int nUnits);

class CDialog {
 public:
  explicit CDialog(const DialogTemplate& tmpl);
  virtual ~CDialog();
  CDialog(const CDialog&) = delete;
  CDialog& operator=(const CDialog&) = delete;

  // Create builds the controls and runs OnInitDialog; DoModal also runs the host's modal
  // loop and, when the dialog has ended, Destroy.
  int DoModal();
  void Create();
  void Destroy();  // runs OnDestroy once
  void EndDialog(int nResult);
  bool IsEnded() const { return m_bEnded; }
  int Result() const { return m_nResult; }

  bool UpdateData(bool bSaveAndValidate = true);

  // Control operations (UI thread).
  std::string GetDlgItemText(int nId) const;
  void SetDlgItemText(int nId, std::string_view strText);
  int IsDlgButtonChecked(int nId) const;
  void CheckDlgButton(int nId, int nCheck);
  void CheckRadioButton(int nFirst, int nLast, int nCheck);
  int GetCheckedRadioButton(int nFirst, int nLast) const;  // 0 when none
  void EnableDlgItem(int nId, bool bEnable);
  bool IsDlgItemEnabled(int nId) const;
  void ShowDlgItem(int nId, bool bShow);
  bool IsDlgItemVisible(int nId) const;
  int GetCurSel(int nId) const;
  void SetCurSel(int nId, int nIndex);  // a drop-down also takes the item's text
  int GetItemCount(int nId) const;
  std::string GetItemText(int nId, int nIndex) const;
  int AddString(int nId, std::string_view strText);  // list box: returns the new index
  void ResetContent(int nId);
  void SetLimitText(int nId, size_t nChars);
  void SetLimitUtf16Units(int nId, size_t nUnits);

  // Adds a line to list box nId and makes it the current line. From the UI thread it is added
  // at once; from any other thread it is queued without waiting for the UI thread and added,
  // in order, when the UI thread next pumps.
  void AppendPaneLine(int nId, std::string strLine);
  // Adds the lines other threads queued, then runs a requested OnIdleUpdate unless a host that
  // paces the status bar's updates says it is not yet due (it is kept for the next drain).
  // True when a requested idle update was due and taken.
  bool DrainQueuedLines(bool bIdleUpdateDue = true);
  bool IdleUpdateRequested() const { return m_lineQueue.IdleUpdateRequested(); }

  // Time stamps: while on, every list box shows each line after the time it was appended
  // ("HH:MM:SS.mmm ", pane_time.h), lines already there as well as new ones, and Copy and Save
  // As take the lines so. UI thread.
  void ShowPaneTimeStamps(bool bShow);
  bool PaneTimeStampsShown() const { return m_bPaneTimeStamps; }

  // The live log (pane_log.h): from StartPaneLog on, every line added to a list box is appended
  // to strPath as "HH:MM:SS.mmm<TAB>ID<TAB>LINE", ID the list box's control id, before the host
  // is told of the line. A file that cannot be opened or written is reported at once in a
  // message box with its path and reason, and the log stops. UI thread.
  bool StartPaneLog(const std::string& strPath);
  // Asks the host for the file, suggesting strName, and starts the log there; false when the
  // person cancels or the file cannot be opened.
  bool ChooseAndStartPaneLog(const std::string& strName);
  void StopPaneLog();
  // The file being logged to; empty while no log runs.
  const std::string& PaneLogPath() const { return m_paneLog.Path(); }
  // A note of the program's own in the log, "HH:MM:SS.mmm<TAB>status<TAB>TEXT"; nothing while
  // no log runs. Any thread: from another one it waits in the queue with the pane lines.
  void LogNote(std::string strText);

  // Taking lines out of list box nId. Copy puts the selected lines (every line when none is
  // selected) on the clipboard; SaveAs asks for a file and writes every line to it, and says in
  // a message box when that fails. Both are also the commands kCommandPaneCopy and
  // kCommandPaneSaveAs of a context menu shown over the list box.
  void CopyPane(int nId);
  void SavePaneAs(int nId);

  // Lets the host dispatch what waits. False once the dialog has ended (or the host says the
  // program is quitting): a long command that pumps then stops.
  bool PumpWaitingMessages();
  void WaitForMessage(uint32_t nTimeoutMs);
  // Runs step, which may block for long (a port write that the far end does not take), on a
  // thread of its own while the host keeps the window answering. Meanwhile a person can only
  // close the dialog; other input is ignored. When the dialog ends during the step, abort runs
  // on the UI thread and must make step return soon (closing the port ends a pending write).
  // Returns once step has returned: false when the dialog has ended.
  // The host is also let answer once when the step has returned, so that a command made of
  // many short steps still keeps the window painting. waiting, when given, runs on the UI
  // thread before each time the host is let answer (every few milliseconds) while step runs.
  bool RunBlockingStep(const std::function<void()>& step, const std::function<void()>& abort,
                       const std::function<void()>& waiting = {});
  bool IsInBlockingStep() const { return m_nBlockingSteps > 0; }

  // Stopping a running command, one mechanism for three causes. Escape asks the running
  // commands to stop at their next step and leaves the dialog open; the close box ends the
  // dialog; a quit request (a signal, base/quit_request.h) ends it as the close box would.
  // Long commands look at StopRequested between their steps and in their pauses: true when
  // they must stop (the dialog has ended, or Escape was pressed during the command). UI thread.
  bool StopRequested();
  // Escape was pressed during the running command; cleared when the outermost command returns.
  bool IsCommandStopRequested() const { return m_bStopCommand; }
  // A pause of nMs on the platform clock inside a long command that runs no other command:
  // the host keeps the window painting and takes Escape and the close box, other input waits.
  // Ends early, returning false, only when the dialog ends; Escape is for the caller to check.
  bool PauseStep(uint32_t nMs);

  // The status bar under the template: fields of text the program keeps up to date. A dialog
  // that sets none has no status bar. UI thread.
  void SetStatusText(size_t nField, std::string strText);
  const std::vector<std::string>& StatusFields() const { return m_statusFields; }
  // What a host shows when the pointer rests on a field (the whole of what the field shortens);
  // empty for none.
  void SetStatusTip(size_t nField, std::string strTip);
  const std::vector<std::string>& StatusTips() const { return m_statusTips; }
  // Any thread: asks for OnIdleUpdate on the UI thread at its next pump.
  void RequestIdleUpdate();
  void MessageBox(std::string_view strText, std::string_view strTitle, MessageIcon icon);
  // Over a list box (from OnContextMenu) the pane's "&Copy" and "&Save As..." join the menu,
  // after its first group of items.
  int TrackPopupMenu(const MenuTemplate& menu, int x, int y);
  void PostCommand(int nCommand);  // dispatched when the current event has been handled
  void ShellOpen(const std::string& strPath);

  // A person's actions, fed in by the host.
  void Click(int nId);                               // a disabled or hidden control takes no click
  void TypeText(int nId, std::string_view strText);  // typing filters and limit apply
  void SelectItem(int nId, int nIndex);
  // A click on line nLine of list box nId, with Shift and Ctrl as in any list, and Ctrl+A.
  // The selection is the person's alone: the program's current line (nSel) is not touched.
  void ClickPaneLine(int nId, size_t nLine, bool bShift, bool bCtrl);
  void SelectAllPaneLines(int nId);
  void ContextMenu(int nIdUnder, int x, int y);
  void Command(int nCommand);
  // Neither key ends a dialog, so that a stray key in an edit never throws away the panes: Enter
  // presses a focused push button and does nothing elsewhere; Escape asks a running command to
  // stop (see StopRequested) and does nothing when none runs. The close box (or the window
  // manager's close) ends the dialog as a cancel.
  void PressEnter(int nFocusId);
  void PressEscape();
  void CloseBox();

  // The model, for hosts.
  const DialogTemplate& Template() const { return m_template; }
  ControlState* Control(int nId);
  const ControlState* Control(int nId) const;
  const std::vector<ControlState>& Controls() const { return m_controls; }
  // The text colour of control nId as 0xRRGGBB, or none for the desktop's own.
  virtual std::optional<uint32_t> GetControlTextColor(int /*nId*/) const { return std::nullopt; }
  // Extra items a host shows in the window's own menu; chosen ones go to OnSysCommand.
  const std::vector<MenuItem>& SystemMenuItems() const { return m_systemMenu; }
  void SysCommand(int nCommand);

 protected:
  virtual bool OnInitDialog();
  virtual void DoDataExchange(CDataExchange* /*pDX*/) {}
  virtual void OnDestroy() {}
  virtual void OnOK();
  virtual void OnCancel();
  virtual void OnContextMenu(int /*nIdUnder*/, int /*x*/, int /*y*/) {}
  virtual void OnSysCommand(int /*nCommand*/) {}
  // After every person's action has been handled, and when asked for by RequestIdleUpdate:
  // the place to bring the status bar up to date.
  virtual void OnIdleUpdate() {}
  virtual const MessageMapEntry* GetMessageMap() const { return nullptr; }
  void AppendSystemMenuItem(int nCommand, const std::string& strText);
  bool IsUiThread() const;

 private:
  void Dispatch(int nId, ControlEvent nEvent);
  // Ends the dialog as its close box does when a quit has been requested; true then.
  bool EndIfQuitRequested();
  void RunPostedCommands();
  void Changed(int nId);
  void AddLine(int nId, std::string strLine);
  // As AddString / AddLine with the line's time given; bLog false when it is already logged.
  int AddStringAt(int nId, std::string_view strText, int64_t nTimeMs, bool bLog);
  void AddLineAt(int nId, std::string_view strLine, int64_t nTimeMs, bool bLog);
  ControlState* Pane(int nId);
  // Writes the log lines kept so far; stops the log with a message box when they cannot be.
  void FlushPaneLog();
  IDialogHost& Host() const;

  DialogTemplate m_template;
  std::vector<ControlState> m_controls;
  IDialogHost* m_pHost = nullptr;
  std::thread::id m_uiThread;
  bool m_bCreated = false;
  bool m_bDestroyed = false;
  bool m_bEnded = false;
  int m_nResult = 0;
  int m_nDispatchDepth = 0;
  int m_nBlockingSteps = 0;
  bool m_bStopCommand = false;
  std::vector<int> m_posted;
  std::vector<MenuItem> m_systemMenu;
  CLineQueue m_lineQueue;
  bool m_bPaneTimeStamps = false;
  CPaneLog m_paneLog;
  std::vector<std::string> m_statusFields;
  std::vector<std::string> m_statusTips;
  CPaneMenu m_paneMenu{*this};
};

class CWinApp {
 public:
  // strAppName titles the framework's own message boxes (the program's file name).
  explicit CWinApp(std::string strAppName);
  virtual ~CWinApp();
  virtual bool InitInstance() = 0;
  CDialog* m_pMainWnd = nullptr;
  std::string m_strAppName;
};

// The running application's name, or empty.
std::string GetAppName();

}  // namespace qb

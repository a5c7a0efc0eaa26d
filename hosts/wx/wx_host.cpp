#include "hosts/wx/wx_host.h"

#include <wx/app.h>
#include <wx/clipbrd.h>
#include <wx/evtloop.h>
#include <wx/filedlg.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <mutex>

#include "base/clock.h"
#include "base/posix/shell_open.h"
#include "base/quit_request.h"
#include "hosts/wx/dialog_window.h"
#include "hosts/wx/message_box.h"
#include "hosts/wx/pane_view.h"
#include "hosts/wx/popup_menu.h"
#include "hosts/wx/wx_text.h"

namespace qb {
namespace {

// Upper bounds that keep a pump from running forever when sources keep re-arming themselves.
constexpr int kMaxEventsPerPump = 10000;
constexpr int kMaxIdleRounds = 4;

static_assert(CPaneView::kFrameSlackMs > CWxHost::kLineFrameMs,
              "a pane's slack must reach the next frame of lines");

std::string ChooseWithFileDialog(wxWindow& parent, const wxString& title,
                                 const std::string& strName, const wxString& filter, long nStyle) {
  wxFileDialog dialog(&parent, title, wxEmptyString, FromUtf8(strName), filter, nStyle);
  if (dialog.ShowModal() != wxID_OK) return {};
  return ToUtf8(dialog.GetPath());
}

std::string ChooseSaveWithFileDialog(wxWindow& parent, const std::string& strName) {
  return ChooseWithFileDialog(parent, "Save As", strName, "Text files (*.txt)|*.txt|All files|*",
                              wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
}

// A log is appended to, so choosing an existing file asks nothing.
std::string ChooseLogWithFileDialog(wxWindow& parent, const std::string& strName) {
  return ChooseWithFileDialog(parent, "Log to File", strName, "Log files (*.log)|*.log|All files|*",
                              wxFD_SAVE);
}

}  // namespace

// Openers end on threads of their own, possibly after the host is gone: they reach it only
// through this, which the host cuts off when it goes.
class CWxHost::COpenerLink {
 public:
  explicit COpenerLink(CWxHost& host) : m_pHost(&host) {}
  void Cut() {
    std::lock_guard lock(m_mutex);
    m_pHost = nullptr;
  }
  void Ended(const std::string& strPath, const OpenerOutcome& outcome) {
    std::lock_guard lock(m_mutex);
    if (m_pHost == nullptr) return;
    if (!outcome.Succeeded()) {
      CWxHost* pHost = m_pHost;
      pHost->m_wakeUps.CallAfter([pHost, strPath, strWhy = outcome.Describe()] {
        pHost->ShowOpenerFailure(strPath, strWhy);
      });
    }
    ++m_pHost->m_nOpenersEnded;  // after the box is on its way: a test that sees it can wait
  }

 private:
  std::mutex m_mutex;
  CWxHost* m_pHost;
};

CWxHost::CWxHost(wxIconBundle icons, std::string strProgram)
    : m_icons(std::move(icons)),
      m_strProgram(std::move(strProgram)),
      m_fnChooseSaveFile(ChooseSaveWithFileDialog),
      m_fnChooseLogFile(ChooseLogWithFileDialog),
      m_pOpenerLink(std::make_shared<COpenerLink>(*this)) {
  // No window here handles idle or update-UI events; without these modes every pass of the
  // event loop would send both to each of the dialog's many controls.
  wxIdleEvent::SetMode(wxIDLE_PROCESS_SPECIFIED);
  wxUpdateUIEvent::SetMode(wxUPDATE_UI_PROCESS_SPECIFIED);
}

CWxHost::~CWxHost() {
  m_pOpenerLink->Cut();
}

wxBitmap CWxHost::IconBitmap() const {
  wxIcon icon = m_icons.GetIcon(wxSize(32, 32), wxIconBundle::FALLBACK_NEAREST_LARGER);
  wxBitmap bitmap;
  if (icon.IsOk()) bitmap.CopyFromIcon(icon);
  return bitmap;
}

void CWxHost::NotifyShown(CDialogWindow& window) {
  if (m_fnShown) m_fnShown(window);
}

CDialogWindow* CWxHost::FindWindow(const CDialog& dlg) const {
  for (CDialogWindow* pWindow : m_windows) {
    if (&pWindow->Model() == &dlg) return pWindow;
  }
  return nullptr;
}

CDialogWindow* CWxHost::ActiveWindow() const {
  return m_windows.empty() ? nullptr : m_windows.back();
}

int CWxHost::RunModal(CDialog& dlg) {
  CDialogWindow window(ActiveWindow(), dlg, *this);
  m_windows.push_back(&window);
  // A signal that came before the window could show ends it through its close handling.
  if (!dlg.IsEnded() && !dlg.StopRequested()) window.ShowModal();
  m_windows.erase(std::find(m_windows.begin(), m_windows.end(), &window));
  return dlg.Result();
}

void CWxHost::OnControlChanged(CDialog& dlg, int nId) {
  if (CDialogWindow* pWindow = FindWindow(dlg)) pWindow->SyncControl(nId);
}

void CWxHost::OnStatusChanged(CDialog& dlg) {
  if (CDialogWindow* pWindow = FindWindow(dlg)) pWindow->SyncStatus();
}

void CWxHost::OnLineAdded(CDialog& dlg, int nId, size_t nIndex) {
  ++m_nLinesAdded;
  if (CDialogWindow* pWindow = FindWindow(dlg)) pWindow->NoteLineAdded(nId, nIndex);
}

void CWxHost::OnListCleared(CDialog& dlg, int nId) {
  if (CDialogWindow* pWindow = FindWindow(dlg)) pWindow->NoteListCleared(nId);
}

void CWxHost::ShowMessageBox(CDialog& dlg, const std::string& strText, const std::string& strTitle,
                             MessageIcon icon) {
  if (QuitSignal() != 0) {
    // The program is ending: nobody is left to answer a box, so its words go to standard error.
    std::fprintf(stderr, "%s: %s: %s\n", GetAppName().c_str(), strTitle.c_str(), strText.c_str());
    return;
  }
  wxWindow* pParent = FindWindow(dlg);
  if (pParent == nullptr) pParent = ActiveWindow();
  CMessageBoxWindow box(pParent, FromUtf8(strText), FromUtf8(strTitle), icon);
  m_openBoxes.push_back(&box);
  box.ShowModal();
  m_openBoxes.erase(std::find(m_openBoxes.begin(), m_openBoxes.end(), &box));
}

void CWxHost::OnQuitRequested() {
  for (auto it = m_openBoxes.rbegin(); it != m_openBoxes.rend(); ++it) {
    if ((*it)->IsModal()) (*it)->EndModal(wxID_OK);
  }
  const std::vector<CDialogWindow*> windows = m_windows;
  for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
    (*it)->Model().StopRequested();  // ends the dialog as its close box would
    (*it)->EndIfModelEnded();
  }
}

void CWxHost::ShowOpenerFailure(const std::string& strPath, const std::string& strWhy) {
  std::error_code ec;
  std::filesystem::path fullPath = std::filesystem::absolute(strPath, ec);
  const std::string strFull = ec ? strPath : fullPath.lexically_normal().string();
  const std::string strText =
      "The file could not be shown: " + strWhy + ".\n\nOpen it by hand:\n" + strFull;
  CDialogWindow* pWindow = ActiveWindow();
  if (pWindow == nullptr) {
    const std::string strProgram = m_strProgram.empty() ? GetAppName() : m_strProgram;
    std::fprintf(stderr, "%s: %s\n", strProgram.c_str(), strText.c_str());
    return;
  }
  ShowMessageBox(pWindow->Model(), strText, GetAppName(), MessageIcon::kWarning);
}

int CWxHost::TrackPopupMenu(CDialog& dlg, const MenuTemplate& menu, int x, int y) {
  CDialogWindow* pWindow = FindWindow(dlg);
  if (pWindow == nullptr) return 0;
  ++m_nMenusShown;
  m_bMenuOpen = true;
  int nCommand = ChooseFromMenu(*pWindow, menu.items, wxPoint(x, y));
  m_bMenuOpen = false;
  return nCommand;
}

void CWxHost::ShellOpen(const std::string& strPath) {
  ShellOpenFile(strPath, [pLink = m_pOpenerLink, strPath](const OpenerOutcome& outcome) {
    pLink->Ended(strPath, outcome);
  });
}

void CWxHost::SetClipboardText(CDialog& dlg, const std::string& strText) {
  wxClipboardLocker lock;
  if (!lock || !wxTheClipboard->SetData(new wxTextDataObject(FromUtf8(strText)))) {
    dlg.MessageBox("The lines could not be put on the clipboard.", GetAppName(),
                   MessageIcon::kError);
  }
}

std::string CWxHost::ChooseSaveFile(CDialog& dlg, const std::string& strName) {
  return ChooseFile(dlg, m_fnChooseSaveFile, strName);
}

std::string CWxHost::ChooseLogFile(CDialog& dlg, const std::string& strName) {
  return ChooseFile(dlg, m_fnChooseLogFile, strName);
}

std::string CWxHost::ChooseFile(CDialog& dlg, const SaveFileChooser& fnChoose,
                                const std::string& strName) {
  wxWindow* pParent = FindWindow(dlg);
  if (pParent == nullptr) pParent = ActiveWindow();
  if (pParent == nullptr || !fnChoose) return {};
  return fnChoose(*pParent, strName);
}

void CWxHost::WakeUp() {
  // Any thread: one drain request waits at a time, and none while a stream keeps the next
  // frame booked; the lines themselves wait in the model.
  if (m_bDrainQueued.exchange(true)) return;
  m_wakeUps.CallAfter([this] { m_drain.Request(); });
}

void CWxHost::DrainQueuedLines() {
  ++m_nLineDrains;
  // Cleared first: a line queued from here on asks for the next drain.
  m_bDrainQueued.store(false);
  const size_t nLinesBefore = m_nLinesAdded;
  // Status bar updates asked for by other threads (a line event's lamps) come at most once per
  // kIdleUpdateMs: redrawing the bar for each of a thousand events a second costs more than
  // all the lines.
  const bool bIdleUpdateDue = m_idleClock.Time() >= kIdleUpdateMs;
  bool bIdleUpdateWaits = false;
  const std::vector<CDialogWindow*> windows = m_windows;
  bool bIdleUpdateRan = false;
  for (CDialogWindow* pWindow : windows) {
    bIdleUpdateRan = pWindow->Model().DrainQueuedLines(bIdleUpdateDue) || bIdleUpdateRan;
    bIdleUpdateWaits = bIdleUpdateWaits || pWindow->Model().IdleUpdateRequested();
    pWindow->ApplyPendingPanes();
    pWindow->EndIfModelEnded();
  }
  if (bIdleUpdateRan) m_idleClock.Start();
  // Lines came in this frame, so more are likely: the next frame is booked now, and the lines
  // queued until then wake the UI thread no more. A frame that finds none ends the run.
  const bool bStreaming = m_nLinesAdded != nLinesBefore;
  if (bStreaming) m_bDrainQueued.store(true);
  if (bStreaming || bIdleUpdateWaits) m_drain.Request();
}

bool CWxHost::PumpWaitingMessages(CDialog& dlg) {
  wxEventLoopBase* pLoop = wxEventLoopBase::GetActive();
  // Calls queued for later (a pane's noted lines, a refresh after typing) wait in the
  // application, not in the toolkit's queue: the loop's own idle source would run them, but
  // asking the loop whether anything is pending takes that source away until the next input
  // event, so during a command's pauses they would wait until the command ends.
  if (wxTheApp != nullptr) wxTheApp->ProcessPendingEvents();
  if (pLoop != nullptr) {
    for (int i = 0; i < kMaxEventsPerPump && pLoop->Pending(); ++i) pLoop->Dispatch();
    for (int i = 0; i < kMaxIdleRounds && pLoop->ProcessIdle(); ++i) {
    }
  }
  // A closed window (its close box dispatched just now) ends the command that pumps.
  return !dlg.IsEnded();
}

bool CWxHost::PumpDuringBlockingStep(CDialog& dlg) {
  return PumpWaitingMessages(dlg);
}

void CWxHost::WaitForMessage(CDialog&, uint32_t nTimeoutMs) {
  wxEventLoopBase* pLoop = wxEventLoopBase::GetActive();
  if (GetClock().IsVirtual() || pLoop == nullptr) {
    GetClock().Sleep(nTimeoutMs);
    return;
  }
  if (!pLoop->Pending()) pLoop->DispatchTimeout(nTimeoutMs);
}

}  // namespace qb

/*
 * Keeps a dialog as a model: one ControlState per template control, changed through control
 * operations that tell the bound IDialogHost of each change. A person's actions come from the host
 * (Click, TypeText, SelectItem, ContextMenu) and reach Dispatch, which tries the message map, then
 * the OK and Cancel defaults, then the pane menu. Commands posted meanwhile run once the outermost
 * event has been handled, and OnIdleUpdate follows them. Other threads hand pane lines and log
 * notes to m_lineQueue and wake the host, and the UI thread adds them in DrainQueuedLines. While a
 * blocking step or pause runs, m_nBlockingSteps shuts out every input except the cancel that the
 * close box sends.
 */
#include "dialog/dialog.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <thread>

#include "base/clock.h"
#include "base/quit_request.h"
#include "base/text.h"
#include "dialog/blocking_step.h"
#include "dialog/pane_lines.h"
#include "dialog/pane_time.h"
#include "dialog/typing_rules.h"

namespace qb {
namespace {

// The host used when none is bound. RunModal ends the dialog as a cancel at once, a menu returns 0
// so no command is posted, and waiting only sleeps on the clock.
class CSilentHost final : public IDialogHost {
 public:
  int RunModal(CDialog& dlg) override {
    dlg.EndDialog(kIdCancel);
    return kIdCancel;
  }
  void ShowMessageBox(CDialog&, const std::string&, const std::string&, MessageIcon) override {}
  int TrackPopupMenu(CDialog&, const MenuTemplate&, int, int) override { return 0; }
  void ShellOpen(const std::string&) override {}
  void WakeUp() override {}
  bool PumpWaitingMessages(CDialog& dlg) override {
    dlg.DrainQueuedLines();
    return true;
  }
  void WaitForMessage(CDialog&, uint32_t nTimeoutMs) override { GetClock().Sleep(nTimeoutMs); }
};

CSilentHost g_silentHost;

// A pane line's source in the log: its list box's control id.
std::string PaneLogSource(int nId) {
  return std::to_string(nId);
}

// Atomic so that SetDialogHost and GetDialogHost may race. Each dialog reads it once, in Create,
// so a later change only reaches dialogs created after it.
std::atomic<IDialogHost*> g_pHost{nullptr};
// Guards g_strAppName between the CWinApp constructor and GetAppName. The last CWinApp constructed
// sets the name.
std::mutex g_appNameMutex;
std::string g_strAppName;

// The kinds that have items and a selection. Only kListBox keeps its items in the pane store
// (lines); the two drop-down kinds keep them in items.
bool IsList(const ControlState& c) {
  auto k = c.pTemplate->kind;
  return k == ControlKind::kListBox || k == ControlKind::kDropDownList ||
         k == ControlKind::kDropDownCombo;
}

bool IsListBox(const ControlState& c) {
  return c.pTemplate->kind == ControlKind::kListBox;
}

size_t ItemCount(const ControlState& c) {
  return IsListBox(c) ? c.lines.Count() : c.items.size();
}

// For a drop-down, an index past the end gives an empty string.
std::string ItemText(const ControlState& c, size_t nIndex) {
  if (IsListBox(c)) return c.lines.Line(nIndex);
  return nIndex < c.items.size() ? c.items[nIndex] : std::string();
}

}  // namespace

std::string PaneLineShown(const ControlState& pane, size_t nIndex) {
  // Without time stamps the stored line is shown as it is; with them the overload puts the line's
  // append time before it.
  if (!pane.bTimeStamps) return pane.lines.Line(nIndex);
  return PaneLineShown(pane.lines.Line(nIndex), pane.lines.LineTime(nIndex), true);
}

void SetDialogHost(IDialogHost* pHost) {
  g_pHost.store(pHost);
}

IDialogHost* GetDialogHost() {
  return g_pHost.load();
}

CWinApp::CWinApp(std::string strAppName) : m_strAppName(std::move(strAppName)) {
  std::lock_guard lock(g_appNameMutex);
  g_strAppName = m_strAppName;
}

CWinApp::~CWinApp() = default;

std::string GetAppName() {
  std::lock_guard lock(g_appNameMutex);
  return g_strAppName;
}

// ---- data exchange ----

void DDX_Text(CDataExchange* pDX, int nId, std::string& strValue) {
  // Once a validation has failed, every later exchange is skipped, so those variables keep their
  // values. m_nLastId tells a DDV call that follows which control it limits, so each DDV must come
  // after the DDX of its own control.
  if (pDX->m_bFailed) return;
  pDX->m_nLastId = nId;
  if (pDX->m_bSaveAndValidate) {
    strValue = pDX->m_pDlgWnd->GetDlgItemText(nId);
  } else {
    pDX->m_pDlgWnd->SetDlgItemText(nId, strValue);
  }
}

void DDX_Check(CDataExchange* pDX, int nId, int& nValue) {
  if (pDX->m_bFailed) return;
  pDX->m_nLastId = nId;
  if (pDX->m_bSaveAndValidate) {
    nValue = pDX->m_pDlgWnd->IsDlgButtonChecked(nId);
  } else {
    pDX->m_pDlgWnd->CheckDlgButton(nId, nValue);
  }
}

// Goes through the int form. Saving turns any nonzero check (2 as well as 1) into true; if the
// exchange has already failed, n is left alone and bValue keeps its value.
void DDX_Check(CDataExchange* pDX, int nId, bool& bValue) {
  int n = bValue ? 1 : 0;
  DDX_Check(pDX, nId, n);
  bValue = n != 0;
}

void DDV_MaxChars(CDataExchange* pDX, const std::string& strValue, int nChars) {
  // A negative limit turns the check off. When saving, a text of 4 characters against nChars 3
  // shows the warning and sets m_bFailed, and UpdateData(true) then returns false.
  if (pDX->m_bFailed || nChars < 0) return;
  if (pDX->m_bSaveAndValidate) {
    if (CountUtf8Chars(strValue) > static_cast<size_t>(nChars)) {
      pDX->m_pDlgWnd->MessageBox(
          "Please enter no more than " + std::to_string(nChars) + " characters.", GetAppName(),
          MessageIcon::kWarning);
      pDX->m_bFailed = true;
    }
  } else {
    // If no DDX came first, m_nLastId is kNoId, Control finds nothing and no limit is set.
    pDX->m_pDlgWnd->SetLimitText(pDX->m_nLastId, static_cast<size_t>(nChars));
  }
}

// As DDV_MaxChars, but the text is measured in UTF-16 code units. With nUnits 1, a single
// character beyond U+FFFF takes 2 units and fails.
void DDV_MaxUtf16Units(CDataExchange* pDX, const std::string& strValue, int nUnits) {
  if (pDX->m_bFailed || nUnits < 0) return;
  if (pDX->m_bSaveAndValidate) {
    if (Utf16Length(strValue) > static_cast<size_t>(nUnits)) {
      pDX->m_pDlgWnd->MessageBox("Please enter no more than " + std::to_string(nUnits) +
                                     " characters (a character beyond U+FFFF, such as an emoji, "
                                     "counts as two).",
                                 GetAppName(), MessageIcon::kWarning);
      pDX->m_bFailed = true;
    }
  } else {
    pDX->m_pDlgWnd->SetLimitUtf16Units(pDX->m_nLastId, static_cast<size_t>(nUnits));
  }
}

// ---- CDialog ----

CDialog::CDialog(const DialogTemplate& tmpl) : m_template(tmpl) {
  // Each pTemplate points into this dialog's own copy m_template, which is built before m_controls
  // and cannot be copied. Nothing here adds controls after construction, so pointers returned by
  // Control stay valid while the dialog lives.
  m_controls.reserve(m_template.controls.size());
  for (const ControlTemplate& t : m_template.controls) {
    ControlState c;
    c.pTemplate = &t;
    if (t.kind == ControlKind::kListBox) {
      // Template items of a list box become pane lines stamped with the time of construction.
      for (const std::string& item : t.items) c.lines.Append(item, PaneTimeNow());
    } else {
      c.items = t.items;
    }
    // A list box and a drop-down list have no text of their own; GetDlgItemText takes their
    // selected item instead.
    if (t.kind != ControlKind::kListBox && t.kind != ControlKind::kDropDownList)
      c.strText = t.strText;
    c.bEnabled = (t.nStyle & kStyleDisabled) == 0;
    c.bVisible = (t.nStyle & kStyleHidden) == 0;
    m_controls.push_back(std::move(c));
  }
}

CDialog::~CDialog() = default;

IDialogHost& CDialog::Host() const {
  // Before Create, or when no host was set, calls fall through to the silent host.
  return m_pHost != nullptr ? *m_pHost : g_silentHost;
}

bool CDialog::IsUiThread() const {
  return std::this_thread::get_id() == m_uiThread;
}

void CDialog::Create() {
  m_pHost = GetDialogHost();
  // Before this, m_uiThread is a default id that matches no thread, so AppendPaneLine and LogNote
  // queue whatever thread calls them.
  m_uiThread = std::this_thread::get_id();
  m_bCreated = true;
  OnInitDialog();
}

int CDialog::DoModal() {
  Create();
  // If OnInitDialog already ended the dialog, the modal loop is skipped. m_nResult stays 0 when
  // nothing ended it.
  if (!m_bEnded) Host().RunModal(*this);
  Destroy();
  return m_nResult;
}

void CDialog::Destroy() {
  // Does nothing before Create and runs OnDestroy at most once.
  if (!m_bCreated || m_bDestroyed) return;
  m_bDestroyed = true;
  OnDestroy();
}

// Only records the ending: PumpWaitingMessages, StopRequested and RunBlockingStep report it to
// long commands. A later call overwrites the result.
void CDialog::EndDialog(int nResult) {
  m_bEnded = true;
  m_nResult = nResult;
}

bool CDialog::OnInitDialog() {
  UpdateData(false);
  return true;
}

void CDialog::OnOK() {
  // A failed validation leaves the dialog open.
  if (UpdateData(true)) EndDialog(kIdOk);
}

void CDialog::OnCancel() {
  EndDialog(kIdCancel);
}

bool CDialog::UpdateData(bool bSaveAndValidate) {
  // A fresh exchange each call, so an earlier failure does not carry over.
  CDataExchange dx(this, bSaveAndValidate);
  DoDataExchange(&dx);
  return !dx.m_bFailed;
}

// Linear search; the first control with nId wins, and kNoId never matches.
ControlState* CDialog::Control(int nId) {
  if (nId == kNoId) return nullptr;
  for (auto& c : m_controls) {
    if (c.pTemplate->nId == nId) return &c;
  }
  return nullptr;
}

const ControlState* CDialog::Control(int nId) const {
  return const_cast<CDialog*>(this)->Control(nId);
}

void CDialog::Changed(int nId) {
  Host().OnControlChanged(*this, nId);
}

// A drop-down combo returns strText, which SetCurSel keeps in step with its selection.
std::string CDialog::GetDlgItemText(int nId) const {
  const ControlState* c = Control(nId);
  if (c == nullptr) return {};
  if (c->pTemplate->kind == ControlKind::kDropDownList ||
      c->pTemplate->kind == ControlKind::kListBox) {
    return c->nSel >= 0 ? ItemText(*c, static_cast<size_t>(c->nSel)) : std::string();
  }
  return c->strText;
}

void CDialog::SetDlgItemText(int nId, std::string_view strText) {
  ControlState* c = Control(nId);
  if (c == nullptr) return;
  c->strText = std::string(strText);
  Changed(nId);
}

int CDialog::IsDlgButtonChecked(int nId) const {
  const ControlState* c = Control(nId);
  return c != nullptr ? c->nCheck : 0;
}

void CDialog::CheckDlgButton(int nId, int nCheck) {
  ControlState* c = Control(nId);
  if (c == nullptr) return;
  c->nCheck = nCheck;
  Changed(nId);
}

// Covers every control whose id lies in the range, whatever its kind, and notifies each one even
// when unchanged. An nCheck outside the range clears them all.
void CDialog::CheckRadioButton(int nFirst, int nLast, int nCheck) {
  for (auto& c : m_controls) {
    int id = c.pTemplate->nId;
    if (id >= nFirst && id <= nLast) {
      c.nCheck = id == nCheck ? 1 : 0;
      Changed(id);
    }
  }
}

int CDialog::GetCheckedRadioButton(int nFirst, int nLast) const {
  // Scans by ascending id and returns the first checked one.
  for (int id = nFirst; id <= nLast; ++id) {
    const ControlState* c = Control(id);
    if (c != nullptr && c->nCheck != 0) return id;
  }
  return 0;
}

void CDialog::EnableDlgItem(int nId, bool bEnable) {
  ControlState* c = Control(nId);
  if (c == nullptr) return;
  c->bEnabled = bEnable;
  Changed(nId);
}

bool CDialog::IsDlgItemEnabled(int nId) const {
  const ControlState* c = Control(nId);
  return c != nullptr && c->bEnabled;
}

void CDialog::ShowDlgItem(int nId, bool bShow) {
  ControlState* c = Control(nId);
  if (c == nullptr) return;
  c->bVisible = bShow;
  Changed(nId);
}

bool CDialog::IsDlgItemVisible(int nId) const {
  const ControlState* c = Control(nId);
  return c != nullptr && c->bVisible;
}

int CDialog::GetCurSel(int nId) const {
  const ControlState* c = Control(nId);
  return c != nullptr ? c->nSel : -1;
}

void CDialog::SetCurSel(int nId, int nIndex) {
  ControlState* c = Control(nId);
  if (c == nullptr || !IsList(*c)) return;
  // An index out of range clears the selection. With 3 items, SetCurSel(id, 5) sets nSel to -1 and
  // empties a combo's text.
  if (nIndex < 0 || static_cast<size_t>(nIndex) >= ItemCount(*c)) nIndex = -1;
  c->nSel = nIndex;
  if (c->pTemplate->kind == ControlKind::kDropDownCombo) {
    c->strText = nIndex >= 0 ? c->items[nIndex] : std::string();
  }
  Changed(nId);
}

int CDialog::GetItemCount(int nId) const {
  const ControlState* c = Control(nId);
  return c != nullptr ? static_cast<int>(ItemCount(*c)) : 0;
}

std::string CDialog::GetItemText(int nId, int nIndex) const {
  const ControlState* c = Control(nId);
  if (c == nullptr || nIndex < 0) return {};
  return ItemText(*c, static_cast<size_t>(nIndex));
}

int CDialog::AddString(int nId, std::string_view strText) {
  return AddStringAt(nId, strText, PaneTimeNow(), true);
}

int CDialog::AddStringAt(int nId, std::string_view strText, int64_t nTimeMs, bool bLog) {
  ControlState* c = Control(nId);
  if (c == nullptr || !IsList(*c)) return -1;
  if (IsListBox(*c)) {
    // Append may refuse the line (bKept false); then -1 is returned, and the line is neither
    // logged nor reported to the host.
    const bool bKept = c->lines.Append(strText, nTimeMs);
    // Takes only a failure not yet reported, so a lasting problem gives one report rather than one
    // per line.
    if (std::string strFailure; c->lines.TakeNewFailure(&strFailure) && !strFailure.empty()) {
      m_paneMenu.ReportFailure(*c, strFailure);
    }
    if (!bKept) return -1;
    // The line is logged and flushed before the host hears of it; bLog is false for lines
    // DrainQueuedLines has already logged.
    if (bLog && m_paneLog.IsOpen()) {
      m_paneLog.Add(nTimeMs, PaneLogSource(nId), strText);
      FlushPaneLog();
    }
  } else {
    c->items.emplace_back(strText);
  }
  // The new line is the last one, so its index is the count minus one.
  size_t index = ItemCount(*c) - 1;
  Host().OnLineAdded(*this, nId, index);
  return static_cast<int>(index);
}

void CDialog::ResetContent(int nId) {
  ControlState* c = Control(nId);
  if (c == nullptr || !IsList(*c)) return;
  c->items.clear();
  // Frees the items' memory as well as emptying them. The person's selection goes too, since its
  // line numbers would point at nothing.
  c->items.shrink_to_fit();
  c->lines.Clear();
  c->nSel = -1;
  c->selection.Clear();
  Host().OnListCleared(*this, nId);
}

void CDialog::SetLimitText(int nId, size_t nChars) {
  ControlState* c = Control(nId);
  if (c == nullptr) return;
  c->nLimit = nChars;
  // The two limits replace each other; the flag says which unit nLimit counts.
  c->bLimitInUtf16Units = false;
}

void CDialog::SetLimitUtf16Units(int nId, size_t nUnits) {
  ControlState* c = Control(nId);
  if (c == nullptr) return;
  c->nLimit = nUnits;
  c->bLimitInUtf16Units = true;
}

void CDialog::AddLine(int nId, std::string strLine) {
  AddLineAt(nId, strLine, PaneTimeNow(), true);
}

void CDialog::AddLineAt(int nId, std::string_view strLine, int64_t nTimeMs, bool bLog) {
  int index = AddStringAt(nId, strLine, nTimeMs, bLog);
  // Only a line that was kept becomes the current line.
  if (index >= 0) SetCurSel(nId, index);
}

void CDialog::AppendPaneLine(int nId, std::string strLine) {
  // On the UI thread the line is added at once. Otherwise it joins the queue in order, and WakeUp
  // makes the host drain it.
  if (IsUiThread()) {
    AddLine(nId, std::move(strLine));
    return;
  }
  m_lineQueue.PushLine(nId, std::move(strLine));
  Host().WakeUp();
}

bool CDialog::DrainQueuedLines(bool bIdleUpdateDue) {
  // Takes the whole batch at once. Every line in it gets the same time, nTimeMs.
  std::vector<QueuedLine> lines = m_lineQueue.TakeAll();
  if (!lines.empty()) {
    // The lines that came together are logged in one write, before any of them is shown.
    const int64_t nTimeMs = PaneTimeNow();
    if (m_paneLog.IsOpen()) {
      for (const QueuedLine& line : lines) {
        // Notes only go to the log and are never shown; with no log open, queued notes are dropped
        // here.
        if (line.bNote) {
          m_paneLog.Add(nTimeMs, "status", line.strText);
        } else if (const ControlState* c = Control(line.nId); c != nullptr && IsListBox(*c)) {
          m_paneLog.Add(nTimeMs, PaneLogSource(line.nId), line.strText);
        }
      }
      FlushPaneLog();
    }
    for (const QueuedLine& line : lines) {
      // bLog false, because the batch was logged just above.
      if (!line.bNote) AddLineAt(line.nId, line.strText, nTimeMs, false);
    }
  }
  // Short-circuit: when the host says the update is not due, the request is not taken and waits
  // for the next drain.
  if (!bIdleUpdateDue || !m_lineQueue.TakeIdleUpdateRequest()) return false;
  // After Destroy the request is still used up, but OnIdleUpdate is not run.
  if (!m_bDestroyed) OnIdleUpdate();
  return true;
}

void CDialog::ShowPaneTimeStamps(bool bShow) {
  m_bPaneTimeStamps = bShow;
  for (ControlState& c : m_controls) {
    // Only list boxes whose setting changes are redrawn.
    if (!IsListBox(c) || c.bTimeStamps == bShow) continue;
    c.bTimeStamps = bShow;
    Changed(c.pTemplate->nId);
  }
}

bool CDialog::StartPaneLog(const std::string& strPath) {
  std::string strReason;
  if (!m_paneLog.Open(strPath, &strReason)) {
    MessageBox("The lines could not be logged to " + strPath + ": " + strReason + ".", GetAppName(),
               MessageIcon::kError);
    // Requested on failure as well as success, so the status bar can show whether a log runs.
    RequestIdleUpdate();
    return false;
  }
  RequestIdleUpdate();
  return true;
}

bool CDialog::ChooseAndStartPaneLog(const std::string& strName) {
  const std::string strPath = Host().ChooseLogFile(*this, strName);
  // An empty path means the person cancelled: false, with no message box.
  return !strPath.empty() && StartPaneLog(strPath);
}

void CDialog::StopPaneLog() {
  m_paneLog.Close();
  RequestIdleUpdate();
}

void CDialog::LogNote(std::string strText) {
  // Off the UI thread the note is queued even while no log runs; whether it is written is decided
  // when the UI thread drains it.
  if (!IsUiThread()) {
    m_lineQueue.PushNote(std::move(strText));
    Host().WakeUp();
    return;
  }
  if (!m_paneLog.IsOpen()) return;
  m_paneLog.Add(PaneTimeNow(), "status", strText);
  FlushPaneLog();
}

// A log that cannot be written stops at once, so that one full disk gives one box, not one a
// line.
void CDialog::FlushPaneLog() {
  std::string strReason;
  if (m_paneLog.Flush(&strReason)) return;
  // Copied first, because once the log stops its path reads empty, and the box must name the file.
  const std::string strPath = m_paneLog.Path();
  StopPaneLog();
  MessageBox(
      "The lines could not be logged to " + strPath + ": " + strReason + ". The log has stopped.",
      GetAppName(), MessageIcon::kError);
}

void CDialog::SetStatusText(size_t nField, std::string strText) {
  // Grows as needed: setting field 3 of an empty bar makes 4 fields, 0 to 2 empty. Unchanged text
  // does not notify the host.
  if (m_statusFields.size() <= nField) m_statusFields.resize(nField + 1);
  if (m_statusFields[nField] == strText) return;
  m_statusFields[nField] = std::move(strText);
  Host().OnStatusChanged(*this);
}

void CDialog::SetStatusTip(size_t nField, std::string strTip) {
  if (m_statusTips.size() <= nField) m_statusTips.resize(nField + 1);
  if (m_statusTips[nField] == strTip) return;
  m_statusTips[nField] = std::move(strTip);
  Host().OnStatusChanged(*this);
}

void CDialog::RequestIdleUpdate() {
  m_lineQueue.RequestIdleUpdate();
  Host().WakeUp();
}

bool CDialog::PumpWaitingMessages() {
  // Returns true without draining, so a worker's loop carries on; the UI thread drains later.
  if (!IsUiThread()) return true;  // a worker thread has no queue of its own
  DrainQueuedLines();
  const bool bGoOn = Host().PumpWaitingMessages(*this);
  // A quit signal seen during the pump ends the dialog, so the return below is false.
  EndIfQuitRequested();
  return bGoOn && !m_bEnded;
}

bool CDialog::RunBlockingStep(const std::function<void()>& step, const std::function<void()>& abort,
                              const std::function<void()>& waiting) {
  CBlockingStep worker(step);
  // When no thread could be started, the step runs here and blocks the UI thread.
  if (!worker.IsStarted()) {
    step();  // no thread to spare: the step blocks the window as it always did
    return !m_bEnded;
  }
  // While this is nonzero, Click, TypeText, SelectItem, ContextMenu and SysCommand are ignored,
  // and Dispatch lets only kIdCancel through.
  ++m_nBlockingSteps;
  worker.Wait(
      [this] {
        // Returns true to keep waiting. On a quit, a host that says stop, or an ended dialog, it
        // makes sure the dialog has ended as a cancel and returns false.
        if (!EndIfQuitRequested() && Host().PumpDuringBlockingStep(*this) && !m_bEnded) return true;
        if (!m_bEnded) EndDialog(kIdCancel);
        return false;
      },
      abort, waiting);
  --m_nBlockingSteps;
  return !m_bEnded;
}

bool CDialog::EndIfQuitRequested() {
  // Does nothing once ended, so a quit is acted on only once.
  if (m_bEnded || QuitSignal() == 0) return false;
  // Goes through Dispatch(kIdCancel), so a message-map handler or OnCancel runs first. If that
  // left the dialog open, it is ended as a cancel anyway.
  CloseBox();
  if (!m_bEnded) EndDialog(kIdCancel);
  return true;
}

bool CDialog::StopRequested() {
  EndIfQuitRequested();
  // Escape stops only the running command; ending the dialog stops every command.
  return m_bEnded || m_bStopCommand;
}

bool CDialog::PauseStep(uint32_t nMs) {
  // How often the window is let answer during the pause.
  constexpr uint32_t kSliceMs = 10;
  const uint32_t nStart = GetTickCount();
  ++m_nBlockingSteps;
  for (;;) {
    if (EndIfQuitRequested() || m_bEnded) break;
    // Unsigned subtraction survives the tick counter wrapping: start 0xFFFFFFF0 and now 0x10 give
    // 32 ms.
    const uint32_t nElapsed = GetTickCount() - nStart;
    if (nElapsed >= nMs) break;
    if (!Host().PumpDuringBlockingStep(*this)) {
      if (!m_bEnded) EndDialog(kIdCancel);
      break;
    }
    // A virtual clock jumps: slicing its pause would only cost settles.
    const uint32_t nLeft = nMs - nElapsed;
    // On the real clock a 25 ms pause sleeps 10, 10, then 5, so the host answers between slices.
    Sleep(GetClock().IsVirtual() ? nLeft : std::min(nLeft, kSliceMs));
  }
  --m_nBlockingSteps;
  return !m_bEnded;
}

void CDialog::WaitForMessage(uint32_t nTimeoutMs) {
  Host().WaitForMessage(*this, nTimeoutMs);
}

void CDialog::MessageBox(std::string_view strText, std::string_view strTitle, MessageIcon icon) {
  Host().ShowMessageBox(*this, std::string(strText), std::string(strTitle), icon);
}

int CDialog::TrackPopupMenu(const MenuTemplate& menu, int x, int y) {
  // The pane menu may add its Copy and Save As items. The choice is posted rather than run, so it
  // is dispatched after the current event.
  const int nCommand = Host().TrackPopupMenu(*this, m_paneMenu.MenuToShow(menu), x, y);
  if (nCommand != 0) PostCommand(nCommand);
  return nCommand;
}

void CDialog::PostCommand(int nCommand) {
  m_posted.push_back(nCommand);
}

void CDialog::ShellOpen(const std::string& strPath) {
  Host().ShellOpen(strPath);
}

void CDialog::AppendSystemMenuItem(int nCommand, const std::string& strText) {
  m_systemMenu.push_back(MenuItem{nCommand, strText});
}

void CDialog::SysCommand(int nCommand) {
  // Shut out during a blocking step. The depth count holds posted commands back until OnSysCommand
  // returns.
  if (m_nBlockingSteps != 0) return;
  ++m_nDispatchDepth;
  OnSysCommand(nCommand);
  --m_nDispatchDepth;
  RunPostedCommands();
}

void CDialog::Dispatch(int nId, ControlEvent nEvent) {
  // During a blocking step only the cancel (from the close box or a quit) gets through.
  if (m_nBlockingSteps != 0 && nId != kIdCancel) return;
  ++m_nDispatchDepth;
  bool bHandled = false;
  if (const MessageMapEntry* p = GetMessageMap(); p != nullptr) {
    // The map ends at an entry with a null handler; the first entry matching both id and event
    // wins.
    for (; p->pfnHandler != nullptr; ++p) {
      if (p->nId == nId && p->nEvent == nEvent) {
        (this->*(p->pfnHandler))();
        bHandled = true;
        break;
      }
    }
  }
  // Unhandled change and selection events are dropped. Unhandled clicks and commands fall back to
  // OK, Cancel or the pane menu's own commands.
  if (!bHandled && (nEvent == ControlEvent::kClicked || nEvent == ControlEvent::kCommand)) {
    if (nId == kIdOk)
      OnOK();
    else if (nId == kIdCancel)
      OnCancel();
    else
      m_paneMenu.Command(Host(), nId);
  }
  --m_nDispatchDepth;
  if (m_nDispatchDepth == 0) m_bStopCommand = false;  // the stop was for the commands that ran
  RunPostedCommands();
}

void CDialog::RunPostedCommands() {
  // Only the outermost event runs them. Each command is removed before it is dispatched, so one
  // that posts more commands does not run itself again.
  if (m_nDispatchDepth != 0) return;
  while (!m_posted.empty()) {
    int nCommand = m_posted.front();
    m_posted.erase(m_posted.begin());
    Dispatch(nCommand, ControlEvent::kCommand);
  }
  // Once the queue is empty the status bar gets its update.
  if (m_bCreated && !m_bDestroyed) OnIdleUpdate();
}

void CDialog::Click(int nId) {
  ControlState* c = Control(nId);
  if (c == nullptr || !c->bEnabled || !c->bVisible || m_nBlockingSteps != 0) return;
  const ControlTemplate& t = *c->pTemplate;
  // Only auto styles change the check here; other buttons are left to their handlers.
  if ((t.nStyle & kStyleAuto) != 0) {
    if (t.kind == ControlKind::kCheckBox) {
      c->nCheck = c->nCheck != 0 ? 0 : 1;
      Changed(nId);
    } else if (t.kind == ControlKind::kRadioButton) {
      // The group: adjacent radio buttons, from the one that starts it to the next start.
      size_t i = static_cast<size_t>(c - m_controls.data());
      size_t first = i;
      while (first > 0 && (m_controls[first].pTemplate->nStyle & kStyleGroup) == 0 &&
             m_controls[first - 1].pTemplate->kind == ControlKind::kRadioButton) {
        --first;
      }
      for (size_t k = first; k < m_controls.size(); ++k) {
        ControlState& r = m_controls[k];
        if (r.pTemplate->kind != ControlKind::kRadioButton) break;
        if (k > first && (r.pTemplate->nStyle & kStyleGroup) != 0) break;
        int nCheck = k == i ? 1 : 0;
        // Only buttons whose check changes notify the host.
        if (r.nCheck != nCheck) {
          r.nCheck = nCheck;
          Changed(r.pTemplate->nId);
        }
      }
    }
  }
  Dispatch(nId, ControlEvent::kClicked);
}

void CDialog::TypeText(int nId, std::string_view strText) {
  ControlState* c = Control(nId);
  if (c == nullptr || !c->bEnabled || !c->bVisible || m_nBlockingSteps != 0) return;
  auto k = c->pTemplate->kind;
  if (k != ControlKind::kEdit && k != ControlKind::kDropDownCombo) return;
  // Replaces the whole text with the typed text after filtering and the limit, in the unit the
  // limit's flag chooses.
  c->strText = ApplyTypingRules(c->pTemplate->nStyle, c->nLimit, strText, c->bLimitInUtf16Units);
  Changed(nId);
  Dispatch(nId, ControlEvent::kChange);
}

void CDialog::SelectItem(int nId, int nIndex) {
  ControlState* c = Control(nId);
  if (c == nullptr || !c->bEnabled || !c->bVisible || !IsList(*c) || m_nBlockingSteps != 0) {
    return;
  }
  SetCurSel(nId, nIndex);
  Dispatch(nId, ControlEvent::kSelChange);
}

void CDialog::ContextMenu(int nIdUnder, int x, int y) {
  if (m_nBlockingSteps != 0) return;
  // Marks the control under the pointer, so a TrackPopupMenu called from OnContextMenu can add the
  // pane's items; the mark ends when the handler returns.
  m_paneMenu.BeginContextMenu(nIdUnder);
  ++m_nDispatchDepth;
  OnContextMenu(nIdUnder, x, y);
  m_paneMenu.EndContextMenu();
  --m_nDispatchDepth;
  RunPostedCommands();
}

ControlState* CDialog::Pane(int nId) {
  ControlState* c = Control(nId);
  return c != nullptr && c->pTemplate->kind == ControlKind::kListBox ? c : nullptr;
}

void CDialog::ClickPaneLine(int nId, size_t nLine, bool bShift, bool bCtrl) {
  ControlState* c = Pane(nId);
  // Line numbers past the end are ignored.
  if (c == nullptr || nLine >= c->lines.Count()) return;
  c->selection.Click(nLine, bShift, bCtrl);
}

void CDialog::SelectAllPaneLines(int nId) {
  if (ControlState* c = Pane(nId)) c->selection.SelectAll(c->lines.Count());
}

void CDialog::CopyPane(int nId) {
  m_paneMenu.Copy(Host(), nId);
}

void CDialog::SavePaneAs(int nId) {
  m_paneMenu.SaveAs(Host(), nId);
}

void CDialog::Command(int nCommand) {
  Dispatch(nCommand, ControlEvent::kCommand);
}

void CDialog::PressEnter(int nFocusId) {
  const ControlState* c = Control(nFocusId);
  // Goes through Click, so a disabled or hidden button ignores Enter too.
  if (c != nullptr && c->pTemplate->kind == ControlKind::kPushButton) Click(nFocusId);
}

void CDialog::PressEscape() {
  // Only sets the flag while a command runs; Dispatch clears it when the outermost command
  // returns.
  if (m_nDispatchDepth > 0 || m_nBlockingSteps > 0) m_bStopCommand = true;
}

void CDialog::CloseBox() {
  // Dispatched as a command so that it passes Dispatch during a blocking step.
  Dispatch(kIdCancel, ControlEvent::kCommand);
}

}  // namespace qb

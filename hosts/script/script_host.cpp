#include "hosts/script/script_host.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <vector>

#include "base/clock.h"
#include "device/device_api.h"
#include "dialog/box_line.h"
#include "hosts/script/interrupt.h"
#include "hosts/script/line_pattern.h"
#include "hosts/script/script_output.h"
#include "hosts/script/script_words.h"

namespace qb {
namespace {

// How long a settle waits, in real time, for the monitor to take the signalled line events.
constexpr uint32_t kSettleMs = 2000;
// A signal wakes no waiting thread; waits look at it this often.
constexpr auto kLookAtSignalsEvery = std::chrono::milliseconds(20);
// How many of the lines printed since the last expect the next one can look at: a long loop
// check prints without end, and must not take the memory with it.
constexpr size_t kMaxExpectLines = 10000;
// And how many bytes they may hold together: 10000 lines of 65 KB would be 650 MB.
constexpr size_t kMaxExpectBytes = size_t{16} << 20;
// How many of them a failed expect shows.
constexpr size_t kShownExpectLines = 20;

}  // namespace

CScriptHost::CScriptHost(CScriptReader& reader, std::ostream& out, bool bVirtualClock)
    : m_reader(reader), m_out(out), m_bVirtualClock(bVirtualClock) {}

bool CScriptHost::Interrupted() const {
  return InterruptSignal() != 0;
}

bool CScriptHost::EndIfInterrupted(CDialog& dlg) {
  if (!Interrupted()) return false;
  if (!dlg.IsEnded()) dlg.CloseBox();
  if (!dlg.IsEnded()) dlg.EndDialog(kIdCancel);
  return true;
}

bool CScriptHost::NextCommand(ScriptCommand* pCommand) {
  if (Failed() || Interrupted()) return false;
  std::string strError;
  switch (m_reader.Next(pCommand, &strError)) {
    case CScriptReader::Result::kCommand:
      return true;
    case CScriptReader::Result::kError:
      Fail(strError);
      return false;
    case CScriptReader::Result::kEnd:
      break;
  }
  return false;
}

bool CScriptHost::ReadStart(ScriptProgram* pProgram) {
  ScriptCommand command;
  if (!NextCommand(&command)) {
    if (!Failed()) Fail("the script starts no program (start test or start Kilnmark)");
    return false;
  }
  if (command.verb != ScriptVerb::kStart) {
    Fail("the first command must be start test or start Kilnmark");
    return false;
  }
  *pProgram = command.program;
  return true;
}

int CScriptHost::RunModal(CDialog& dlg) {
  ScriptCommand command;
  while (!dlg.IsEnded() && !EndIfInterrupted(dlg)) {
    if (!NextCommand(&command)) {
      dlg.EndDialog(kIdCancel);
      break;
    }
    Execute(&dlg, command);
    if (Failed() && !dlg.IsEnded()) dlg.EndDialog(kIdCancel);
  }
  return dlg.Result();
}

void CScriptHost::RunRemaining() {
  ScriptCommand command;
  while (NextCommand(&command)) Execute(nullptr, command);
  std::lock_guard lock(m_outMutex);
  m_out.flush();
}

void CScriptHost::Execute(CDialog* pDlg, const ScriptCommand& command) {
  if (command.pRow == nullptr) {
    Fail("no command");
  } else if (command.pRow->bNeedsDialog && pDlg == nullptr) {
    Fail("the dialog has ended; only device, wait and expect commands can follow");
  } else {
    command.pRow->pfnRun(*this, pDlg, command);
  }
  Settle(pDlg);
  std::lock_guard lock(m_outMutex);
  m_out.flush();
}

void CScriptHost::Wait(CDialog* pDlg, uint32_t nMilliseconds) {
  if (m_bVirtualClock) {
    GetClock().Sleep(nMilliseconds);
    return;
  }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(nMilliseconds);
  while (!Interrupted()) {
    bool bWoken = false;
    {
      std::unique_lock lock(m_wakeMutex);
      bWoken = m_wakeCv.wait_until(
          lock, std::min(deadline, std::chrono::steady_clock::now() + kLookAtSignalsEvery),
          [this] { return m_bWoken; });
      m_bWoken = false;
    }
    if (pDlg != nullptr) pDlg->DrainQueuedLines();
    if (!bWoken && std::chrono::steady_clock::now() >= deadline) return;
  }
}

void CScriptHost::Settle(CDialog* pDlg) {
  SettleLineEventsForScriptedRun(kSettleMs);
  if (pDlg != nullptr) pDlg->DrainQueuedLines();
}

void CScriptHost::FailWithStatus(const std::string& strMessage, int nExitStatus) {
  if (Failed()) return;
  m_strError = "line " + std::to_string(m_reader.LineNumber()) + ": " + strMessage;
  m_nExitStatus = nExitStatus;
}

// The first kept line that the command's text or pattern fits; false when none does or the
// run has failed (a pattern over its budget) or was interrupted meanwhile.
bool CScriptHost::FindExpected(const ScriptCommand& command, size_t* pnIndex) {
  if (!command.pPattern) {
    auto it = std::find(m_expectLines.begin(), m_expectLines.end(), command.strText);
    *pnIndex = static_cast<size_t>(it - m_expectLines.begin());
    return it != m_expectLines.end();
  }
  std::string strWhy;
  switch (command.pPattern->FindIn(m_expectLines, pnIndex, &strWhy)) {
    case PatternResult::kOk:
      return true;
    case PatternResult::kNoMatch:
    case PatternResult::kInterrupted:  // the run ends by the signal
      return false;
    default:
      Fail("expect stopped: the regular expression \"" + PrintableText(command.strText) +
           "\": " + strWhy);
      return false;
  }
}

void CScriptHost::Expect(const ScriptCommand& command) {
  std::unique_lock lock(m_outMutex);
  size_t nIndex = 0;
  if (FindExpected(command, &nIndex)) {
    // The next expect looks at the lines after this one, so expects in a row check lines in
    // the order they were printed.
    for (size_t i = 0; i <= nIndex; ++i) m_nExpectBytes -= m_expectLines[i].size();
    m_expectLines.erase(m_expectLines.begin(), m_expectLines.begin() + nIndex + 1);
    m_nExpectLinesDropped = 0;
    m_nLastExpectLine = m_reader.LineNumber();
    return;
  }
  if (Failed() || Interrupted()) return;
  const size_t nPrinted = m_expectLines.size() + m_nExpectLinesDropped;
  std::string strMessage =
      "expect failed: no line " +
      std::string(command.pPattern ? "matches the regular expression \"" : "equals \"") +
      PrintableText(command.strText) + "\" among the " + std::to_string(nPrinted) + " printed ";
  strMessage += m_nLastExpectLine == 0
                    ? std::string("since the start")
                    : "after the one line " + std::to_string(m_nLastExpectLine) + " matched";
  if (m_nExpectLinesDropped != 0) {
    strMessage += " (the first " + std::to_string(m_nExpectLinesDropped) + " not kept to compare)";
  }
  if (nPrinted > kShownExpectLines) {
    strMessage += ", the last " + std::to_string(kShownExpectLines);
  }
  if (nPrinted != 0) strMessage += ":";
  const size_t nSkipped = m_expectLines.size() - std::min(m_expectLines.size(), kShownExpectLines);
  for (size_t i = nSkipped; i < m_expectLines.size(); ++i) {
    strMessage += "\n  " + m_expectLines[i];
  }
  lock.unlock();
  FailWithStatus(strMessage, kExitExpectFailed);
}

void CScriptHost::Print(const std::string& strLine) {
  std::lock_guard lock(m_outMutex);
  m_out << strLine << '\n';
  m_expectLines.push_back(strLine);
  m_nExpectBytes += strLine.size();
  while (m_expectLines.size() > kMaxExpectLines ||
         (m_nExpectBytes > kMaxExpectBytes && m_expectLines.size() > 1)) {
    m_nExpectBytes -= m_expectLines.front().size();
    m_expectLines.pop_front();
    ++m_nExpectLinesDropped;
  }
}

void CScriptHost::OnLineAdded(CDialog& dlg, int nId, size_t nIndex) {
  // Under the virtual clock the monitor takes every line event signalled so far before the
  // dialog shows its next line, so a handler that changes several lines in a row (DTR, then
  // RTS) gets the same completions on every run, however the threads are scheduled.
  if (m_bVirtualClock) SettleLineEventsForScriptedRun(kSettleMs);
  const ControlState* pPane = dlg.Control(nId);
  Print(std::to_string(nId) + "| " +
        (pPane != nullptr ? PaneLineShown(*pPane, nIndex) : std::string()));
}

void CScriptHost::OnListCleared(CDialog&, int nId) {
  Print("clear| " + std::to_string(nId));
}

void CScriptHost::ShowMessageBox(CDialog&, const std::string& strText, const std::string& strTitle,
                                 MessageIcon icon) {
  Print(FormatBoxLine(strTitle, icon, strText));
}

int CScriptHost::TrackPopupMenu(CDialog&, const MenuTemplate& menu, int, int) {
  if (m_nMenuChoice == 0) return 0;
  for (const MenuItem& item : menu.items) {
    if (item.nCommand == m_nMenuChoice) return m_nMenuChoice;
  }
  Fail("menu " + std::to_string(menu.nId) + " has no command " + std::to_string(m_nMenuChoice));
  return 0;
}

void CScriptHost::ShellOpen(const std::string& strPath) {
  Print("open| " + strPath);
}

void CScriptHost::SetClipboardText(CDialog&, const std::string& strText) {
  Print("clipboard| " + TextOnOneLine(strText));
}

// The chooser suggested strName; the answer is the path of the last savefile, once.
std::string CScriptHost::ChooseSaveFile(CDialog&, const std::string& strName) {
  std::string strPath;
  strPath.swap(m_strSaveFile);
  Print("save| " + strName + "| " + (strPath.empty() ? std::string("cancelled") : strPath));
  return strPath;
}

void CScriptHost::WakeUp() {
  {
    std::lock_guard lock(m_wakeMutex);
    m_bWoken = true;
  }
  m_wakeCv.notify_all();
}

bool CScriptHost::PumpWaitingMessages(CDialog& dlg) {
  // Under the virtual clock every pump also takes in the line events already signalled, so
  // that a long command's output does not depend on how the threads were scheduled.
  if (m_bVirtualClock) SettleLineEventsForScriptedRun(kSettleMs);
  dlg.DrainQueuedLines();
  return !EndIfInterrupted(dlg);
}

bool CScriptHost::PumpDuringBlockingStep(CDialog& dlg) {
  // Lines wait for the step's end, so that they come in the same order on every run.
  return !EndIfInterrupted(dlg);
}

void CScriptHost::WaitForMessage(CDialog&, uint32_t nTimeoutMs) {
  if (m_bVirtualClock) {
    GetClock().Sleep(nTimeoutMs);
    return;
  }
  // A signal wakes nobody: the wait looks at it every few milliseconds.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(nTimeoutMs);
  std::unique_lock lock(m_wakeMutex);
  while (!m_bWoken && !Interrupted() && std::chrono::steady_clock::now() < deadline) {
    m_wakeCv.wait_until(lock,
                        std::min(deadline, std::chrono::steady_clock::now() + kLookAtSignalsEvery),
                        [this] { return m_bWoken; });
  }
  m_bWoken = false;
}

}  // namespace qb

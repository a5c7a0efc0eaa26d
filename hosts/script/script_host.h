// The script host: runs a program's dialog from a script and prints every pane line, cleared
// pane, message box and opened file on one output line each, in the order they happen. Boxes
// are answered with OK and menus with the command the current script line names, so nothing
// ever blocks on a person.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <ostream>
#include <string>

#include "dialog/dialog.h"
#include "hosts/script/script_command.h"
#include "hosts/script/script_commands.h"
#include "hosts/script/script_reader.h"

namespace qb {

// Exit statuses of a run.
inline constexpr int kExitExpectFailed = 1;
inline constexpr int kExitScriptError = 2;

class CScriptHost final : public IDialogHost, private IScriptRun {
 public:
  // bVirtualClock: the platform clock is virtual, so waits move it instead of real time.
  CScriptHost(CScriptReader& reader, std::ostream& out, bool bVirtualClock);

  // Runs script lines against dlg until it has ended or the script ends (or fails); in the
  // last two cases it ends the dialog as a cancel.
  int RunModal(CDialog& dlg) override;
  void OnLineAdded(CDialog& dlg, int nId, size_t nIndex) override;
  void OnListCleared(CDialog& dlg, int nId) override;
  void ShowMessageBox(CDialog& dlg, const std::string& strText, const std::string& strTitle,
                      MessageIcon icon) override;
  int TrackPopupMenu(CDialog& dlg, const MenuTemplate& menu, int x, int y) override;
  void ShellOpen(const std::string& strPath) override;
  void SetClipboardText(CDialog& dlg, const std::string& strText) override;
  std::string ChooseSaveFile(CDialog& dlg, const std::string& strName) override;
  void WakeUp() override;
  bool PumpWaitingMessages(CDialog& dlg) override;
  bool PumpDuringBlockingStep(CDialog& dlg) override;
  void WaitForMessage(CDialog& dlg, uint32_t nTimeoutMs) override;

  // Reads the script's first command, which must start a program.
  bool ReadStart(ScriptProgram* pProgram);
  // Runs the rest of the script once no dialog is open: only device, wait and expect still
  // work.
  void RunRemaining();

  bool Failed() const { return !m_strError.empty(); }
  // 0 while nothing failed; kExitExpectFailed or kExitScriptError after a failure.
  int ExitStatus() const { return m_nExitStatus; }
  // A signal ended the run (see interrupt.h).
  bool Interrupted() const;
  // "line N: what is wrong".
  const std::string& Error() const { return m_strError; }

 private:
  // Ends the dialog as its close box would when a signal has arrived; true then.
  bool EndIfInterrupted(CDialog& dlg);
  // Pulls the next command; false at the end of the script or on an error.
  bool NextCommand(ScriptCommand* pCommand);
  // Runs the command's row; pDlg is null once the dialog has ended.
  void Execute(CDialog* pDlg, const ScriptCommand& command);
  // Lets the monitor deliver the line events already signalled and prints their lines.
  void Settle(CDialog* pDlg);
  bool FindExpected(const ScriptCommand& command, size_t* pnIndex);
  void FailWithStatus(const std::string& strMessage, int nExitStatus);

  // What the commands' actions do to the run.
  void Print(const std::string& strLine) override;
  void Fail(const std::string& strMessage) override {
    FailWithStatus(strMessage, kExitScriptError);
  }
  void Wait(CDialog* pDlg, uint32_t nMilliseconds) override;
  // Passes when a line printed after the one the last expect matched fits; otherwise fails
  // the run.
  void Expect(const ScriptCommand& command) override;
  void SetMenuChoice(int nCommand) override { m_nMenuChoice = nCommand; }
  void SetSaveFile(std::string strPath) override { m_strSaveFile = std::move(strPath); }

  CScriptReader& m_reader;
  std::ostream& m_out;
  std::mutex m_outMutex;
  bool m_bVirtualClock;
  int m_nMenuChoice = 0;      // answer to the next pop-up menu
  std::string m_strSaveFile;  // answer to the next file chooser; empty: cancel
  std::string m_strError;
  int m_nExitStatus = 0;
  // The lines printed after the one the last expect matched, the newest of them within a
  // count and a byte budget; guarded by m_outMutex, as the monitor's thread prints too.
  std::deque<std::string> m_expectLines;
  size_t m_nExpectBytes = 0;
  size_t m_nExpectLinesDropped = 0;
  int m_nLastExpectLine = 0;  // the script line of the last expect that passed; 0: none yet

  std::mutex m_wakeMutex;
  std::condition_variable m_wakeCv;
  bool m_bWoken = false;
};

}  // namespace qb

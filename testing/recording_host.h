// A headless host for tests: records every pane line, cleared pane, message box and opened
// file as text lines in the script host's format, answers boxes with OK and menus with a
// preset command.
#pragma once

#include <string>
#include <vector>

#include "dialog/dialog.h"

namespace qb {

class CRecordingHost : public IDialogHost {
 public:
  CRecordingHost() { SetDialogHost(this); }
  ~CRecordingHost() override { SetDialogHost(nullptr); }

  int RunModal(CDialog& dlg) override { return dlg.Result(); }
  void OnLineAdded(CDialog& dlg, int nId, size_t nIndex) override;
  void OnListCleared(CDialog& dlg, int nId) override;
  void ShowMessageBox(CDialog& dlg, const std::string& strText, const std::string& strTitle,
                      MessageIcon icon) override;
  int TrackPopupMenu(CDialog& dlg, const MenuTemplate& menu, int x, int y) override;
  void ShellOpen(const std::string& strPath) override;
  void WakeUp() override {}
  bool PumpWaitingMessages(CDialog& dlg) override;
  void WaitForMessage(CDialog& dlg, uint32_t nTimeoutMs) override;

  // "1001| text", "clear| 1001", "box| TITLE| ICON| TEXT", "open| PATH", "menu| 130"
  std::vector<std::string> m_events;
  int m_nMenuChoice = 0;  // what the next pop-up menu returns
  int m_nMenusShown = 0;

  // The lines added to pane nId, in order, since the last Take.
  std::vector<std::string> Lines(int nId) const;
  std::vector<std::string> Take();  // returns and forgets the recorded events
};

}  // namespace qb

// A pane's own menu: a context menu a program shows over a list box also offers "&Copy" and
// "&Save As...", which take the pane's lines to the clipboard or to a file a person chooses.
#pragma once

#include <string>

#include "dialog/dialog_template.h"

namespace qb {

class CDialog;
class IDialogHost;
struct ControlState;

class CPaneMenu {
 public:
  explicit CPaneMenu(CDialog& dlg) : m_dlg(dlg) {}
  CPaneMenu(const CPaneMenu&) = delete;
  CPaneMenu& operator=(const CPaneMenu&) = delete;

  // Around the program's OnContextMenu for a menu asked for over control nIdUnder: the pane
  // under it, if any, is the one the menu's commands act on until the next context menu.
  void BeginContextMenu(int nIdUnder);
  void EndContextMenu() { m_bInContextMenu = false; }
  // The menu to show for menu: inside a context menu over a pane, the pane's commands follow
  // the program's first group, before the separator that begins its next one.
  MenuTemplate MenuToShow(const MenuTemplate& menu) const;
  // Carries out kCommandPaneCopy or kCommandPaneSaveAs for the pane the last context menu was
  // asked for over; false for any other command.
  bool Command(IDialogHost& host, int nCommand) const;

  // The selected lines of list box nId (every line when none is selected) to the clipboard.
  void Copy(IDialogHost& host, int nId) const;
  // Asks for a file and writes every line of list box nId to it; a failure is shown in a box.
  void SaveAs(IDialogHost& host, int nId) const;
  // A pane that cannot keep its lines as it should says so where device failures go.
  void ReportFailure(const ControlState& pane, const std::string& strText) const;
  // The caption of the group box around the pane ("Result"), or "Lines" when none.
  std::string Caption(const ControlState& pane) const;

 private:
  const ControlState* Pane(int nId) const;

  CDialog& m_dlg;
  int m_nPane = kNoId;
  bool m_bInContextMenu = false;
};

}  // namespace qb

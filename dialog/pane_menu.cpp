/*
 * Adds Copy and Save As to context menus shown over list-box panes, and carries those commands
 * out. BeginContextMenu records which pane the menu is over, MenuToShow splices the two items into
 * the menu while that context menu is open, and Command later sends the chosen command to Copy or
 * SaveAs for the recorded pane. Both read lines through CPaneLineSource with the pane's time-stamp
 * setting, and Caption names the pane from the group box around it.
 */
#include "dialog/pane_menu.h"

#include <algorithm>
#include <iterator>

#include "device/device_failure.h"
#include "dialog/dialog.h"
#include "dialog/pane_lines.h"

namespace qb {

const ControlState* CPaneMenu::Pane(int nId) const {
  const ControlState* c = m_dlg.Control(nId);
  // Only a list box counts as a pane; any other id, or an unknown one, gives null, so Copy and
  // SaveAs then do nothing.
  return c != nullptr && c->pTemplate->kind == ControlKind::kListBox ? c : nullptr;
}

void CPaneMenu::BeginContextMenu(int nIdUnder) {
  // When the control under the menu is not a pane, kNoId makes MenuToShow add nothing and makes
  // the commands do nothing.
  m_nPane = Pane(nIdUnder) != nullptr ? nIdUnder : kNoId;
  m_bInContextMenu = true;
}

MenuTemplate CPaneMenu::MenuToShow(const MenuTemplate& menu) const {
  MenuTemplate shown = menu;
  if (!m_bInContextMenu || m_nPane == kNoId) return shown;
  // The first separator (command 0) ends the first group; with no separator, the items go at the
  // end, so a menu "A, B" becomes "A, B, separator, Copy, Save As".
  auto itGroupEnd = std::find_if(shown.items.begin(), shown.items.end(),
                                 [](const MenuItem& item) { return item.nCommand == 0; });
  const MenuItem paneItems[] = {MenuItem{0, ""}, MenuItem{kCommandPaneCopy, "&Copy"},
                                MenuItem{kCommandPaneSaveAs, "&Save As..."}};
  shown.items.insert(itGroupEnd, std::begin(paneItems), std::end(paneItems));
  return shown;
}

bool CPaneMenu::Command(IDialogHost& host, int nCommand) const {
  if (nCommand == kCommandPaneCopy) {
    Copy(host, m_nPane);
  } else if (nCommand == kCommandPaneSaveAs) {
    SaveAs(host, m_nPane);
  } else {
    return false;
  }
  return true;
}

void CPaneMenu::Copy(IDialogHost& host, int nId) const {
  const ControlState* c = Pane(nId);
  if (c == nullptr) return;
  host.SetClipboardText(m_dlg,
                        PaneLinesText(CPaneLineSource(c->lines, c->bTimeStamps), c->selection));
}

void CPaneMenu::SaveAs(IDialogHost& host, int nId) const {
  const ControlState* c = Pane(nId);
  if (c == nullptr) return;
  const std::string strPath = host.ChooseSaveFile(m_dlg, Caption(*c) + ".txt");
  // An empty path means no file was chosen, so nothing is saved and no box is shown.
  if (strPath.empty()) return;
  std::string strReason;
  if (!SavePaneLines(CPaneLineSource(c->lines, c->bTimeStamps), strPath, &strReason)) {
    m_dlg.MessageBox("The lines could not be saved to " + strPath + ": " + strReason + ".",
                     GetAppName(), MessageIcon::kError);
  }
}

void CPaneMenu::ReportFailure(const ControlState& pane, const std::string& strText) const {
  DeviceFailure failure;
  failure.strName = Caption(pane) + " pane";
  failure.operation = DeviceOperation::kWrite;
  failure.strReason = strText;
  ReportDeviceFailure(failure);
}

std::string CPaneMenu::Caption(const ControlState& pane) const {
  const ControlTemplate& p = *pane.pTemplate;
  std::string strName;
  for (const ControlState& c : m_dlg.Controls()) {
    const ControlTemplate& g = *c.pTemplate;
    // The group box must hold the pane's rectangle whole; for example, a box at x 0 with width 100
    // holds a pane at x 10 with width 80, since 0 ≤ 10 and 100 ≥ 90. The first such box in control
    // order wins.
    if (g.kind != ControlKind::kGroupBox || g.x > p.x || g.y > p.y || g.x + g.cx < p.x + p.cx ||
        g.y + g.cy < p.y + p.cy) {
      continue;
    }
    // '&' marks are dropped, so "&Result" becomes "Result".
    for (char ch : g.strText) {
      if (ch != '&') strName += ch;
    }
    break;
  }
  return strName.empty() ? std::string("Lines") : strName;
}

}  // namespace qb

#include "hosts/wx/popup_menu.h"

#include <wx/menu.h>

namespace qb {

int ChooseFromMenu(wxWindow& owner, const std::vector<MenuItem>& items,
                   const wxPoint& screenPoint) {
  wxMenu menu;
  bool bPendingSeparator = false;
  for (const MenuItem& item : items) {
    if (item.nCommand == 0) {
      bPendingSeparator = menu.GetMenuItemCount() > 0;
      continue;
    }
    if (bPendingSeparator) menu.AppendSeparator();
    bPendingSeparator = false;
    menu.Append(item.nCommand, wxString::FromUTF8(item.strText.data(), item.strText.size()));
  }
  if (menu.GetMenuItemCount() == 0) return 0;
  int nChosen = owner.GetPopupMenuSelectionFromUser(menu, owner.ScreenToClient(screenPoint));
  return nChosen == wxID_NONE ? 0 : nChosen;
}

}  // namespace qb

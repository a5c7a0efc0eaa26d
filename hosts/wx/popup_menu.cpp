/*
 * Builds a wxMenu from the items, shows it at the owner and maps the chosen menu id back to that
 * item's command.
 */
#include "hosts/wx/popup_menu.h"

#include <wx/menu.h>

namespace qb {

int ChooseFromMenu(wxWindow& owner, const std::vector<MenuItem>& items,
                   const wxPoint& screenPoint) {
  // The toolkit takes menu ids below 0x7FFF only: items get ids of their own, mapped back.
  wxMenu menu;
  // A command-0 item only marks a separator as pending, and only after a real item; it is added
  // before the next real item, so repeated separators leave one.
  bool bPendingSeparator = false;
  for (size_t i = 0; i < items.size(); ++i) {
    const MenuItem& item = items[i];
    if (item.nCommand == 0) {
      bPendingSeparator = menu.GetMenuItemCount() > 0;
      continue;
    }
    if (bPendingSeparator) menu.AppendSeparator();
    bPendingSeparator = false;
    const int nMenuId = wxID_HIGHEST + 1 + static_cast<int>(i);
    const wxString text = wxString::FromUTF8(item.strText.data(), item.strText.size());
    if (item.bCheckable) {
      menu.AppendCheckItem(nMenuId, text)->Check(item.bChecked);
    } else {
      menu.Append(nMenuId, text);
    }
  }
  if (menu.GetMenuItemCount() == 0) return 0;
  const int nChosen = owner.GetPopupMenuSelectionFromUser(menu, owner.ScreenToClient(screenPoint));
  // Item 2 has id wxID_HIGHEST + 3, with separators counted, and maps back to 2; an id outside the
  // items gives 0.
  const int nIndex = nChosen - (wxID_HIGHEST + 1);
  return nIndex >= 0 && static_cast<size_t>(nIndex) < items.size() ? items[nIndex].nCommand : 0;
}

}  // namespace qb

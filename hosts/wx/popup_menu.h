// A pop-up menu built from menu items, shown at a screen point until a person chooses or
// dismisses it.
#pragma once

#include <wx/window.h>

#include <vector>

#include "dialog/dialog_template.h"

namespace qb {

// Returns the chosen item's command, or 0 when the menu was dismissed. Items with command 0
// are separators; a separator at either end is left out.
int ChooseFromMenu(wxWindow& owner, const std::vector<MenuItem>& items, const wxPoint& screenPoint);

}  // namespace qb

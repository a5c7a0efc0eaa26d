// Creates the widget that shows one template control. Which widget stands for which kind and
// style is decided here only; the dialog window binds events and state to whatever it gets.
#pragma once

#include <wx/bitmap.h>
#include <wx/radiobut.h>
#include <wx/window.h>

#include "dialog/dialog.h"
#include "hosts/wx/dialog_units.h"

namespace qb {

enum class WidgetKind {
  kStatic,  // group box, label, icon: shows, takes no input
  kButton,  // push button
  kCheck,   // check box with its own mark
  kRadio,   // radio button with its own mark
  kToggle,  // check box or radio button drawn as a push button
  kEdit,
  kChoice,  // drop-down list
  kCombo,   // drop-down list with editable text
  kPane,    // list box
};

struct CreatedWidget {
  wxWindow* pWindow = nullptr;
  WidgetKind kind = WidgetKind::kStatic;
  // The first radio button of a group brings a hidden member of the group: checking it is
  // how the toolkit's group shows no button checked.
  wxRadioButton* pGroupNone = nullptr;
};

// Height in dialog units of the closed part of a drop-down (its template height is that of the
// opened list).
constexpr int kDropDownHeight = 12;

// bStartsRadioGroup: a radio button begins a new group (the toolkit's groups are those of the
// model: adjacent radio buttons from one that starts a group to the next).
CreatedWidget CreateControlWidget(wxWindow* pParent, const ControlState& state,
                                  const PixelRect& rect, const wxBitmap& icon,
                                  bool bStartsRadioGroup);

// The mnemonic letter of a caption ("&Open" -> 'O'), upper case; 0 when it has none. "&&"
// stands for a literal ampersand.
char MnemonicOf(std::string_view strCaption);

}  // namespace qb

// Creates the widget that shows one template control. Which widget stands for which kind and
// style is decided here only; the dialog window binds events and state to whatever it gets.
#pragma once

#include <wx/bitmap.h>
#include <wx/window.h>

#include "hosts/wx/dialog_units.h"
#include "platform/dialog/dialog.h"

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
};

// Height in dialog units of the closed part of a drop-down (its template height is that of the
// opened list).
constexpr int kDropDownHeight = 12;

CreatedWidget CreateControlWidget(wxWindow* pParent, const ControlState& state,
                                  const PixelRect& rect, const wxBitmap& icon);

// The mnemonic letter of a caption ("&Open" -> 'O'), upper case; 0 when it has none. "&&"
// stands for a literal ampersand.
char MnemonicOf(std::string_view strCaption);

}  // namespace qb

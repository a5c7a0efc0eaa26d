/*
 * Turns one template control into a toolkit widget, choosing the widget from the control's kind
 * and its push-like style, and reports what kind of widget was made. Most widgets are wrapped so
 * that Tab reaches them only when the template marks them as tab stops. List boxes become panes
 * that keep their own tab-stop setting. Captions are also read here for their mnemonic letter.
 */
#include "hosts/wx/control_factory.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/radiobut.h>
#include <wx/statbmp.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/tglbtn.h>

#include <utility>

#include "hosts/wx/pane_view.h"
#include "hosts/wx/wx_text.h"

namespace qb {
namespace {

// A widget that takes the keyboard focus by Tab only when its template makes it a tab stop.
template <class TBase>
class CTemplateWidget final : public TBase {
 public:
  template <class... TArgs>
  explicit CTemplateWidget(bool bTabStop, TArgs&&... args)
      : TBase(std::forward<TArgs>(args)...), m_bTabStop(bTabStop) {}
  // Both must agree: a template tab stop on a widget that cannot take focus is still skipped by
  // Tab.
  bool AcceptsFocusFromKeyboard() const override {
    return m_bTabStop && TBase::AcceptsFocusFromKeyboard();
  }

 private:
  bool m_bTabStop;
};

// Converts the model's UTF-8 items to toolkit strings, in order; no items gives an empty list.
wxArrayString Items(const ControlState& state) {
  wxArrayString items;
  for (const std::string& item : state.items) items.Add(FromUtf8(item));
  return items;
}

}  // namespace

CreatedWidget CreateControlWidget(wxWindow* pParent, const ControlState& state,
                                  const PixelRect& rect, const wxBitmap& icon,
                                  bool bStartsRadioGroup) {
  // state.pTemplate is dereferenced directly, so it must point at this control's template.
  const ControlTemplate& t = *state.pTemplate;
  const bool bTabStop = (t.nStyle & kStyleTabStop) != 0;
  const bool bPushLike = (t.nStyle & kStylePushLike) != 0;
  const wxPoint pos(rect.x, rect.y);
  const wxSize size(rect.cx, rect.cy);
  const wxString text = FromUtf8(state.strText);
  switch (t.kind) {
    case ControlKind::kGroupBox:
      return {new wxStaticBox(pParent, wxID_ANY, text, pos, size), WidgetKind::kStatic};
    case ControlKind::kLabel:
      return {new wxStaticText(pParent, wxID_ANY, text, pos, size, wxST_NO_AUTORESIZE),
              WidgetKind::kStatic};
    case ControlKind::kIcon:
      // The icon keeps its bitmap's own size; only the template's position is used.
      return {new wxStaticBitmap(pParent, wxID_ANY, icon, pos, icon.GetSize()),
              WidgetKind::kStatic};
    case ControlKind::kPushButton:
      return {new CTemplateWidget<wxButton>(bTabStop, pParent, wxID_ANY, text, pos, size),
              WidgetKind::kButton};
    case ControlKind::kCheckBox:
    case ControlKind::kRadioButton:
      if (bPushLike) {
        return {new CTemplateWidget<wxToggleButton>(bTabStop, pParent, wxID_ANY, text, pos, size),
                WidgetKind::kToggle};
      }
      if (t.kind == ControlKind::kCheckBox) {
        return {new CTemplateWidget<wxCheckBox>(bTabStop, pParent, wxID_ANY, text, pos, size),
                WidgetKind::kCheck};
      }
      // The hidden button is created right after the wxRB_GROUP button, so it joins that same
      // group. Its zero size and Hide() keep it out of sight and out of reach of clicks.
      if (bStartsRadioGroup) {
        CreatedWidget created{new CTemplateWidget<wxRadioButton>(bTabStop, pParent, wxID_ANY, text,
                                                                 pos, size, wxRB_GROUP),
                              WidgetKind::kRadio};
        created.pGroupNone = new wxRadioButton(pParent, wxID_ANY, wxString(), pos, wxSize(0, 0));
        created.pGroupNone->Hide();
        return created;
      }
      return {new CTemplateWidget<wxRadioButton>(bTabStop, pParent, wxID_ANY, text, pos, size),
              WidgetKind::kRadio};
    case ControlKind::kEdit: {
      auto* pEdit = new CTemplateWidget<wxTextCtrl>(bTabStop, pParent, wxID_ANY, text, pos, size);
      return {pEdit, WidgetKind::kEdit};
    }
    case ControlKind::kDropDownList:
      return {new CTemplateWidget<wxChoice>(bTabStop, pParent, wxID_ANY, pos, size, Items(state)),
              WidgetKind::kChoice};
    case ControlKind::kDropDownCombo: {
      auto* pCombo = new CTemplateWidget<wxComboBox>(bTabStop, pParent, wxID_ANY, text, pos, size,
                                                     Items(state), wxCB_DROPDOWN);
      return {pCombo, WidgetKind::kCombo};
    }
    case ControlKind::kListBox: {
      // Panes take their tab stop through SetTabStop instead of the CTemplateWidget wrapper.
      auto* pPane = new CPaneView(pParent, state, pos, size);
      pPane->SetTabStop(bTabStop);
      return {pPane, WidgetKind::kPane};
    }
  }
  // A kind that no case handles yields a null window with WidgetKind::kStatic.
  return {};
}

char MnemonicOf(std::string_view strCaption) {
  // The bound i + 1 < size ignores a trailing '&'. For "A&&B&c", the '&' at index 1 pairs with the
  // one after it and both are skipped; the '&' at index 4 then yields 'C'.
  for (size_t i = 0; i + 1 < strCaption.size(); ++i) {
    if (strCaption[i] != '&') continue;
    char ch = strCaption[i + 1];
    if (ch == '&') {
      ++i;
      continue;
    }
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    // A byte at or above 0x80 counts as no mnemonic.
    return (static_cast<unsigned char>(ch) < 0x80) ? ch : 0;
  }
  return 0;
}

}  // namespace qb

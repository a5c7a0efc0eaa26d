// The status bar's reason shown whole, in a box whose text can be selected and copied: a
// reason names paths and programs that a person may want to paste elsewhere.
#pragma once

#include <wx/dialog.h>
#include <wx/textctrl.h>

namespace qb {

class CReasonBox final : public wxDialog {
 public:
  CReasonBox(wxWindow* pParent, const wxString& strReason);

  wxString GetText() const { return m_pText->GetValue(); }
  // Puts the whole reason on the clipboard, as the box's "Copy" button does.
  void CopyToClipboard();

 private:
  wxTextCtrl* m_pText = nullptr;
};

}  // namespace qb

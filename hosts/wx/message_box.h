// A message box as a window of our own: the icon of its kind drawn here (the desktop toolkit
// draws none for some kinds), the text, and a single OK button. It keeps a fixed size: no
// resize border, no maximise button.
#pragma once

#include <wx/bitmap.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/statbmp.h>

#include "dialog/dialog.h"

namespace qb {

// The icon of a message box kind, nSize pixels square, on a transparent ground: a red disc
// with a white cross (error), a yellow triangle with a black bar and dot (warning), a blue disc
// with a white "i" (information).
wxBitmap DrawMessageIcon(MessageIcon icon, int nSize);

class CMessageBoxWindow final : public wxDialog {
 public:
  CMessageBoxWindow(wxWindow* pParent, const wxString& strText, const wxString& strTitle,
                    MessageIcon icon);

  MessageIcon GetIconKind() const { return m_icon; }
  const wxString& GetText() const { return m_strText; }
  wxStaticBitmap* GetIconWindow() const { return m_pIcon; }
  wxButton* GetOkButton() const { return m_pOk; }

 private:
  MessageIcon m_icon;
  wxString m_strText;
  wxStaticBitmap* m_pIcon = nullptr;
  wxButton* m_pOk = nullptr;
};

}  // namespace qb

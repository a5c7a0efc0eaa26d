/*
 * Builds a resizable dialog with a read-only, word-wrapping text field above Copy and OK buttons,
 * and puts the field's text on the clipboard on request.
 */
#include "hosts/wx/reason_box.h"

#include <wx/button.h>
#include <wx/clipbrd.h>
#include <wx/sizer.h>

namespace qb {
namespace {

constexpr int kTextWidth = 480;  // pixels; the text wraps within this width
constexpr int kTextLines = 6;

}  // namespace

CReasonBox::CReasonBox(wxWindow* pParent, const wxString& strReason)
    : wxDialog(pParent, wxID_ANY, "Reason", wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER) {
  auto* pTop = new wxBoxSizer(wxVERTICAL);
  // An empty reason shows a fixed sentence, and that sentence is also what Copy puts on the
  // clipboard.
  const wxString strShown =
      strReason.empty() ? wxString("No failure since the last success.") : strReason;
  // The width scales with the screen's DPI; the height is kTextLines times the window's character
  // height.
  m_pText = new wxTextCtrl(this, wxID_ANY, strShown, wxDefaultPosition,
                           wxSize(FromDIP(kTextWidth), GetCharHeight() * kTextLines),
                           wxTE_MULTILINE | wxTE_READONLY | wxTE_WORDWRAP);
  pTop->Add(m_pText, wxSizerFlags(1).Expand().Border(wxALL, FromDIP(12)));
  auto* pButtons = new wxBoxSizer(wxHORIZONTAL);
  auto* pCopy = new wxButton(this, wxID_COPY, "&Copy");
  auto* pOk = new wxButton(this, wxID_OK, "OK");
  pButtons->Add(pCopy, wxSizerFlags().Border(wxRIGHT, FromDIP(8)));
  pButtons->Add(pOk);
  pTop->Add(pButtons, wxSizerFlags().Right().Border(wxLEFT | wxRIGHT | wxBOTTOM, FromDIP(12)));
  SetSizerAndFit(pTop);
  pCopy->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { CopyToClipboard(); });
  pOk->SetDefault();
  // Escape ends the box with wxID_OK, just as the OK button does.
  SetEscapeId(wxID_OK);
  m_pText->SetFocus();
  m_pText->SelectAll();
  CentreOnParent();
}

void CReasonBox::CopyToClipboard() {
  wxClipboardLocker lock;
  if (!lock) return;
  wxTheClipboard->SetData(new wxTextDataObject(m_pText->GetValue()));
  // Flush leaves the text on the clipboard after the box and the program have gone.
  wxTheClipboard->Flush();
}

}  // namespace qb

/*
 * Draws the three message box icons with a wxGraphicsContext onto transparent bitmaps and builds
 * the box itself. The icon sits left of the wrapped text, with a centred OK button below, sized by
 * its sizers. Pixel sizes pass through FromDIP, so they grow with the display's scale.
 */
#include "hosts/wx/message_box.h"

#include <wx/dcmemory.h>
#include <wx/graphics.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <algorithm>
#include <memory>

namespace qb {
namespace {

constexpr int kIconSize = 32;
constexpr int kTextWrapWidth = 420;  // pixels; longer texts wrap at blanks

// s is the icon's side and w the stroke width; the disc is inset half a pixel so its smoothed edge
// stays inside. The cross runs from 30% to 70%, so at s = 32 it spans 9.6 to 22.4.
void DrawError(wxGraphicsContext& gc, double s, double w) {
  gc.SetPen(*wxTRANSPARENT_PEN);
  gc.SetBrush(wxBrush(wxColour(0xD0, 0x20, 0x20)));
  gc.DrawEllipse(0.5, 0.5, s - 1, s - 1);
  gc.SetPen(wxPen(*wxWHITE, static_cast<int>(w + 0.5)));
  const double a = s * 0.3;
  const double b = s * 0.7;
  gc.StrokeLine(a, a, b, b);
  gc.StrokeLine(a, b, b, a);
}

void DrawWarning(wxGraphicsContext& gc, double s, double w) {
  gc.SetPen(wxPen(wxColour(0x80, 0x60, 0x00), 1));
  gc.SetBrush(wxBrush(wxColour(0xF5, 0xC2, 0x11)));
  wxGraphicsPath path = gc.CreatePath();
  // Apex at the top centre, base two pixels above the bottom; the bar starts at 35% of the height
  // and is 32% tall, and the dot is at 74%.
  path.MoveToPoint(s / 2, 1);
  path.AddLineToPoint(s - 1, s - 2);
  path.AddLineToPoint(1, s - 2);
  path.CloseSubpath();
  gc.DrawPath(path);
  gc.SetPen(*wxTRANSPARENT_PEN);
  gc.SetBrush(*wxBLACK_BRUSH);
  gc.DrawRectangle(s / 2 - w / 2, s * 0.35, w, s * 0.32);
  gc.DrawEllipse(s / 2 - w * 0.6, s * 0.74, w * 1.2, w * 1.2);
}

void DrawInformation(wxGraphicsContext& gc, double s, double w) {
  gc.SetPen(*wxTRANSPARENT_PEN);
  gc.SetBrush(wxBrush(wxColour(0x20, 0x5A, 0xC8)));
  gc.DrawEllipse(0.5, 0.5, s - 1, s - 1);
  gc.SetBrush(*wxWHITE_BRUSH);
  // The dot of the "i" starts at 20% of the height, and its stem runs from 42% for 38%.
  gc.DrawEllipse(s / 2 - w * 0.65, s * 0.2, w * 1.3, w * 1.3);
  gc.DrawRectangle(s / 2 - w / 2, s * 0.42, w, s * 0.38);
}

}  // namespace

// Drawn rather than taken from the icon theme: a desktop without one (or a bare X server)
// must still show which kind of box it is.
wxBitmap DrawMessageIcon(MessageIcon icon, int nSize) {
  wxImage image(nSize, nSize);
  image.InitAlpha();
  // All alpha is zeroed so the corners outside the drawn shape stay transparent.
  std::fill_n(image.GetAlpha(), static_cast<size_t>(nSize) * static_cast<size_t>(nSize), 0);
  wxBitmap bitmap(image);
  wxMemoryDC dc(bitmap);
  std::unique_ptr<wxGraphicsContext> pGc(wxGraphicsContext::Create(dc));
  // Without a graphics context the blank transparent bitmap is returned.
  if (pGc == nullptr) return bitmap;
  const double s = nSize;
  const double w = s / 10.0;  // stroke width of the sign inside
  switch (icon) {
    case MessageIcon::kError:
      DrawError(*pGc, s, w);
      break;
    case MessageIcon::kWarning:
      DrawWarning(*pGc, s, w);
      break;
    case MessageIcon::kInformation:
      DrawInformation(*pGc, s, w);
      break;
  }
  // The context must be destroyed and the bitmap deselected from the memory DC before the bitmap
  // is used.
  pGc.reset();
  dc.SelectObject(wxNullBitmap);
  return bitmap;
}

CMessageBoxWindow::CMessageBoxWindow(wxWindow* pParent, const wxString& strText,
                                     const wxString& strTitle, MessageIcon icon)
    : wxDialog(pParent, wxID_ANY, strTitle, wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX),
      m_icon(icon),
      m_strText(strText) {
  auto* pTop = new wxBoxSizer(wxVERTICAL);
  auto* pRow = new wxBoxSizer(wxHORIZONTAL);
  // FromDIP scales the icon: 32 becomes 64 pixels at a scale of 2.
  m_pIcon = new wxStaticBitmap(this, wxID_ANY, DrawMessageIcon(icon, FromDIP(kIconSize)));
  pRow->Add(m_pIcon, wxSizerFlags().Top().Border(wxRIGHT, FromDIP(12)));
  // "VID & PID" is text, not a mnemonic.
  auto* pText = new wxStaticText(this, wxID_ANY, wxControl::EscapeMnemonics(strText));
  pText->Wrap(FromDIP(kTextWrapWidth));
  pRow->Add(pText, wxSizerFlags(1).CentreVertical());
  pTop->Add(pRow, wxSizerFlags(1).Expand().Border(wxALL, FromDIP(14)));
  m_pOk = new wxButton(this, wxID_OK, "OK");
  m_pOk->SetDefault();
  pTop->Add(m_pOk, wxSizerFlags().Centre().Border(wxLEFT | wxRIGHT | wxBOTTOM, FromDIP(12)));
  SetSizerAndFit(pTop);
  // Escape ends the box as OK, the same answer the button gives.
  SetEscapeId(wxID_OK);
  m_pOk->SetFocus();
  // Centred after SetSizerAndFit, when the box's final size is known.
  CentreOnParent();
}

}  // namespace qb

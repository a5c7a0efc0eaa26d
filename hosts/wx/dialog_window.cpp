#include "hosts/wx/dialog_window.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/dcclient.h>
#include <wx/display.h>
#include <wx/radiobut.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>
#include <wx/tglbtn.h>
#include <wx/utils.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "dialog/typing_rules.h"
#include "hosts/wx/pane_view.h"
#include "hosts/wx/popup_menu.h"
#include "hosts/wx/readable_colour.h"
#include "hosts/wx/reason_box.h"
#include "hosts/wx/toolkit_symbol.h"
#include "hosts/wx/transition_hold.h"
#include "hosts/wx/wx_host.h"
#include "hosts/wx/wx_text.h"

namespace qb {
namespace {

// Pixels an edit keeps free between its frame and its text on each side.
constexpr int kEditTextInset = 4;
// Pixels a scroll bar's step moves a template too large for the screen.
constexpr int kCanvasScrollStep = 10;

long DialogStyle(const DialogTemplate& t) {
  long style = wxCAPTION | wxCLOSE_BOX;
  if ((t.nStyle & kDialogSysMenu) != 0) style |= wxSYSTEM_MENU;
  if ((t.nStyle & kDialogMinimizeBox) != 0) style |= wxMINIMIZE_BOX;
  if ((t.nStyle & kDialogResizable) != 0) style |= wxRESIZE_BORDER | wxMAXIMIZE_BOX;
  return style;
}

int ShareOf(int nExtra, int nPercent) {
  return nExtra * nPercent / 100;
}

wxFont TemplateFont(const DialogTemplate& t) {
  return wxFont(wxFontInfo(t.nPointSize).FaceName(InstalledFontFace(t.strFont)));
}

// A colour written 0xRRGGBB.
wxColour ColourFromRgbValue(uint32_t nValue) {
  return wxColour(static_cast<unsigned char>((nValue >> 16) & 0xFF),
                  static_cast<unsigned char>((nValue >> 8) & 0xFF),
                  static_cast<unsigned char>(nValue & 0xFF));
}

// The part of the screen that window is on which the desktop leaves to windows.
wxRect FreeScreenArea(const wxWindow& window) {
  const int nDisplay = wxDisplay::GetFromWindow(&window);
  return wxDisplay(nDisplay == wxNOT_FOUND ? 0u : static_cast<unsigned>(nDisplay)).GetClientArea();
}

bool SameItems(const wxItemContainerImmutable& widget, const std::vector<std::string>& items) {
  if (widget.GetCount() != items.size()) return false;
  for (unsigned i = 0; i < widget.GetCount(); ++i) {
    if (widget.GetString(i) != FromUtf8(items[i])) return false;
  }
  return true;
}

template <class TList>
void SyncItems(TList& widget, const ControlState& state) {
  if (SameItems(widget, state.items)) return;
  wxArrayString items;
  for (const std::string& item : state.items) items.Add(FromUtf8(item));
  widget.Set(items);
}

// Shows a new text in an edit or a combo box's edit, leaving the caret where it was (or at the
// end when the text got shorter), as a person typing expects.
void SetTextKeepingCaret(wxTextEntry& entry, const wxString& text) {
  if (entry.GetValue() == text) return;
  const long nInsertion = entry.GetInsertionPoint();
  entry.ChangeValue(text);
  entry.SetInsertionPoint(std::min(nInsertion, entry.GetLastPosition()));
}

// The toolkit's status bar paints a field at once, outside the window's frame, whenever its
// text is set, so that a long task that follows still shows it. Here texts change under streams
// of line events many times a second, and the field is drawn with the next frame instead.
class CStatusBar final : public wxStatusBar {
 public:
  using wxStatusBar::wxStatusBar;

#ifdef __WXGTK3__
  void GTKHandleRealized() override {
    wxStatusBar::GTKHandleRealized();
    GiveOwnXWindow(GTKGetDrawingWindow());
  }
#endif

 protected:
  void DoUpdateStatusText(int nField) override {
    wxRect rect;
    if (GetFieldRect(nField, rect)) RefreshRect(rect);
  }
};

}  // namespace

CDialogWindow::CDialogWindow(wxWindow* pParent, CDialog& dlg, CWxHost& host)
    : wxDialog(pParent, wxID_ANY, FromUtf8(dlg.Template().strCaption), wxDefaultPosition,
               wxDefaultSize, DialogStyle(dlg.Template())),
      m_dlg(dlg),
      m_host(host) {
  SetFont(TemplateFont(dlg.Template()));
  {
    wxClientDC dc(this);
    dc.SetFont(GetFont());
    int nAlphabetWidth = dc.GetTextExtent("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz").x;
    m_units = BaseUnitsFromFont(nAlphabetWidth, dc.GetCharHeight());
  }
  SetIcons(host.Icons());
  const wxSize templateSize(DialogXToPixels(m_units, dlg.Template().cx),
                            DialogYToPixels(m_units, dlg.Template().cy));
  FitOnScreen(templateSize);
  BuildControls();
  SetClientSize(templateSize);
  BuildStatusBar();
  // The template's size (and the status bar under it) is also the smallest the window gets,
  // unless the screen is smaller.
  m_baseClient = GetClientSize();
  if (m_pCanvas != nullptr) {
    const wxRect area = FreeScreenArea(*this);
    const wxSize frame = GetSize() - GetClientSize();
    SetClientSize(std::min(m_baseClient.x, area.width - frame.x),
                  std::min(m_baseClient.y, area.height - frame.y));
    PlaceCanvas();
  }
  if ((dlg.Template().nStyle & kDialogResizable) != 0) {
    SetMinClientSize(GetClientSize());
    ReleaseClientSizeRequest();
  }
  CentreOnParent();
  Bind(wxEVT_SIZE, &CDialogWindow::OnSize, this);
  Bind(wxEVT_CHAR_HOOK, &CDialogWindow::OnCharHook, this);
  Bind(wxEVT_CONTEXT_MENU, &CDialogWindow::OnContextMenu, this);
  Bind(wxEVT_CLOSE_WINDOW, &CDialogWindow::OnClose, this);
  Bind(wxEVT_PAINT, &CDialogWindow::OnPaint, this);
  // Nothing here erases the dialog's background: the theme draws it. Without this, every pane
  // repaint would also build an erase device context for the dialog, and asking the theme for
  // the dialog's default colours costs more than drawing the pane's lines.
  SetBackgroundStyle(wxBG_STYLE_SYSTEM);
}

// Sizing a resizable window that is not yet shown pins its client area with a size request
// that the toolkit lets go of only when it next idles, after the first paint; letting go then
// lays the whole window out and paints it a second time. The window already has its size, so
// the pin goes now. (A window of fixed size keeps its pin: that is what holds its size.)
void CDialogWindow::ReleaseClientSizeRequest() {
#ifdef __WXGTK__
  using SetSizeRequestFn = void (*)(GtkWidget*, int, int);
  const auto pfnSetSizeRequest =
      LookupToolkitSymbol<SetSizeRequestFn>("gtk_widget_set_size_request");
  if (pfnSetSizeRequest != nullptr && m_wxwindow != nullptr) pfnSetSizeRequest(m_wxwindow, -1, -1);
#endif
}

// A template taller or wider than the screen's free area (with room for a status bar) is
// shown in a scrolled area instead of being cut off at the screen's edge.
void CDialogWindow::FitOnScreen(const wxSize& templateSize) {
  const wxRect area = FreeScreenArea(GetParent() != nullptr ? *GetParent() : *this);
  const wxSize frame = GetSize() - GetClientSize();
  const int cyStatus = 2 * GetCharHeight();
  if (templateSize.x + frame.x <= area.width &&
      templateSize.y + cyStatus + frame.y <= area.height) {
    return;
  }
  m_pCanvas = new wxScrolledWindow(this, wxID_ANY, wxPoint(0, 0), templateSize,
                                   wxHSCROLL | wxVSCROLL | wxTAB_TRAVERSAL);
  m_pCanvas->SetFont(GetFont());
  m_pCanvas->SetVirtualSize(templateSize);
  m_pCanvas->SetScrollRate(kCanvasScrollStep, kCanvasScrollStep);
}

void CDialogWindow::PlaceCanvas() {
  if (m_pCanvas == nullptr) return;
  const wxSize client = GetClientSize();
  const int cyStatus = m_pStatusBar != nullptr ? m_pStatusBar->GetSize().y : 0;
  m_pCanvas->SetSize(0, 0, client.x, std::max(0, client.y - cyStatus));
  m_pCanvas->SetVirtualSize(std::max(client.x, m_baseClient.x),
                            std::max(client.y, m_baseClient.y) - cyStatus);
}

void CDialogWindow::ScrollControlIntoView(const wxWindow& widget) {
  if (m_pCanvas == nullptr) return;
  const wxRect rect(m_pCanvas->CalcUnscrolledPosition(widget.GetPosition()), widget.GetSize());
  const wxSize view = m_pCanvas->GetClientSize();
  wxPoint start = m_pCanvas->CalcUnscrolledPosition(wxPoint(0, 0));
  if (rect.x < start.x) start.x = rect.x;
  if (rect.GetRight() >= start.x + view.x) start.x = rect.GetRight() + 1 - view.x;
  if (rect.y < start.y) start.y = rect.y;
  if (rect.GetBottom() >= start.y + view.y) start.y = rect.GetBottom() + 1 - view.y;
  m_pCanvas->Scroll((start.x + kCanvasScrollStep - 1) / kCanvasScrollStep,
                    (start.y + kCanvasScrollStep - 1) / kCanvasScrollStep);
}

// The status bar sits under the template's area, which keeps its size and places.
void CDialogWindow::BuildStatusBar() {
  const std::vector<std::string>& fields = m_dlg.StatusFields();
  if (fields.empty()) return;
  // Tips are the model's (the whole of what a field shortens), not the toolkit's.
  m_pStatusBar = new CStatusBar(this, wxID_ANY, wxSTB_ELLIPSIZE_END);
  m_pStatusBar->SetFieldsCount(static_cast<int>(fields.size()));
  m_pStatusBar->Bind(wxEVT_MOTION, &CDialogWindow::OnStatusMotion, this);
  m_pStatusBar->Bind(wxEVT_LEFT_UP, &CDialogWindow::OnStatusClick, this);
  const wxSize client = GetClientSize();
  SetClientSize(client.x, client.y + m_pStatusBar->GetSize().y);
  PlaceStatusBar();
  SyncStatus();
}

void CDialogWindow::OnSize(wxSizeEvent& event) {
  PlaceStatusBar();
  PlaceCanvas();
  PlaceRoomyControls();
  event.Skip();
}

// Controls that take room keep their template places plus their share of what the window
// has beyond its template size; every other control stays where the template put it.
void CDialogWindow::PlaceRoomyControls() {
  if (m_roomy.empty()) return;
  const wxSize client = GetClientSize();
  const int dx = std::max(0, client.x - m_baseClient.x);
  const int dy = std::max(0, client.y - m_baseClient.y);
  for (const RoomyControl& roomy : m_roomy) {
    const Room& room = roomy.room;
    const PixelRect& r = roomy.rect;
    wxPoint at(r.x + ShareOf(dx, room.nMoveX), r.y + ShareOf(dy, room.nMoveY));
    if (m_pCanvas != nullptr) at = m_pCanvas->CalcScrolledPosition(at);
    m_bindings[roomy.nBinding].widget.pWindow->SetSize(at.x, at.y, r.cx + ShareOf(dx, room.nGrowX),
                                                       r.cy + ShareOf(dy, room.nGrowY));
  }
}

void CDialogWindow::PlaceStatusBar() {
  if (m_pStatusBar == nullptr) return;
  const wxSize client = GetClientSize();
  const int cy = m_pStatusBar->GetSize().y;
  m_pStatusBar->SetSize(0, client.y - cy, client.x, cy);
  SizeStatusFields();
}

// Every field but the reason is as wide as its text (at most most of the bar); the reason
// takes what is left.
void CDialogWindow::SizeStatusFields() {
  const int nCount = m_pStatusBar->GetFieldsCount();
  if (nCount < 2) return;
  constexpr int kPadding = 16;
  const int nMaxWidth = m_pStatusBar->GetClientSize().x * 3 / 5;
  std::vector<int> widths(static_cast<size_t>(nCount));
  for (int i = 0; i < nCount; ++i) {
    if (static_cast<size_t>(i) == kStatusReasonField) {
      widths[static_cast<size_t>(i)] = -1;
      continue;
    }
    const int nText = m_pStatusBar->GetTextExtent(m_pStatusBar->GetStatusText(i)).x;
    widths[static_cast<size_t>(i)] = std::min(nText + FromDIP(kPadding), nMaxWidth);
  }
  // Setting the widths lays out and repaints the whole bar; most texts keep their widths.
  if (widths == m_statusWidths) return;
  m_statusWidths = widths;
  m_pStatusBar->SetStatusWidths(nCount, widths.data());
}

int CDialogWindow::StatusFieldAt(const wxPoint& point) const {
  for (int i = 0; i < m_pStatusBar->GetFieldsCount(); ++i) {
    wxRect rect;
    if (m_pStatusBar->GetFieldRect(i, rect) && rect.Contains(point)) return i;
  }
  return -1;
}

void CDialogWindow::OnStatusMotion(wxMouseEvent& event) {
  event.Skip();
  const int nField = StatusFieldAt(event.GetPosition());
  wxString tip;
  if (nField >= 0) {
    const std::vector<std::string>& tips = m_dlg.StatusTips();
    const size_t n = static_cast<size_t>(nField);
    tip = n < tips.size() && !tips[n].empty() ? FromUtf8(tips[n])
                                              : m_pStatusBar->GetStatusText(nField);
  }
  if (m_pStatusBar->GetToolTipText() != tip) m_pStatusBar->SetToolTip(tip);
}

void CDialogWindow::OnStatusClick(wxMouseEvent& event) {
  event.Skip();
  if (StatusFieldAt(event.GetPosition()) == static_cast<int>(kStatusReasonField)) {
    CallAfter([this] { ShowReasonBox(); });
  }
}

void CDialogWindow::ShowReasonBox() {
  if (m_pStatusBar == nullptr ||
      m_pStatusBar->GetFieldsCount() <= static_cast<int>(kStatusReasonField)) {
    return;
  }
  const std::vector<std::string>& fields = m_dlg.StatusFields();
  const std::string strReason =
      kStatusReasonField < fields.size() ? fields[kStatusReasonField] : std::string();
  CReasonBox box(this, FromUtf8(strReason));
  box.ShowModal();
}

void CDialogWindow::SyncStatus() {
  if (m_pStatusBar == nullptr) return;
  const std::vector<std::string>& fields = m_dlg.StatusFields();
  if (static_cast<int>(fields.size()) != m_pStatusBar->GetFieldsCount()) {
    m_pStatusBar->SetFieldsCount(static_cast<int>(fields.size()));
  }
  bool bChanged = false;
  for (size_t i = 0; i < fields.size(); ++i) {
    const wxString text = FromUtf8(fields[i]);
    if (m_pStatusBar->GetStatusText(static_cast<int>(i)) != text) {
      m_pStatusBar->SetStatusText(text, static_cast<int>(i));
      bChanged = true;
    }
  }
  // Measuring the texts costs a text layout each; only a changed text can change a width.
  if (bChanged || static_cast<int>(m_statusWidths.size()) != m_pStatusBar->GetFieldsCount()) {
    SizeStatusFields();
  }
}

void CDialogWindow::BuildControls() {
  const std::vector<ControlState>& controls = m_dlg.Controls();
  const wxBitmap icon = m_host.IconBitmap();
  m_bindings.reserve(controls.size());
  wxRadioButton* pGroupNone = nullptr;
  bool bAfterRadio = false;
  for (size_t i = 0; i < controls.size(); ++i) {
    const ControlTemplate& t = *controls[i].pTemplate;
    const bool bRadio = t.kind == ControlKind::kRadioButton && (t.nStyle & kStylePushLike) == 0;
    const bool bStartsGroup = bRadio && (!bAfterRadio || (t.nStyle & kStyleGroup) != 0);
    bAfterRadio = bRadio;
    int cy = t.cy;
    if (t.kind == ControlKind::kDropDownList || t.kind == ControlKind::kDropDownCombo)
      cy = kDropDownHeight;
    PixelRect rect = DialogRectToPixels(m_units, t.x, t.y, t.cx, cy);
    Binding binding;
    binding.nState = i;
    wxWindow* pParent = m_pCanvas != nullptr ? static_cast<wxWindow*>(m_pCanvas) : this;
    binding.widget = CreateControlWidget(pParent, controls[i], rect, icon, bStartsGroup);
    if (binding.widget.pWindow == nullptr) continue;
    if (bStartsGroup) pGroupNone = binding.widget.pGroupNone;
    if (bRadio) binding.pGroupNone = pGroupNone;
    if ((t.nStyle & kStyleDefaultButton) != 0) {
      if (auto* pButton = dynamic_cast<wxButton*>(binding.widget.pWindow)) pButton->SetDefault();
    }
    for (const ControlRoom& room : m_dlg.Template().rooms) {
      if (room.nControl == i) m_roomy.push_back(RoomyControl{m_bindings.size(), rect, room.room});
    }
    m_bindings.push_back(binding);
  }
  for (size_t i = 0; i < m_bindings.size(); ++i) {
    Binding& binding = m_bindings[i];
    int nId = State(binding).pTemplate->nId;
    if (nId != kNoId) m_bindingById.emplace(nId, i);
    m_bindingByWindow.emplace(binding.widget.pWindow, i);
    BindEvents(binding);
    Sync(binding);
  }
}

const ControlState& CDialogWindow::State(const Binding& binding) const {
  return m_dlg.Controls()[binding.nState];
}

void CDialogWindow::BindEvents(Binding& binding) {
  wxWindow* pWindow = binding.widget.pWindow;
  const size_t nIndex = static_cast<size_t>(&binding - m_bindings.data());
  const int nId = State(binding).pTemplate->nId;
  // Bindings never move once built, so handlers may refer to them by index.
  auto at = [this, nIndex]() -> Binding& { return m_bindings[nIndex]; };
  switch (binding.widget.kind) {
    case WidgetKind::kStatic:
      break;
    case WidgetKind::kButton:
      pWindow->Bind(wxEVT_BUTTON, [this, nId](wxCommandEvent&) {
        m_dlg.Click(nId);
        AfterAction();
      });
      break;
    case WidgetKind::kCheck:
      pWindow->Bind(wxEVT_CHECKBOX, [this, at](wxCommandEvent&) { ClickAndResync(at()); });
      break;
    case WidgetKind::kRadio:
      pWindow->Bind(wxEVT_RADIOBUTTON, [this, at](wxCommandEvent&) { ClickAndResync(at()); });
      break;
    case WidgetKind::kToggle:
      pWindow->Bind(wxEVT_TOGGLEBUTTON, [this, at](wxCommandEvent&) { ClickAndResync(at()); });
      break;
    case WidgetKind::kEdit:
      pWindow->Bind(wxEVT_TEXT, [this, at](wxCommandEvent&) { OnEditText(at()); });
      pWindow->Bind(wxEVT_CHAR, [this, at](wxKeyEvent& event) { OnEditChar(at(), event); });
      break;
    case WidgetKind::kChoice:
      pWindow->Bind(wxEVT_CHOICE, [this, nId](wxCommandEvent& event) {
        m_dlg.SelectItem(nId, event.GetSelection());
        AfterAction();
      });
      break;
    case WidgetKind::kCombo:
      pWindow->Bind(wxEVT_COMBOBOX, [this, nId](wxCommandEvent& event) {
        m_dlg.SelectItem(nId, event.GetSelection());
        AfterAction();
      });
      pWindow->Bind(wxEVT_TEXT, [this, at](wxCommandEvent&) { OnComboText(at()); });
      pWindow->Bind(wxEVT_CHAR, [this, at](wxKeyEvent& event) { OnEditChar(at(), event); });
      break;
    case WidgetKind::kPane: {
      auto* pPane = static_cast<CPaneView*>(pWindow);
      pPane->SetSelectHandler([this, nId](int nLine) {
        m_dlg.SelectItem(nId, nLine);
        AfterAction();
      });
      CPaneView::LineActions actions;
      actions.fnClickLine = [this, nId](size_t nLine, bool bShift, bool bCtrl) {
        m_dlg.ClickPaneLine(nId, nLine, bShift, bCtrl);
      };
      actions.fnSelectAll = [this, nId] { m_dlg.SelectAllPaneLines(nId); };
      actions.fnCopy = [this, nId] {
        m_dlg.CopyPane(nId);
        AfterAction();
      };
      pPane->SetLineActions(std::move(actions));
      break;
    }
  }
}

void CDialogWindow::ClickAndResync(Binding& binding) {
  if (m_nSyncing != 0) return;
  m_dlg.Click(State(binding).pTemplate->nId);
  // The toolkit has already moved the mark; the model decides where it stays.
  Sync(binding);
  AfterAction();
}

wxTextEntry* CDialogWindow::TextEntryOf(const Binding& binding) {
  if (binding.widget.kind == WidgetKind::kCombo)
    return static_cast<wxComboBox*>(binding.widget.pWindow);
  return static_cast<wxTextCtrl*>(binding.widget.pWindow);
}

bool CDialogWindow::FitsWithoutScrolling(const Binding& binding, const wxString& text) const {
  const wxWindow& edit = *binding.widget.pWindow;
  return edit.GetTextExtent(text).x <= edit.GetClientSize().x - 2 * kEditTextInset;
}

void CDialogWindow::OnEditChar(Binding& binding, wxKeyEvent& event) {
  const wxChar ch = event.GetUnicodeKey();
  if (ch == WXK_NONE || ch < 0x20 || ch == WXK_DELETE || event.HasAnyModifiers()) {
    event.Skip();
    return;
  }
  const std::optional<char32_t> taken =
      TypedCharacter(State(binding).pTemplate->nStyle, static_cast<char32_t>(ch));
  if (!taken) {
    wxBell();
  } else if (*taken != static_cast<char32_t>(ch)) {
    TextEntryOf(binding)->WriteText(wxString(wxUniChar(static_cast<wxUint32>(*taken))));
  } else {
    event.Skip();
  }
}

void CDialogWindow::OnEditText(Binding& binding) {
  if (m_nSyncing != 0) return;
  auto& edit = static_cast<wxTextCtrl&>(*binding.widget.pWindow);
  const ControlState& state = State(binding);
  wxString value = edit.GetValue();
  if ((state.pTemplate->nStyle & kStyleAutoHScroll) == 0 && !FitsWithoutScrolling(binding, value)) {
    // This edit does not scroll: text that would run past its right edge is refused.
    wxBell();
  } else {
    m_pTyping = &binding;
    m_dlg.TypeText(state.pTemplate->nId, ToUtf8(value));
    m_pTyping = nullptr;
  }
  SyncAfterTyping(binding);
  AfterAction();
}

void CDialogWindow::OnComboText(Binding& binding) {
  if (m_nSyncing != 0) return;
  auto& combo = static_cast<wxComboBox&>(*binding.widget.pWindow);
  // Choosing an item from the list also sets the text; that arrives as the selection.
  int nSel = combo.GetSelection();
  if (nSel != wxNOT_FOUND && combo.GetString(static_cast<unsigned>(nSel)) == combo.GetValue())
    return;
  m_pTyping = &binding;
  m_dlg.TypeText(State(binding).pTemplate->nId, ToUtf8(combo.GetValue()));
  m_pTyping = nullptr;
  SyncAfterTyping(binding);
  AfterAction();
}

// The toolkit is still inserting the typed text (its caret moves after this event), so the
// model's version of the text is shown once the event is over.
void CDialogWindow::SyncAfterTyping(Binding& binding) {
  const size_t nIndex = static_cast<size_t>(&binding - m_bindings.data());
  CallAfter([this, nIndex] { Sync(m_bindings[nIndex]); });
}

void CDialogWindow::SyncControl(int nId) {
  auto it = m_bindingById.find(nId);
  if (it != m_bindingById.end()) Sync(m_bindings[it->second]);
}

void CDialogWindow::Sync(Binding& binding) {
  const ControlState& state = State(binding);
  wxWindow* pWindow = binding.widget.pWindow;
  const wxString text = FromUtf8(state.strText);
  ++m_nSyncing;
  switch (binding.widget.kind) {
    case WidgetKind::kStatic:
    case WidgetKind::kButton:
      if (state.pTemplate->kind != ControlKind::kIcon && pWindow->GetLabel() != text)
        pWindow->SetLabel(text);
      break;
    case WidgetKind::kCheck:
      static_cast<wxCheckBox*>(pWindow)->SetValue(state.nCheck != 0);
      break;
    case WidgetKind::kRadio: {
      auto* pRadio = static_cast<wxRadioButton*>(pWindow);
      if (state.nCheck != 0) {
        pRadio->SetValue(true);
      } else if (pRadio->GetValue() && binding.pGroupNone != nullptr) {
        binding.pGroupNone->SetValue(true);
      }
      break;
    }
    case WidgetKind::kToggle:
      static_cast<wxToggleButton*>(pWindow)->SetValue(state.nCheck != 0);
      break;
    case WidgetKind::kEdit: {
      auto* pEdit = static_cast<wxTextCtrl*>(pWindow);
      if (m_pTyping != &binding) SetTextKeepingCaret(*pEdit, text);
      if (binding.nLimit != state.nLimit) {
        binding.nLimit = state.nLimit;
        pEdit->SetMaxLength(static_cast<unsigned long>(state.nLimit));
      }
      if (std::optional<uint32_t> colour = m_dlg.GetControlTextColor(state.pTemplate->nId)) {
        const wxColour background = pEdit->GetBackgroundColour();
        pEdit->SetForegroundColour(ColourFromRgbValue(ReadableTextColour(
            *colour, (static_cast<uint32_t>(background.Red()) << 16) |
                         (static_cast<uint32_t>(background.Green()) << 8) | background.Blue())));
      }
      break;
    }
    case WidgetKind::kChoice: {
      auto* pChoice = static_cast<wxChoice*>(pWindow);
      SyncItems(*pChoice, state);
      if (pChoice->GetSelection() != state.nSel) pChoice->SetSelection(state.nSel);
      break;
    }
    case WidgetKind::kCombo: {
      auto* pCombo = static_cast<wxComboBox*>(pWindow);
      SyncItems(*pCombo, state);
      if (m_pTyping == &binding) break;
      // A typed text keeps the model's selection but shows no item: choosing the item in the
      // widget would replace the text and move the caret.
      const bool bShowsItem = state.nSel >= 0 &&
                              static_cast<size_t>(state.nSel) < state.items.size() &&
                              state.items[static_cast<size_t>(state.nSel)] == state.strText;
      if (bShowsItem && pCombo->GetSelection() != state.nSel) pCombo->SetSelection(state.nSel);
      SetTextKeepingCaret(*pCombo, text);
      break;
    }
    case WidgetKind::kPane:
      static_cast<CPaneView*>(pWindow)->NoteStateChanged();
      break;
  }
  if (binding.widget.kind != WidgetKind::kPane) {
    pWindow->Enable(state.bEnabled);
    pWindow->Show(state.bVisible);
    if (state.bEnabled == binding.bTransitionsHeld) {
      binding.bTransitionsHeld = !state.bEnabled;
      if (binding.bTransitionsHeld) {
        HoldTransitions(*pWindow);
      } else {
        ReleaseTransitions(*pWindow);
      }
    }
  }
  --m_nSyncing;
}

void CDialogWindow::NoteLineAdded(int nId, size_t nIndex) {
  if (CPaneView* pPane = FindPane(nId)) pPane->NoteLineAdded(nIndex);
}

void CDialogWindow::NoteListCleared(int nId) {
  if (CPaneView* pPane = FindPane(nId)) {
    pPane->NoteCleared();
  } else {
    SyncControl(nId);
  }
}

void CDialogWindow::ApplyPendingPanes() {
  for (Binding& binding : m_bindings) {
    if (binding.widget.kind == WidgetKind::kPane) {
      static_cast<CPaneView*>(binding.widget.pWindow)->ApplyPending();
    }
  }
}

wxWindow* CDialogWindow::FindControlWindow(int nId) const {
  auto it = m_bindingById.find(nId);
  return it != m_bindingById.end() ? m_bindings[it->second].widget.pWindow : nullptr;
}

wxWindow* CDialogWindow::ControlWindowAt(size_t nIndex) const {
  for (const Binding& binding : m_bindings) {
    if (binding.nState == nIndex) return binding.widget.pWindow;
  }
  return nullptr;
}

CPaneView* CDialogWindow::FindPane(int nId) const {
  auto it = m_bindingById.find(nId);
  if (it == m_bindingById.end() || m_bindings[it->second].widget.kind != WidgetKind::kPane)
    return nullptr;
  return static_cast<CPaneView*>(m_bindings[it->second].widget.pWindow);
}

int CDialogWindow::ControlIdOf(const wxWindow* pWindow) const {
  for (; pWindow != nullptr && pWindow != this; pWindow = pWindow->GetParent()) {
    auto it = m_bindingByWindow.find(pWindow);
    if (it != m_bindingByWindow.end()) return State(m_bindings[it->second]).pTemplate->nId;
  }
  return kNoId;
}

void CDialogWindow::AfterAction() {
  EndIfModelEnded();
}

void CDialogWindow::EndIfModelEnded() {
  if (m_dlg.IsEnded() && IsModal()) EndModal(m_dlg.Result());
}

bool CDialogWindow::HandleMnemonic(const wxKeyEvent& event) {
  if (!event.AltDown() || event.ControlDown()) return false;
  int nKey = event.GetKeyCode();
  if (nKey >= 'a' && nKey <= 'z') nKey = nKey - 'a' + 'A';
  if (nKey < 0x21 || nKey > 0x7E) return false;
  for (size_t i = 0; i < m_bindings.size(); ++i) {
    const ControlState& state = State(m_bindings[i]);
    if (!state.bVisible || !state.bEnabled || MnemonicOf(state.strText) != nKey) continue;
    switch (m_bindings[i].widget.kind) {
      case WidgetKind::kStatic:
        // A label's letter moves to the next control that takes the focus.
        for (size_t k = i + 1; k < m_bindings.size(); ++k) {
          wxWindow* pNext = m_bindings[k].widget.pWindow;
          if (pNext->IsShown() && pNext->IsEnabled() && pNext->AcceptsFocus()) {
            pNext->SetFocus();
            break;
          }
        }
        return true;
      case WidgetKind::kButton:
      case WidgetKind::kCheck:
      case WidgetKind::kRadio:
      case WidgetKind::kToggle:
        m_bindings[i].widget.pWindow->SetFocus();
        m_dlg.Click(state.pTemplate->nId);
        Sync(m_bindings[i]);
        AfterAction();
        return true;
      default:
        m_bindings[i].widget.pWindow->SetFocus();
        return true;
    }
  }
  return false;
}

void CDialogWindow::OnCharHook(wxKeyEvent& event) {
  const int nKey = event.GetKeyCode();
  if ((nKey == WXK_RETURN || nKey == WXK_NUMPAD_ENTER) && !event.HasAnyModifiers()) {
    m_dlg.PressEnter(ControlIdOf(wxWindow::FindFocus()));
    AfterAction();
    return;
  }
  if (nKey == WXK_ESCAPE && !event.HasAnyModifiers()) {
    m_dlg.PressEscape();
    AfterAction();
    return;
  }
  if ((nKey == 'I' || nKey == 'i') && event.GetModifiers() == wxMOD_CONTROL &&
      m_pStatusBar != nullptr) {
    ShowReasonBox();
    return;
  }
  if (HandleMnemonic(event)) return;
  event.Skip();
}

void CDialogWindow::OnContextMenu(wxContextMenuEvent& event) {
  auto* pSource = dynamic_cast<wxWindow*>(event.GetEventObject());
  if (pSource == nullptr) pSource = this;
  wxPoint point = event.GetPosition();
  if (point == wxDefaultPosition) {
    // From the keyboard: the middle of the control.
    point = pSource->ClientToScreen(
        wxPoint(pSource->GetClientSize().x / 2, pSource->GetClientSize().y / 2));
  }
  const int nMenusBefore = m_host.GetMenusShown();
  m_dlg.ContextMenu(ControlIdOf(pSource), point.x, point.y);
  if (m_host.GetMenusShown() == nMenusBefore && !m_dlg.SystemMenuItems().empty())
    ShowWindowMenu(point);
  AfterAction();
}

void CDialogWindow::ShowWindowMenu(const wxPoint& screenPoint) {
  int nCommand = ChooseFromMenu(*this, m_dlg.SystemMenuItems(), screenPoint);
  if (nCommand != 0) m_dlg.SysCommand(nCommand);
}

void CDialogWindow::OnClose(wxCloseEvent& event) {
  if (!m_dlg.IsEnded()) m_dlg.CloseBox();
  if (m_dlg.IsEnded() || !event.CanVeto()) {
    if (IsModal()) EndModal(m_dlg.IsEnded() ? m_dlg.Result() : kIdCancel);
    return;
  }
  event.Veto();
}

void CDialogWindow::OnPaint(wxPaintEvent&) {
  wxPaintDC dc(this);
  if (m_bPainted) return;
  m_bPainted = true;
  // Only the first paint is of interest; later ones (a pane's lines redrawn) skip the handler.
  Unbind(wxEVT_PAINT, &CDialogWindow::OnPaint, this);
  CallAfter([this] { m_host.NotifyShown(*this); });
}

}  // namespace qb

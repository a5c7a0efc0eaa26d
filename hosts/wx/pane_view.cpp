#include "hosts/wx/pane_view.h"

#include <cairo.h>
#include <pango/pangocairo.h>
#include <wx/dcbuffer.h>
#include <wx/fontutil.h>
#include <wx/graphics.h>
#include <wx/settings.h>

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "base/text.h"
#include "dialog/pane_time.h"
#include "hosts/wx/toolkit_symbol.h"

namespace qb {
namespace {

constexpr int kTextMargin = 2;  // pixels left of each line's text

wxString LineText(const std::string& strLine) {
  wxString text = wxString::FromUTF8(strLine.data(), strLine.size());
  if (text.empty() && !strLine.empty()) text = wxString(strLine.c_str(), wxConvISO8859_1);
  return text;
}

long PaneStyle(uint32_t nStyle) {
  long style = wxWANTS_CHARS;
  if ((nStyle & kStyleVScroll) != 0) style |= wxVSCROLL;
  if ((nStyle & kStyleHScroll) != 0) style |= wxHSCROLL;
  style |= (nStyle & kStyleSunken) != 0 ? wxBORDER_SUNKEN : wxBORDER_SIMPLE;
  return style;
}

}  // namespace

#ifdef __WXGTK3__
void CPaneView::GTKHandleRealized() {
  wxHVScrolledWindow::GTKHandleRealized();
  GiveOwnXWindow(GTKGetDrawingWindow());
}
#endif

CPaneView::CPaneView(wxWindow* pParent, const ControlState& state, const wxPoint& pos,
                     const wxSize& size)
    : wxHVScrolledWindow(pParent, wxID_ANY, pos, size, PaneStyle(state.pTemplate->nStyle)),
      m_state(state) {
  uint32_t nStyle = state.pTemplate->nStyle;
  m_bHScroll = (nStyle & kStyleHScroll) != 0;
  m_bStampsShown = state.bTimeStamps;
  m_bShowSelection = (nStyle & kStyleNoSelection) == 0;
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  SetFont(pParent->GetFont());
  SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOX));
  SetForegroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOXTEXT));
  // Asking the theme for a colour is slow; a stream of lines repaints many times a second.
  m_greyText = wxSystemSettings::GetColour(wxSYS_COLOUR_GRAYTEXT);
  m_highlight = wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT);
  m_highlightText = wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHTTEXT);
  m_nLineHeight = std::max(1, GetCharHeight());
  m_nColumnWidth = std::max(1, GetCharWidth());
  MeasureMaxAdvance();
  EnablePhysicalScrolling(false, false);
  SetRowColumnCount(0, 1);
  Bind(wxEVT_PAINT, &CPaneView::OnPaint, this);
  // A second click soon after the first arrives as a double click; it is a click all the same.
  Bind(wxEVT_LEFT_DOWN, &CPaneView::OnLeftDown, this);
  Bind(wxEVT_LEFT_DCLICK, &CPaneView::OnLeftDown, this);
  Bind(wxEVT_MOTION, &CPaneView::OnMotion, this);
  Bind(wxEVT_KEY_DOWN, &CPaneView::OnKeyDown, this);
  Bind(wxEVT_MOUSEWHEEL, &CPaneView::OnMouseWheel, this);
  Bind(wxEVT_SIZE, &CPaneView::OnSize, this);
}

// GTK lays out the whole window again whenever a scrollbar's range or position changes, which
// under a stream of lines would be every frame. The lines themselves are drawn every frame; the
// scrollbars follow at most kScrollbarMs later, always with their latest settings.
void CPaneView::SetScrollbar(int nOrient, int nPos, int nThumb, int nRange, bool) {
  ScrollbarSetting& bar = m_bars[nOrient == wxVERTICAL ? 1 : 0];
  bar = {nPos, nThumb, nRange, true};
  m_applyScrollbars.Request();
}

int CPaneView::GetScrollPos(int nOrient) const {
  const ScrollbarSetting& bar = m_bars[nOrient == wxVERTICAL ? 1 : 0];
  return bar.bWaiting ? bar.nPos : wxHVScrolledWindow::GetScrollPos(nOrient);
}

int CPaneView::GetScrollThumb(int nOrient) const {
  const ScrollbarSetting& bar = m_bars[nOrient == wxVERTICAL ? 1 : 0];
  return bar.bWaiting ? bar.nThumb : wxHVScrolledWindow::GetScrollThumb(nOrient);
}

int CPaneView::GetScrollRange(int nOrient) const {
  const ScrollbarSetting& bar = m_bars[nOrient == wxVERTICAL ? 1 : 0];
  return bar.bWaiting ? bar.nRange : wxHVScrolledWindow::GetScrollRange(nOrient);
}

void CPaneView::ApplyScrollbars() {
  const int orients[2] = {wxHORIZONTAL, wxVERTICAL};
  for (int i = 0; i < 2; ++i) {
    ScrollbarSetting& bar = m_bars[i];
    if (!bar.bWaiting) continue;
    bar.bWaiting = false;
    wxHVScrolledWindow::SetScrollbar(orients[i], bar.nPos, bar.nThumb, bar.nRange, true);
  }
}

wxCoord CPaneView::OnGetRowHeight(size_t) const {
  return m_nLineHeight;
}

wxCoord CPaneView::OnGetColumnWidth(size_t) const {
  return m_bHScroll ? m_nColumnWidth : std::max(1, GetClientSize().x);
}

void CPaneView::SchedulePending() {
  if (m_bPending) return;
  m_bPending = true;
  CallAfter([this] { ApplyPending(); });
}

void CPaneView::NoteLineAdded(size_t nIndex) {
  if (m_bHScroll && nIndex < m_state.lines.Count()) {
    // No line is wider than its bytes at the widest advance: only a line that could be wider
    // than the widest measured so far needs measuring.
    const size_t nStampChars = m_state.bTimeStamps ? kPaneTimeChars + 1 : 0;
    const int64_t nBound =
        static_cast<int64_t>(m_state.lines.LineSize(nIndex) + nStampChars) * m_nMaxAdvance;
    if (nBound > m_nContentWidth) NoteWidthCandidate(nIndex);
  }
  SchedulePending();
}

void CPaneView::NoteWidthCandidate(size_t nIndex) {
  auto shorter = [this](size_t a, size_t b) {
    return m_state.lines.LineSize(a) > m_state.lines.LineSize(b);
  };
  if (m_widthCandidates.size() < kMaxWidthCandidates) {
    m_widthCandidates.push_back(nIndex);
    std::push_heap(m_widthCandidates.begin(), m_widthCandidates.end(), shorter);
  } else if (m_state.lines.LineSize(nIndex) > m_state.lines.LineSize(m_widthCandidates.front())) {
    std::pop_heap(m_widthCandidates.begin(), m_widthCandidates.end(), shorter);
    m_widthCandidates.back() = nIndex;
    std::push_heap(m_widthCandidates.begin(), m_widthCandidates.end(), shorter);
  }
}

void CPaneView::NoteCleared() {
  m_widthCandidates.clear();
  m_nContentWidth = 0;
  SetRowCount(0);
  UpdateColumns();
  ScrollToRowColumn(0, 0);
  Refresh();
}

void CPaneView::NoteStateChanged() {
  if (m_bStampsShown != m_state.bTimeStamps) {
    // Every line grows or shrinks by the same stamp; no line needs measuring again.
    m_bStampsShown = m_state.bTimeStamps;
    if (m_nContentWidth > 0) {
      const int nStamp = GetTextExtent("00:00:00.000 ").x;
      m_nContentWidth = std::max(0, m_nContentWidth + (m_bStampsShown ? nStamp : -nStamp));
    }
    // The view stays where the person scrolled it: the change came alone.
    SchedulePending();
    return;
  }
  Enable(m_state.bEnabled);
  Show(m_state.bVisible);
  m_bScrollToCurrent = true;
  SchedulePending();
}

void CPaneView::ApplyPending() {
  if (!m_bPending) return;
  m_bPending = false;
  if (!m_widthCandidates.empty()) m_measureWidest.Request();
  if (GetRowCount() != m_state.lines.Count()) SetRowCount(m_state.lines.Count());
  UpdateColumns();
  if (m_bScrollToCurrent) ScrollCurrentLineIntoView();
  m_bScrollToCurrent = false;
  Refresh();
}

void CPaneView::MeasureWidthCandidates() {
  for (size_t nIndex : m_widthCandidates) {
    if (nIndex >= m_state.lines.Count()) continue;
    m_nContentWidth =
        std::max(m_nContentWidth, GetTextExtent(LineText(PaneLineShown(m_state, nIndex))).x);
  }
  m_widthCandidates.clear();
}

// The widest of the characters that are wide in most fonts; a character of more than one byte
// is at most three of these (a wide character has three bytes and is an em wide).
void CPaneView::MeasureMaxAdvance() {
  int nMax = 1;
  for (const char* psz : {"W", "M", "@", "%", "m"}) nMax = std::max(nMax, GetTextExtent(psz).x);
  m_nMaxAdvance = nMax;
}

void CPaneView::UpdateColumns() {
  size_t nColumns = 1;
  if (m_bHScroll) {
    int nWidth = m_nContentWidth + 2 * kTextMargin;
    nColumns = static_cast<size_t>(std::max(1, (nWidth + m_nColumnWidth - 1) / m_nColumnWidth));
  }
  if (nColumns != GetColumnCount()) SetColumnCount(nColumns);
}

size_t CPaneView::GetFullLinesInView() const {
  return static_cast<size_t>(std::max(1, GetClientSize().y / m_nLineHeight));
}

bool CPaneView::IsLineInView(size_t nIndex) const {
  size_t nFirst = GetVisibleRowsBegin();
  return nIndex >= nFirst && nIndex < nFirst + GetFullLinesInView() && nIndex < GetRowCount();
}

wxRect CPaneView::GetLineRect(size_t nIndex) const {
  if (!IsLineInView(nIndex)) return wxRect();
  const int nRow = static_cast<int>(nIndex - GetVisibleRowsBegin());
  return wxRect(0, nRow * m_nLineHeight, GetClientSize().x, m_nLineHeight);
}

void CPaneView::ScrollCurrentLineIntoView() {
  int nSel = m_state.nSel;
  if (nSel < 0 || static_cast<size_t>(nSel) >= GetRowCount()) return;
  size_t nLine = static_cast<size_t>(nSel);
  size_t nFirst = GetVisibleRowsBegin();
  size_t nFull = GetFullLinesInView();
  if (nLine < nFirst) {
    ScrollToRow(nLine);
  } else if (nLine >= nFirst + nFull) {
    ScrollToRow(nLine + 1 - nFull);
  }
}

void CPaneView::OnPaint(wxPaintEvent&) {
  wxAutoBufferedPaintDC dc(this);
  dc.SetBackground(wxBrush(GetBackgroundColour()));
  dc.Clear();
  dc.SetFont(GetFont());
  const wxColour text = IsEnabled() ? GetForegroundColour() : m_greyText;
  const int nClientWidth = GetClientSize().x;
  const size_t nEnd = std::min<size_t>(GetVisibleRowsEnd(), m_state.lines.Count());
  const int x = kTextMargin - static_cast<int>(GetVisibleColumnsBegin()) * m_nColumnWidth;
  // Lines go to Pango and cairo directly where the context is cairo's (always under GTK 3):
  // the painter shapes plain characters once, where the toolkit lays out every line anew.
  wxGraphicsContext* pContext = dc.GetGraphicsContext();
  cairo_t* pCairo = nullptr;
  const wxNativeFontInfo* pFontInfo = GetFont().GetNativeFontInfo();
  if (pContext != nullptr && pFontInfo != nullptr &&
      pContext->GetRenderer() == wxGraphicsRenderer::GetCairoRenderer()) {
    pCairo = static_cast<cairo_t*>(pContext->GetNativeContext());
  }
  if (pCairo != nullptr) {
    // The toolkit's own text takes points at the desktop's text scale; so do the lines.
    double dResolution = 0;
#ifdef __WXGTK__
    if (PangoContext* pWidgetContext = GTKGetPangoDefaultContext()) {
      dResolution = pango_cairo_context_get_resolution(pWidgetContext);
    }
#endif
    m_painter.Begin(pCairo, pFontInfo->description, dResolution);
  }
  const wxRegion& update = GetUpdateRegion();
  m_nPaintedBegin = m_nPaintedEnd = 0;
  int y = 0;
  for (size_t nRow = GetVisibleRowsBegin(); nRow < nEnd; ++nRow, y += m_nLineHeight) {
    if (update.Contains(wxRect(0, y, nClientWidth, m_nLineHeight)) != wxOutRegion) {
      if (m_nPaintedEnd == 0) m_nPaintedBegin = nRow;
      m_nPaintedEnd = nRow + 1;
    }
    bool bSelected = (m_bShowSelection && static_cast<int>(nRow) == m_state.nSel) ||
                     m_state.selection.IsSelected(nRow);
    if (bSelected) {
      dc.SetBrush(wxBrush(m_highlight));
      dc.SetPen(*wxTRANSPARENT_PEN);
      dc.DrawRectangle(0, y, nClientWidth, m_nLineHeight);
    }
    const wxColour& colour = bSelected ? m_highlightText : text;
    const std::string strLine = PaneLineShown(m_state, nRow);
    if (pCairo != nullptr) {
      cairo_set_source_rgba(pCairo, colour.Red() / 255.0, colour.Green() / 255.0,
                            colour.Blue() / 255.0, colour.Alpha() / 255.0);
      // A line that is not UTF-8 is shown as Latin-1, as LineText does.
      if (IsUtf8(strLine)) {
        m_painter.DrawLine(strLine, x, y);
      } else {
        const wxScopedCharBuffer utf8 = LineText(strLine).utf8_str();
        m_painter.DrawLine(std::string_view(utf8.data(), utf8.length()), x, y);
      }
    } else {
      dc.SetTextForeground(colour);
      dc.DrawText(LineText(strLine), x, y);
    }
  }
  ++m_nPaints;
}

int CPaneView::LineAt(const wxPoint& point) const {
  if (point.y < 0 || point.y >= GetClientSize().y) return -1;
  const int nRow = VirtualHitTest(point).GetRow();
  return nRow >= 0 && static_cast<size_t>(nRow) < GetRowCount() ? nRow : -1;
}

void CPaneView::OnLeftDown(wxMouseEvent& event) {
  if (AcceptsFocus()) SetFocus();
  const int nRow = LineAt(event.GetPosition());
  m_nDragLine = nRow;
  m_bDragCtrl = event.ControlDown();
  if (nRow >= 0) {
    if (m_bShowSelection && m_fnSelect) m_fnSelect(nRow);
    if (m_actions.fnClickLine) {
      m_actions.fnClickLine(static_cast<size_t>(nRow), event.ShiftDown(), event.ControlDown());
      Refresh();
    }
  }
  event.Skip();
}

// A drag with the button held selects from where it started, as Shift and a click would.
void CPaneView::OnMotion(wxMouseEvent& event) {
  event.Skip();
  if (!event.LeftIsDown() || m_nDragLine < 0 || !m_actions.fnClickLine) return;
  const int nRow = LineAt(event.GetPosition());
  if (nRow < 0 || nRow == m_nDragLine) return;
  m_nDragLine = nRow;
  m_actions.fnClickLine(static_cast<size_t>(nRow), true, m_bDragCtrl);
  Refresh();
}

void CPaneView::OnKeyDown(wxKeyEvent& event) {
  if (event.GetModifiers() == wxMOD_CONTROL) {
    if (event.GetKeyCode() == 'C' && m_actions.fnCopy) {
      m_actions.fnCopy();
      return;
    }
    if (event.GetKeyCode() == 'A' && m_actions.fnSelectAll) {
      m_actions.fnSelectAll();
      Refresh();
      return;
    }
  }
  switch (event.GetKeyCode()) {
    case WXK_UP:
      ScrollRows(-1);
      break;
    case WXK_DOWN:
      ScrollRows(1);
      break;
    case WXK_PAGEUP:
      ScrollRowPages(-1);
      break;
    case WXK_PAGEDOWN:
      ScrollRowPages(1);
      break;
    case WXK_HOME:
      ScrollToRow(0);
      break;
    case WXK_END:
      if (GetRowCount() > 0) ScrollToRow(GetRowCount() - 1);
      break;
    case WXK_LEFT:
      ScrollColumns(-1);
      break;
    case WXK_RIGHT:
      ScrollColumns(1);
      break;
    default:
      event.Skip();
  }
}

// The sideways wheel, or Shift with the wheel, moves the lines sideways as far as the wheel
// moves them up and down.
void CPaneView::OnMouseWheel(wxMouseEvent& event) {
  const bool bHorizontalAxis = event.GetWheelAxis() == wxMOUSE_WHEEL_HORIZONTAL;
  if (!m_bHScroll || (!bHorizontalAxis && !event.ShiftDown()) || event.GetWheelDelta() <= 0) {
    event.Skip();
    return;
  }
  // Right is positive on the sideways axis; on the vertical one, up (away) moves left.
  m_nWheelRotation += bHorizontalAxis ? event.GetWheelRotation() : -event.GetWheelRotation();
  const int nNotches = m_nWheelRotation / event.GetWheelDelta();
  if (nNotches == 0) return;
  m_nWheelRotation -= nNotches * event.GetWheelDelta();
  const int nPixels = nNotches * std::max(1, event.GetLinesPerAction()) * m_nLineHeight;
  const int nColumns = nPixels / m_nColumnWidth;
  ScrollColumns(nColumns != 0 ? nColumns : (nPixels > 0 ? 1 : -1));
}

void CPaneView::OnSize(wxSizeEvent& event) {
  if (!m_bHScroll) wxVarHScrollHelper::RefreshAll();
  event.Skip();
}

}  // namespace qb

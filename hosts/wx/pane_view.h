// A list pane drawn as a virtual list over the model's own line store (ControlState::lines):
// the widget keeps no copy of the lines, so appending costs the same with a million lines as
// with ten. Appends and selection changes are noted cheaply and applied together when the
// event loop next runs.
#pragma once

#include <wx/vscroll.h>

#include <cstddef>
#include <functional>
#include <vector>

#include "dialog/dialog.h"
#include "hosts/wx/pane_text_painter.h"
#include "hosts/wx/rate_limited_call.h"

namespace qb {

class CPaneView final : public wxHVScrolledWindow {
 public:
  CPaneView(wxWindow* pParent, const ControlState& state, const wxPoint& pos, const wxSize& size);

  // Called with a line index when a person clicks a line of a pane that shows a selection.
  void SetSelectHandler(std::function<void(int)> fnSelect) { m_fnSelect = std::move(fnSelect); }
  // A person's own selection of lines (kept in the model's ControlState::selection): a click
  // on a line with Shift and Ctrl as they were, or a drag; Ctrl+A; Ctrl+C.
  struct LineActions {
    std::function<void(size_t nLine, bool bShift, bool bCtrl)> fnClickLine;
    std::function<void()> fnSelectAll;
    std::function<void()> fnCopy;
  };
  void SetLineActions(LineActions actions) { m_actions = std::move(actions); }
  void SetTabStop(bool bTabStop) { m_bTabStop = bTabStop; }

  void NoteLineAdded(size_t nIndex);
  void NoteCleared();
  void NoteStateChanged();  // current line, enabled, visible
  // Applies what was noted now instead of when the event loop next runs; nothing when
  // nothing was noted.
  void ApplyPending();

  // What the widget shows, for tests and measurements.
  size_t GetShownLineCount() const { return GetRowCount(); }
  bool IsLineInView(size_t nIndex) const;
  size_t GetFullLinesInView() const;
  // Where line nIndex is drawn, in the pane's client coordinates; empty when it is not in view.
  wxRect GetLineRect(size_t nIndex) const;
  size_t GetPaintCount() const { return m_nPaints; }
  // Whether the last paint drew line nIndex, as it was then: what is on the screen.
  bool WasLinePainted(size_t nIndex) const {
    return nIndex >= m_nPaintedBegin && nIndex < m_nPaintedEnd;
  }
  // The widest line's width as last measured: what the horizontal scroll range covers.
  int GetContentWidth() const { return m_nContentWidth; }

  // Under a stream, lines come in frames at most this far apart; the scrollbars' and the
  // widest line's updates wait for the next frame rather than wake the thread between frames.
  static constexpr long kFrameSlackMs = 50;

  bool AcceptsFocusFromKeyboard() const override { return m_bTabStop && IsEnabled(); }
#ifdef __WXGTK3__
  void GTKHandleRealized() override;
#endif
  void SetScrollbar(int nOrient, int nPos, int nThumb, int nRange, bool bRefresh = true) override;
  // The settings last asked for, whether or not they have reached the widget yet.
  int GetScrollPos(int nOrient) const override;
  int GetScrollThumb(int nOrient) const override;
  int GetScrollRange(int nOrient) const override;

 private:
  wxCoord OnGetRowHeight(size_t nRow) const override;
  wxCoord OnGetColumnWidth(size_t nColumn) const override;
  void SchedulePending();
  void NoteWidthCandidate(size_t nIndex);
  void MeasureWidthCandidates();
  void MeasureMaxAdvance();
  void UpdateColumns();
  void ScrollCurrentLineIntoView();
  void OnPaint(wxPaintEvent& event);
  void OnLeftDown(wxMouseEvent& event);
  void OnMotion(wxMouseEvent& event);
  int LineAt(const wxPoint& point) const;  // -1 when no line is there
  void OnKeyDown(wxKeyEvent& event);
  void OnMouseWheel(wxMouseEvent& event);
  void OnSize(wxSizeEvent& event);
  void ApplyScrollbars();

  // The scrollbars' last requested settings, applied at most once per kScrollbarMs.
  struct ScrollbarSetting {
    int nPos = 0;
    int nThumb = 0;
    int nRange = 0;
    bool bWaiting = false;
  };
  // Each change of a scrollbar lays the window out again and, with overlay scrollbars, starts
  // their fade animation: four a second keep the thumb live at a fraction of the cost of ten.
  static constexpr long kScrollbarMs = 250;
  ScrollbarSetting m_bars[2];  // horizontal, vertical
  CRateLimitedCall m_applyScrollbars{kScrollbarMs, [this] { ApplyScrollbars(); }, kFrameSlackMs};
  // The widest line sets only the sideways scrollbar's range, so it is measured at the
  // scrollbars' pace: measuring costs a text layout, every frame under a stream of lines.
  CRateLimitedCall m_measureWidest{kScrollbarMs,
                                   [this] {
                                     MeasureWidthCandidates();
                                     UpdateColumns();
                                   },
                                   kFrameSlackMs};
  // At most this many lines wait to be measured: the longest ones, in bytes.
  static constexpr size_t kMaxWidthCandidates = 64;

  CPaneTextPainter m_painter;
  const ControlState& m_state;
  wxColour m_greyText;
  wxColour m_highlight;
  wxColour m_highlightText;
  std::function<void(int)> m_fnSelect;
  LineActions m_actions;
  int m_nDragLine = -1;  // the line a drag last reached
  bool m_bDragCtrl = false;
  bool m_bTabStop = true;
  bool m_bHScroll = false;
  bool m_bShowSelection = false;
  bool m_bPending = false;
  bool m_bScrollToCurrent = false;
  bool m_bStampsShown = false;  // the pane's time stamps, as the content width counts them
  int m_nLineHeight = 1;
  int m_nColumnWidth = 1;
  int m_nContentWidth = 0;
  int m_nMaxAdvance = 1;  // the widest character's advance, as far as a line's bound needs
  // Lines noted since the last measurement that may be wider than the widest measured, as a
  // heap with the shortest (in bytes) on top.
  std::vector<size_t> m_widthCandidates;
  int m_nWheelRotation = 0;  // sideways wheel rotation not yet turned into columns
  size_t m_nPaints = 0;
  size_t m_nPaintedBegin = 0;  // the lines the last paint drew
  size_t m_nPaintedEnd = 0;
};

}  // namespace qb

// A dialog model shown as a desktop window: every template control becomes a widget placed
// from dialog units, a person's actions on the widgets go to the model, and the model's
// changes come back through SyncControl and the pane notes.
#pragma once

#include <wx/dialog.h>
#include <wx/scrolwin.h>
#include <wx/statusbr.h>
#include <wx/textentry.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "dialog/dialog.h"
#include "hosts/wx/control_factory.h"
#include "hosts/wx/dialog_units.h"

namespace qb {

class CPaneView;
class CWxHost;

class CDialogWindow final : public wxDialog {
 public:
  CDialogWindow(wxWindow* pParent, CDialog& dlg, CWxHost& host);

  CDialog& Model() { return m_dlg; }
  const BaseUnits& Units() const { return m_units; }

  // The model changed control nId (or lines of pane nId).
  void SyncControl(int nId);
  void NoteLineAdded(int nId, size_t nIndex);
  void NoteListCleared(int nId);
  // Shows the panes' noted lines now rather than when the event loop next runs.
  void ApplyPendingPanes();
  // Ends the modal loop once the model has ended.
  void EndIfModelEnded();

  // The widget of control nId, or null.
  wxWindow* FindControlWindow(int nId) const;
  // The widget of the model's control at nIndex (its place in the template), or null.
  wxWindow* ControlWindowAt(size_t nIndex) const;
  CPaneView* FindPane(int nId) const;
  // The status bar under the template, when the model keeps one; null otherwise.
  wxStatusBar* StatusBar() const { return m_pStatusBar; }
  // The model's status fields changed.
  void SyncStatus();
  // Shows the status bar's reason field whole, in a box that can be copied (a click on the
  // field, or Ctrl+I).
  void ShowReasonBox();
  // The template id of the control that owns pWindow (or one of its parts); kNoId otherwise.
  int ControlIdOf(const wxWindow* pWindow) const;
  // A window that the screen cannot hold at its template's size shows the template in a
  // scrolled area; this scrolls it until widget (a control of the window) is in view.
  void ScrollControlIntoView(const wxWindow& widget);

 private:
  struct Binding {
    size_t nState = 0;  // index into the model's controls
    CreatedWidget widget;
    size_t nLimit = 0;                    // typing limit last given to the widget
    wxRadioButton* pGroupNone = nullptr;  // a radio button's hidden group member
    bool bTransitionsHeld = false;        // while the control is greyed out
  };

  void BuildControls();
  void BindEvents(Binding& binding);
  void Sync(Binding& binding);
  const ControlState& State(const Binding& binding) const;
  void AfterAction();
  void ClickAndResync(Binding& binding);
  void OnEditText(Binding& binding);
  void OnEditChar(Binding& binding, wxKeyEvent& event);
  void SyncAfterTyping(Binding& binding);
  void OnComboText(Binding& binding);
  static wxTextEntry* TextEntryOf(const Binding& binding);
  bool FitsWithoutScrolling(const Binding& binding, const wxString& text) const;
  bool HandleMnemonic(const wxKeyEvent& event);
  void OnCharHook(wxKeyEvent& event);
  void OnContextMenu(wxContextMenuEvent& event);
  void ShowWindowMenu(const wxPoint& screenPoint);
  void OnClose(wxCloseEvent& event);
  void OnPaint(wxPaintEvent& event);
  void BuildStatusBar();
  void PlaceStatusBar();
  void SizeStatusFields();
  int StatusFieldAt(const wxPoint& point) const;
  void OnStatusMotion(wxMouseEvent& event);
  void OnStatusClick(wxMouseEvent& event);
  void OnSize(wxSizeEvent& event);
  void PlaceRoomyControls();
  void FitOnScreen(const wxSize& templateSize);
  void ReleaseClientSizeRequest();
  void PlaceCanvas();

  CDialog& m_dlg;
  CWxHost& m_host;
  BaseUnits m_units;
  std::vector<Binding> m_bindings;
  std::unordered_map<int, size_t> m_bindingById;
  std::unordered_map<const wxWindow*, size_t> m_bindingByWindow;
  int m_nSyncing = 0;
  const Binding* m_pTyping = nullptr;  // the edit whose typed text the model is taking
  bool m_bPainted = false;
  wxStatusBar* m_pStatusBar = nullptr;
  std::vector<int> m_statusWidths;  // the field widths last given to the status bar
  // Holds the controls when the screen is smaller than the template; null otherwise.
  wxScrolledWindow* m_pCanvas = nullptr;
  struct RoomyControl {
    size_t nBinding = 0;
    PixelRect rect;  // the template's place
    Room room;
  };
  std::vector<RoomyControl> m_roomy;  // controls that take room in a larger window
  wxSize m_baseClient;                // the client size the template gives
};

}  // namespace qb

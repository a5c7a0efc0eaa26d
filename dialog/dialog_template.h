// Dialog templates as data: the controls of a dialog with their ids, kinds, captions, places
// and sizes in dialog units, styles and start state. Hosts build windows (or line logs) from
// these; programs never touch a toolkit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qb {

constexpr int kNoId = -1;  // labels and group boxes
constexpr int kIdOk = 1;
constexpr int kIdCancel = 2;

enum class ControlKind {
  kGroupBox,
  kLabel,
  kPushButton,
  kEdit,
  kListBox,
  kDropDownList,   // pick one item
  kDropDownCombo,  // pick one item or type any text
  kCheckBox,
  kRadioButton,
  kIcon,
};

// Control styles.
constexpr uint32_t kStyleDefaultButton = 1u << 0;  // the dialog's default push button
constexpr uint32_t kStyleAuto = 1u << 1;           // check box / radio button checks itself
constexpr uint32_t kStylePushLike = 1u << 2;       // check box / radio button drawn as a button
constexpr uint32_t kStyleGroup = 1u << 3;          // first control of a group
constexpr uint32_t kStyleTabStop = 1u << 4;
constexpr uint32_t kStyleDisabled = 1u << 5;  // at start
constexpr uint32_t kStyleHidden = 1u << 6;    // at start
constexpr uint32_t kStyleDigitsOnly = 1u << 7;
constexpr uint32_t kStyleUpperCase = 1u << 8;
constexpr uint32_t kStyleAutoHScroll = 1u << 9;   // edit scrolls horizontally while typing
constexpr uint32_t kStyleHScroll = 1u << 10;      // horizontal scroll bar
constexpr uint32_t kStyleVScroll = 1u << 11;      // vertical scroll bar
constexpr uint32_t kStyleSunken = 1u << 12;       // sunken static edge
constexpr uint32_t kStyleNoSelection = 1u << 13;  // list box shows no selection highlight

// What a control does with the extra room of a window made larger than its template: each
// figure is the share, in percent, of the extra width or height by which the control moves
// right or down and grows wider or taller. All zero: it keeps its place and size.
struct Room {
  int nMoveX = 0, nGrowX = 0, nMoveY = 0, nGrowY = 0;
};

struct ControlTemplate {
  int nId = kNoId;
  ControlKind kind = ControlKind::kLabel;
  std::string strText;  // caption, or the starting text of an edit
  int x = 0, y = 0, cx = 0, cy = 0;
  uint32_t nStyle = 0;
  std::vector<std::string> items;  // list items of a list box or drop-down
};

struct ControlRoom {
  size_t nControl = 0;  // index into DialogTemplate::controls
  Room room;
};

// Dialog styles.
constexpr uint32_t kDialogSysMenu = 1u << 0;
constexpr uint32_t kDialogMinimizeBox = 1u << 1;
// A sizing border and a maximise box; the window never gets smaller than its template.
constexpr uint32_t kDialogResizable = 1u << 2;

struct DialogTemplate {
  int nId = 0;
  std::string strCaption;
  int cx = 0, cy = 0;  // dialog units
  std::string strFont;
  int nPointSize = 9;
  uint32_t nStyle = kDialogSysMenu;
  std::vector<ControlTemplate> controls;  // in creation (tab) order
  std::vector<ControlRoom> rooms;         // controls that take room in a larger window
};

// Commands the framework adds, after a separator, to a context menu a program shows over a
// list box, and carries out itself for that list box.
constexpr int kCommandPaneCopy = 0xE122;
constexpr int kCommandPaneSaveAs = 0xE103;

struct MenuItem {
  int nCommand = 0;  // 0: a separator
  std::string strText;
  bool bCheckable = false;  // shown with a check mark when bChecked
  bool bChecked = false;
};

struct MenuTemplate {
  int nId = 0;
  std::string strPopup;  // caption of the pop-up
  std::vector<MenuItem> items;
};

}  // namespace qb

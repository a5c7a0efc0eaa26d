// Dialog templates as data: the controls of a dialog with their ids, kinds, captions, places
// and sizes in dialog units, styles and start state. Hosts build windows (or line logs) from
// these; programs never touch a toolkit.
#pragma once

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

struct ControlTemplate {
  int nId = kNoId;
  ControlKind kind = ControlKind::kLabel;
  std::string strText;  // caption, or the starting text of an edit
  int x = 0, y = 0, cx = 0, cy = 0;
  uint32_t nStyle = 0;
  std::vector<std::string> items;  // list items of a list box or drop-down
};

// Dialog styles.
constexpr uint32_t kDialogSysMenu = 1u << 0;
constexpr uint32_t kDialogMinimizeBox = 1u << 1;

struct DialogTemplate {
  int nId = 0;
  std::string strCaption;
  int cx = 0, cy = 0;  // dialog units
  std::string strFont;
  int nPointSize = 9;
  uint32_t nStyle = kDialogSysMenu;
  std::vector<ControlTemplate> controls;  // in creation (tab) order
};

struct MenuItem {
  int nCommand = 0;  // 0: a separator
  std::string strText;
};

struct MenuTemplate {
  int nId = 0;
  std::string strPopup;  // caption of the pop-up
  std::vector<MenuItem> items;
};

}  // namespace qb

/*
 * Describes the test console's dialog as plain data and builds it once. MakeConsoleTemplate fills
 * a DialogTemplate with caption, design size, font and window style, then a control list in tab
 * order where each record gives id, kind, text, x, y, width, height, style flags and, for
 * drop-down lists, their items. A last pass over that finished list attaches resize rules to the
 * two output panes, their group boxes and the Clear All button, found by id or by caption.
 * ConsoleDialogTemplate keeps the result in a function-local static, and ConsolePaneMenu does the
 * same for the panes' one-item menu.
 */
#include "console/shell/console_template.h"

#include "console/shell/console_resource.h"

namespace qb {
namespace {

// Reachable only from ConsoleDialogTemplate below, since it sits in an unnamed namespace. The
// controls must be complete before the room pass runs, because that pass refers to each control by
// its position in the finished list.
DialogTemplate MakeConsoleTemplate() {
  // Fifteen port names followed by one empty entry, sixteen items in all; the table gives this
  // list a vertical scroll bar, which the size, stop-bit and parity lists do not get.
  const std::vector<std::string> kComItems = {"COM1",  "COM2",  "COM3",  "COM4",  "COM5",  "COM6",
                                              "COM7",  "COM8",  "COM9",  "COM10", "COM11", "COM12",
                                              "COM13", "COM14", "COM15", ""};
  // Thirty-one rates in ascending order, starting at "0". Only the Rate control is a
  // kDropDownCombo rather than a kDropDownList, and it alone among the drop-downs also takes
  // kStyleAutoHScroll.
  const std::vector<std::string> kRateItems = {
      "0",       "75",      "150",     "300",     "600",     "1200",    "1800",   "2400",
      "3600",    "4800",    "7200",    "9600",    "14400",   "19200",   "28800",  "38400",
      "57600",   "115200",  "230400",  "460800",  "614400",  "812500",  "921600", "937500",
      "1228800", "1500000", "2457600", "2500000", "3000000", "4915200", "6000000"};
  // Fields not set below keep whatever DialogTemplate starts them with; rooms is filled only by
  // the pass at the end of this function.
  DialogTemplate t;
  t.nId = IDD_CONSOLE;
  t.strCaption = "Quillon Test Program Ver 3.1.4.5";
  // The design size bounds every control in the table: the Result group and Clear All both reach x
  // 376 (264 + 112 and 345 + 31), and Clear All's bottom lies at 253 + 17 = 270, inside 383 by
  // 274.
  t.cx = 383;
  t.cy = 274;
  t.strFont = "Times New Roman";
  t.nPointSize = 9;
  // The window may be resized, which is what the room rules at the end of this function serve;
  // these flags include no maximize box.
  t.nStyle = kDialogSysMenu | kDialogMinimizeBox | kDialogResizable;
  // In tab order. Labels and group boxes carry no id; labels sit left of their control on its
  // line, except those of Command, Parameters, Set Line and Send Break, which sit above.
  // clang-format off
  t.controls = {
      {kNoId, ControlKind::kGroupBox, "COMM Command", 5, 7, 253, 73, 0, {}},
      {IDC_COM_PORT, ControlKind::kDropDownList, "", 10, 15, 41, 69, kStyleTabStop | kStyleVScroll, kComItems},
      {IDC_OPEN_PORT, ControlKind::kPushButton, "&Open", 55, 15, 25, 13, kStyleTabStop, {}},
      {IDC_CLOSE_PORT, ControlKind::kPushButton, "&Close", 83, 15, 26, 13, kStyleTabStop, {}},
      {kNoId, ControlKind::kLabel, "Size", 8, 32, 16, 8, 0, {}},
      {IDC_SIZE, ControlKind::kDropDownList, "", 26, 30, 25, 55, kStyleTabStop, {"5", "6", "7", "8", "16"}},
      {kNoId, ControlKind::kLabel, "S.Bit", 6, 47, 19, 8, 0, {}},
      {IDC_STOP_BITS, ControlKind::kDropDownList, "", 26, 45, 25, 44, kStyleTabStop, {"1", "1.5", "2"}},
      {kNoId, ControlKind::kLabel, "Par", 10, 62, 14, 8, 0, {}},
      {IDC_PARITY, ControlKind::kDropDownList, "", 26, 60, 25, 70, kStyleTabStop, {"None", "Odd", "Even", "Mark", "Space"}},
      {kNoId, ControlKind::kLabel, "Rate", 53, 32, 14, 8, 0, {}},
      {IDC_RATE, ControlKind::kDropDownCombo, "", 68, 30, 41, 48, kStyleTabStop | kStyleVScroll | kStyleAutoHScroll, kRateItems},
      {IDC_SET_PORT_STATUS, ControlKind::kPushButton, "&Set Port Status", 54, 45, 55, 13, kStyleTabStop, {}},
      {IDC_GET_PORT_STATUS, ControlKind::kPushButton, "&Get Port Status", 54, 60, 55, 13, kStyleTabStop, {}},
      {IDC_WRITE_DATA, ControlKind::kPushButton, "&Write Data", 110, 15, 41, 13, kStyleTabStop, {}},
      {kNoId, ControlKind::kLabel, "Len", 110, 32, 11, 8, 0, {}},
      {IDC_LEN, ControlKind::kEdit, "", 122, 30, 29, 12, kStyleTabStop, {}},
      {IDC_READ_DATA, ControlKind::kPushButton, "&Read Data", 110, 45, 41, 13, kStyleTabStop, {}},
      {kNoId, ControlKind::kGroupBox, "USB Command", 5, 82, 253, 116, 0, {}},
      {kNoId, ControlKind::kLabel, "Driver Name", 8, 92, 41, 8, 0, {}},
      {IDC_DRIVER_NAME, ControlKind::kEdit, "", 50, 90, 40, 12, kStyleTabStop | kStyleAutoHScroll, {}},
      {IDC_OPEN_DRV, ControlKind::kPushButton, "O&pen Drv", 95, 90, 35, 12, kStyleTabStop, {}},
      {IDC_CLOSE_DRV, ControlKind::kPushButton, "C&lose Drv", 135, 90, 35, 12, kStyleTabStop, {}},
      {IDC_DEVICE_DESC, ControlKind::kPushButton, "Device Desc.", 10, 105, 50, 10, kStyleTabStop, {}},
      {IDC_CONFIG_DESC, ControlKind::kPushButton, "Config Desc.", 65, 105, 50, 10, kStyleTabStop, {}},
      {IDC_STRING_DESC, ControlKind::kPushButton, "String Desc.", 120, 105, 50, 10, kStyleTabStop, {}},
      {kNoId, ControlKind::kLabel, "Command", 10, 115, 35, 8, 0, {}},
      {IDC_COMMAND, ControlKind::kEdit, "", 10, 125, 20, 12, kStyleTabStop | kStyleAutoHScroll, {}},
      {kNoId, ControlKind::kLabel, "Parameters", 10, 138, 40, 8, 0, {}},
      {IDC_PARAMETERS, ControlKind::kEdit, "", 10, 148, 20, 12, kStyleTabStop | kStyleAutoHScroll, {}},
      {IDC_VENDOR_SET, ControlKind::kPushButton, "Set", 32, 125, 18, 11, kStyleTabStop, {}},
      {IDC_VENDOR_GET, ControlKind::kPushButton, "Get", 32, 148, 18, 11, kStyleTabStop, {}},
      {kNoId, ControlKind::kGroupBox, "Transfer", 175, 85, 58, 72, 0, {}},
      {IDC_INT, ControlKind::kPushButton, "Int", 180, 122, 10, 20, kStyleTabStop, {}},
      {kNoId, ControlKind::kLabel, "Data", 182, 95, 19, 8, 0, {}},
      {IDC_BULK_DATA, ControlKind::kEdit, "", 203, 93, 25, 12, kStyleTabStop | kStyleAutoHScroll, {}},
      {kNoId, ControlKind::kLabel, "Len", 186, 109, 15, 8, 0, {}},
      {IDC_BULK_LEN, ControlKind::kEdit, "", 203, 107, 25, 12, kStyleTabStop | kStyleAutoHScroll | kStyleDigitsOnly, {}},
      {IDC_WRITE_BULK, ControlKind::kPushButton, "Write Bulk", 195, 122, 35, 10, kStyleTabStop, {}},
      {IDC_READ_BULK, ControlKind::kPushButton, "Read Bulk", 195, 134, 35, 10, kStyleTabStop, {}},
      {kNoId, ControlKind::kGroupBox, "Command Response", 6, 198, 253, 72, 0, {}},
      {IDC_RESPONSE_PANE, ControlKind::kListBox, "", 10, 208, 242, 56, kStyleTabStop | kStyleVScroll | kStyleNoSelection, {}},
      {kNoId, ControlKind::kGroupBox, "Result", 264, 6, 112, 245, 0, {}},
      {IDC_RESULT_PANE, ControlKind::kListBox, "", 267, 15, 105, 230, kStyleTabStop | kStyleVScroll | kStyleHScroll | kStyleSunken | kStyleNoSelection, {}},
      {IDC_INCREMENT, ControlKind::kCheckBox, "Increment", 185, 145, 43, 10, kStyleTabStop | kStyleAuto, {}},
      {kNoId, ControlKind::kLabel, "Set Line", 58, 115, 30, 8, 0, {}},
      {IDC_SET_LINE, ControlKind::kEdit, "", 53, 125, 17, 12, kStyleTabStop | kStyleAutoHScroll, {}},
      {IDC_SET_LINE_SET, ControlKind::kPushButton, "Set", 72, 125, 16, 11, kStyleTabStop, {}},
      {kNoId, ControlKind::kLabel, "Send Break", 53, 138, 40, 8, 0, {}},
      {IDC_SEND_BREAK, ControlKind::kEdit, "", 53, 148, 17, 12, kStyleTabStop | kStyleAutoHScroll, {}},
      {IDC_SEND_BREAK_SET, ControlKind::kPushButton, "Set", 72, 148, 16, 11, kStyleTabStop, {}},
      {kNoId, ControlKind::kLabel, "Feature", 8, 167, 26, 8, 0, {}},
      {IDC_FEATURE, ControlKind::kEdit, "", 35, 165, 18, 12, kStyleTabStop | kStyleAutoHScroll, {}},
      {IDC_FEATURE_SET, ControlKind::kPushButton, "Set", 11, 180, 16, 11, kStyleTabStop, {}},
      {kNoId, ControlKind::kGroupBox, "EEPROM", 95, 115, 75, 45, 0, {}},
      {kNoId, ControlKind::kLabel, "Offset", 97, 126, 19, 8, 0, {}},
      {IDC_EEPROM_OFFSET, ControlKind::kEdit, "", 117, 124, 17, 12, kStyleTabStop | kStyleAutoHScroll, {}},
      {kNoId, ControlKind::kLabel, "Data", 99, 144, 17, 8, 0, {}},
      {IDC_EEPROM_DATA, ControlKind::kEdit, "", 117, 142, 17, 12, kStyleTabStop | kStyleAutoHScroll, {}},
      {IDC_EEPROM_WRITE, ControlKind::kPushButton, "Write", 137, 123, 29, 9, kStyleTabStop, {}},
      {IDC_EEPROM_READ_DATA, ControlKind::kPushButton, "R. Data", 137, 135, 29, 9, kStyleTabStop, {}},
      {IDC_EEPROM_READ_STATUS, ControlKind::kPushButton, "R. Status", 137, 147, 29, 9, kStyleTabStop, {}},
      {IDC_SEND_TXT, ControlKind::kPushButton, "Send TXT", 155, 30, 38, 13, kStyleTabStop, {}},
      {IDC_OPEN_TXT, ControlKind::kPushButton, "Open TXT", 155, 15, 38, 13, kStyleTabStop, {}},
      {IDC_FEATURE_GET, ControlKind::kPushButton, "Get", 28, 180, 16, 11, kStyleTabStop, {}},
      {IDC_FEATURE_CLEAR, ControlKind::kPushButton, "Clr", 45, 180, 16, 11, kStyleTabStop, {}},
      {IDC_LOOP_CHECK, ControlKind::kPushButton, "Loop Check", 110, 60, 41, 13, kStyleTabStop, {}},
      {kNoId, ControlKind::kLabel, "loop times", 153, 63, 33, 8, 0, {}},
      {IDC_LOOP_TIMES, ControlKind::kEdit, "1", 187, 61, 29, 12, kStyleTabStop | kStyleAutoHScroll | kStyleDigitsOnly, {}},
      {IDC_RAND, ControlKind::kCheckBox, "Rand", 156, 48, 30, 10, kStyleTabStop | kStyleAuto, {}},
      {IDC_DTR, ControlKind::kCheckBox, "DTR", 228, 15, 20, 10, kStyleTabStop | kStylePushLike, {}},
      {IDC_RTS, ControlKind::kCheckBox, "RTS", 228, 25, 20, 10, kStyleTabStop | kStylePushLike, {}},
      {IDC_HW_FLOW, ControlKind::kRadioButton, "HW", 198, 15, 27, 10, kStyleAuto | kStylePushLike | kStyleGroup, {}},
      {IDC_SW_FLOW, ControlKind::kRadioButton, "SW", 198, 25, 27, 10, kStyleAuto | kStylePushLike, {}},
      {IDC_NO_FLOW, ControlKind::kRadioButton, "N/F", 198, 35, 27, 10, kStyleAuto | kStylePushLike, {}},
      {IDC_LOG, ControlKind::kCheckBox, "Log", 228, 35, 20, 10, kStyleTabStop | kStyleAuto | kStylePushLike | kStyleGroup | kStyleDisabled, {}},
      {IDC_FIX_BYTE, ControlKind::kEdit, "0", 221, 47, 19, 12, kStyleTabStop | kStyleAutoHScroll | kStyleUpperCase, {}},
      {IDC_FIX, ControlKind::kCheckBox, "Fix  0x", 190, 48, 30, 10, kStyleTabStop | kStyleAuto, {}},
      {IDC_CLEAR_ALL, ControlKind::kPushButton, "Clear All", 345, 253, 31, 17, kStyleTabStop, {}},
      {kNoId, ControlKind::kGroupBox, "GP0", 66, 161, 66, 31, 0, {}},
      {kNoId, ControlKind::kGroupBox, "GP1", 135, 161, 66, 31, 0, {}},
      {IDC_GP0_OUTPUT_ENABLE, ControlKind::kCheckBox, "Output Enable", 72, 168, 54, 8, kStyleTabStop, {}},
      {IDC_GP0_GET, ControlKind::kPushButton, "Get", 72, 180, 19, 9, kStyleTabStop, {}},
      {IDC_GP0_SET, ControlKind::kPushButton, "Set", 93, 180, 19, 9, kStyleTabStop | kStyleDisabled, {}},
      {IDC_GP0_VALUE, ControlKind::kEdit, "", 114, 177, 12, 12, kStyleTabStop | kStyleAutoHScroll | kStyleDigitsOnly | kStyleDisabled, {}},
      {IDC_GP1_OUTPUT_ENABLE, ControlKind::kCheckBox, "Output Enable", 140, 168, 54, 8, kStyleTabStop, {}},
      {IDC_GP1_GET, ControlKind::kPushButton, "Get", 140, 180, 19, 9, kStyleTabStop, {}},
      {IDC_GP1_SET, ControlKind::kPushButton, "Set", 161, 180, 19, 9, kStyleTabStop | kStyleDisabled, {}},
      {IDC_GP1_VALUE, ControlKind::kEdit, "", 183, 177, 12, 12, kStyleTabStop | kStyleAutoHScroll | kStyleDigitsOnly | kStyleDisabled, {}},
  };
  // clang-format on
  // A larger window's room goes to the two panes. The "Command Response" pane takes half the
  // extra width and all the extra height; the "Result" column moves right by the other half,
  // takes that half and all the height; "Clear All" stays under the Result pane's lower right
  // corner, where it would otherwise be covered.
  const Room kResponse{0, 50, 0, 100};
  // Read against the comment above, each Room gives shares of the extra size in the order move x,
  // grow x, move y, grow y. Widening the window by 40 and heightening it by 20 grows the Command
  // Response pane 20 wider and 20 taller, moves the Result column 20 right while it grows 20 wider
  // and 20 taller, and moves Clear All 40 right and 20 down, keeping it at the Result pane's moved
  // right edge.
  const Room kResult{50, 50, 0, 100};
  // Clear All only moves and never grows; taking the full share of both extra width and extra
  // height keeps its distance from the window's lower right corner unchanged.
  const Room kUnderResult{100, 0, 100, 0};
  // Group boxes carry kNoId, so the two around the panes are found by their caption; renaming
  // either caption in the table leaves that group box at its design size while its pane grows.
  // Controls that match nothing get no room and stay where the table puts them.
  for (size_t i = 0; i < t.controls.size(); ++i) {
    const ControlTemplate& c = t.controls[i];
    const bool bGroup = c.kind == ControlKind::kGroupBox;
    if (c.nId == IDC_RESPONSE_PANE || (bGroup && c.strText == "Command Response")) {
      // The room records the control's index, which stays valid when the template is copied out by
      // value; it would point at the wrong control if the table were reordered after this loop.
      t.rooms.push_back({i, kResponse});
    } else if (c.nId == IDC_RESULT_PANE || (bGroup && c.strText == "Result")) {
      t.rooms.push_back({i, kResult});
    } else if (c.nId == IDC_CLEAR_ALL) {
      t.rooms.push_back({i, kUnderResult});
    }
  }
  return t;
}

}  // namespace

// The template is built on the first call and kept for the life of the program; every caller gets
// a reference to the same object, and C++ runs the initialisation once even if first calls come
// from several threads at the same time.
const DialogTemplate& ConsoleDialogTemplate() {
  static const DialogTemplate kTemplate = MakeConsoleTemplate();
  return kTemplate;
}

const MenuTemplate& ConsolePaneMenu() {
  // A single-entry menu whose only item, ID_MENU_CLEAR, is labelled Clear with C as its access
  // key; like the dialog template it is built once and shared by reference.
  static const MenuTemplate kMenu{IDR_PANE_MENU, "Menu", {{ID_MENU_CLEAR, "&Clear"}}};
  return kMenu;
}

}  // namespace qb

/*
 * Builds the writer's main form and its about box as DialogTemplate data, each once on first use,
 * and hands out references to those static copies. The main form lists its visible controls in tab
 * order, with each radio group starting at its kStyleGroup button, and then appends the hidden raw
 * bit fields computed in a loop. The about menu text is likewise a static string built on first
 * call. The layout must agree with the field table, which the template tests check control by
 * control and group by group.
 */
#include "writer/dialog/writer_template.h"

#include "writer/dialog/writer_resource.h"

namespace qb {
namespace {

// One font name shared by both dialogs.
const char kFont[] = "新細明體";

DialogTemplate MakeWriterTemplate() {
  // Style of every text field of the form: upper case, so typed hex digits show as capitals, and
  // horizontal scrolling for text longer than the box.
  constexpr uint32_t kEdit = kStyleTabStop | kStyleUpperCase | kStyleAutoHScroll;
  // Only the first button of a radio group carries kStyleGroup and the tab stop, so the group
  // starts there and Tab reaches it once; the later buttons use kRadio. Adding a group style
  // elsewhere would split a choice group and break ChoiceGroupsAreTheDialogsRadioGroups.
  constexpr uint32_t kFirstRadio = kStyleAuto | kStyleGroup | kStyleTabStop;
  constexpr uint32_t kRadio = kStyleAuto;
  // Check boxes each take a tab stop of their own, unlike the later buttons of a radio group.
  constexpr uint32_t kCheck = kStyleAuto | kStyleTabStop;
  DialogTemplate t;
  t.nId = IDD_WRITER;
  t.strCaption = "QB-7140X EEPROM Writer ver 1.0.0.3";
  t.cx = 391;
  t.cy = 270;
  t.strFont = kFont;
  t.nPointSize = 9;
  t.nStyle = kDialogSysMenu;
  // In tab order; each radio group runs from its kStyleGroup button to the next.
  // clang-format off
  t.controls = {
      {IDC_EXIT, ControlKind::kPushButton, "&Exit", 318, 238, 60, 25, kStyleDefaultButton | kStyleTabStop, {}},
      {IDC_VENDOR_ID, ControlKind::kEdit, "", 95, 20, 25, 14, kEdit, {}},
      {IDC_PRODUCT_ID, ControlKind::kEdit, "", 95, 40, 25, 14, kEdit, {}},
      {IDC_RELEASE_NO, ControlKind::kEdit, "", 95, 60, 25, 14, kEdit, {}},
      {IDC_USE_SERIAL_NUMBER, ControlKind::kCheckBox, "Use Serial Number (8 characters)", 144, 12, 118, 10, kCheck, {}},
      {IDC_SERIAL_NUMBER, ControlKind::kEdit, "", 144, 24, 65, 14, kEdit | kStyleDisabled, {}},
      {IDC_OUTPUT_DISABLE, ControlKind::kRadioButton, "Disable output signal during suspend", 24, 108, 130, 10, kFirstRadio, {}},
      {IDC_OUTPUT_HIGH, ControlKind::kRadioButton, "Set output signals to HIGH during suspend", 24, 120, 148, 10, kRadio, {}},
      {IDC_NO_FLOW, ControlKind::kRadioButton, "No flow control", 24, 156, 65, 10, kFirstRadio, {}},
      {IDC_HW_FLOW, ControlKind::kRadioButton, "H/W flow control", 24, 168, 71, 10, kRadio, {}},
      {IDC_SW_FLOW, ControlKind::kRadioButton, "S/W flow control (Xon/Xoff)", 24, 180, 107, 10, kRadio, {}},
      {IDC_PIN_HIGH, ControlKind::kRadioButton, "Output HIGH", 24, 210, 58, 10, kFirstRadio, {}},
      {IDC_PIN_LOW_SUSPEND, ControlKind::kRadioButton, "Output LOW during suspend", 24, 222, 106, 10, kRadio, {}},
      {IDC_PIN_LOW, ControlKind::kRadioButton, "Output LOW", 24, 234, 57, 10, kRadio, {}},
      {IDC_PIN_HIGH_SUSPEND, ControlKind::kRadioButton, "Output HIGH during suspend", 24, 246, 107, 10, kRadio, {}},
      {IDC_LIGHT_LOAD, ControlKind::kRadioButton, "Light load (100mA)", 192, 108, 79, 10, kFirstRadio, {}},
      {IDC_HEAVY_LOAD, ControlKind::kRadioButton, "Heavy load (500mA)", 192, 120, 82, 10, kRadio, {}},
      {IDC_WAKE_RXD, ControlKind::kCheckBox, "Wake Up Trigger on RXD", 192, 162, 99, 10, kCheck, {}},
      {IDC_WAKE_DSR, ControlKind::kCheckBox, "Wake Up Trigger on DSR", 192, 180, 97, 10, kCheck, {}},
      {IDC_WAKE_RI, ControlKind::kCheckBox, "Wake Up Trigger on RI", 192, 198, 91, 10, kCheck, {}},
      {IDC_WAKE_DCD, ControlKind::kCheckBox, "Wake Up Trigger on DCD", 192, 216, 99, 10, kCheck, {}},
      {IDC_WAKE_CTS, ControlKind::kCheckBox, "Wake Up Trigger on CTS", 192, 234, 97, 10, kCheck, {}},
      {IDC_READ_EEPROM, ControlKind::kPushButton, "&Read EEPROM", 318, 162, 60, 20, kStyleTabStop, {}},
      {IDC_WRITE_EEPROM, ControlKind::kPushButton, "&Write EEPROM", 318, 187, 60, 20, kStyleTabStop, {}},
      {IDC_RESET_EEPROM, ControlKind::kPushButton, "Re&set EEPROM", 318, 212, 60, 20, kStyleTabStop, {}},
      {kNoId, ControlKind::kGroupBox, "Device Descriptor", 10, 10, 120, 70, 0, {}},
      {kNoId, ControlKind::kLabel, "Vendor ID (VID)    0x", 20, 25, 71, 8, 0, {}},
      {kNoId, ControlKind::kLabel, "Product ID (PID)    0x", 20, 45, 70, 8, 0, {}},
      {kNoId, ControlKind::kLabel, "Release No (BCD)  0x", 20, 65, 71, 8, 0, {}},
      {kNoId, ControlKind::kGroupBox, "Functions", 10, 85, 302, 179, 0, {}},
      {kNoId, ControlKind::kGroupBox, "Flow Control Setting", 18, 144, 162, 48, 0, {}},
      {kNoId, ControlKind::kGroupBox, "Shutdown Pin Mode", 18, 198, 162, 60, 0, {}},
      {kNoId, ControlKind::kGroupBox, "Serial Port Output", 18, 96, 162, 40, 0, {}},
      {kNoId, ControlKind::kGroupBox, "USB Load Mode", 186, 96, 120, 40, 0, {}},
      {kNoId, ControlKind::kGroupBox, "Wake Up Trigger PIN", 186, 144, 120, 114, 0, {}},
      {IDC_WRITER_DEFAULT, ControlKind::kPushButton, "Writer &Default ", 318, 137, 60, 20, kStyleTabStop, {}},
  };
  // clang-format on
  // The raw bit fields: never shown, outside the tab order; two rows of ten and one of four.
  for (int i = 0; i < kRawBitCount; ++i) {
    // Column is i % 10 and row is i / 10, 12 units apart across and 18 down; e.g. i = 23 lands at
    // x 270, y 60, the fourth field of the third row. kStyleHidden without kStyleTabStop keeps
    // them out of view and out of the tab order.
    t.controls.push_back({IDC_RAW_BIT0 + i,
                          ControlKind::kEdit,
                          "",
                          234 + 12 * (i % 10),
                          24 + 18 * (i / 10),
                          10,
                          14,
                          kStyleHidden,
                          {}});
  }
  return t;
}

// The about box has the program icon, two labels, and an OK button that carries kStyleGroup, the
// default button style and a tab stop.
DialogTemplate MakeAboutTemplate() {
  DialogTemplate t;
  t.nId = IDD_ABOUTBOX;
  t.strCaption = "關於 Kilnmark";
  t.cx = 235;
  t.cy = 55;
  t.strFont = kFont;
  t.nPointSize = 9;
  t.nStyle = kDialogSysMenu;
  // clang-format off
  t.controls = {
      {kNoId, ControlKind::kIcon, "", 11, 17, 20, 20, 0, {}},  // the program icon
      {kNoId, ControlKind::kLabel, "Kilnmark Version 1.0", 40, 10, 119, 8, 0, {}},
      {kNoId, ControlKind::kLabel, "QB-7140X EEPROM Writer", 40, 25, 119, 8, 0, {}},
      {kIdOk, ControlKind::kPushButton, "確定", 178, 7, 50, 14, kStyleDefaultButton | kStyleGroup | kStyleTabStop, {}},
  };
  // clang-format on
  return t;
}

}  // namespace

// A function-local static is built on the first call, once even under concurrent first calls;
// every later call returns the same object.
const DialogTemplate& WriterDialogTemplate() {
  static const DialogTemplate t = MakeWriterTemplate();
  return t;
}

const DialogTemplate& WriterAboutTemplate() {
  static const DialogTemplate t = MakeAboutTemplate();
  return t;
}

// Built once on first call, like the templates, so the returned reference stays valid for the life
// of the program.
const std::string& WriterAboutMenuText() {
  static const std::string s = "關於 Kilnmark(&A)...";
  return s;
}

}  // namespace qb

// The writer's fields as one table: the control that shows each, where it lies in the image
// and under which bits, its key in the defaults file, how it reads as text and what it starts
// as. Reading an image into the form, building one from it, the defaults file and the dialog
// all go by these rows. The built-in defaults of everything the image holds are the factory
// image's (driver/eeprom_layout.h).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "driver/eeprom_layout.h"
#include "writer/image/form_ids.h"
#include "writer/image/writer_form.h"

namespace qb {

// A text of the form stored as a little-endian 16-bit number and shown as four upper-case
// hexadecimal digits ("%04X").
struct WriterIdField {
  int nControlId;
  std::string WriterFormTexts::*pText;
  size_t nOffset;
  const char* pszIniKey;
  const char* pszLabel;  // how messages name the field
  bool bMayBeEmpty;      // an empty text is written as 0000 instead of being refused
};

inline constexpr WriterIdField kIdFields[] = {
    {IDC_VENDOR_ID, &WriterForm::strVendorID, kOffsetVendorId, "VendorID", "Vendor ID (VID)",
     false},
    {IDC_PRODUCT_ID, &WriterForm::strProductID, kOffsetProductId, "ProductID", "Product ID (PID)",
     false},
    {IDC_RELEASE_NO, &WriterForm::strReleaseNO, kOffsetRelease, "ReleaseNO", "Release No (BCD)",
     true},
};
constexpr int kIdFieldChars = 4;  // the edits' limit

// The serial number: a text of UTF-16 code units from kOffsetSerial, stored with the switch on,
// which sets the flag byte. Not a number in the image; the defaults file gives its text.
struct WriterSerialField {
  int nTextControlId;
  int nSwitchControlId;
  size_t nFlagOffset;
  uint8_t nFlagValue;
  size_t nTextOffset;
  const char* pszIniKey;
  const char* pszDefault;
};

inline constexpr WriterSerialField kSerialField = {
    IDC_SERIAL_NUMBER, IDC_USE_SERIAL_NUMBER, kOffsetSerialFlag, kSerialFlag,
    kOffsetSerial,     "SerialNumber",        "00000001"};

// An option byte: all its bits kept in the raw bit fields (bit b of option byte k in field
// IDC_RAW_BIT0 + 8 * k + b), its value in the defaults file as hexadecimal ("%02X").
struct WriterOptionByte {
  size_t nOffset;
  const char* pszIniKey;
};

inline constexpr WriterOptionByte kOptionBytes[] = {
    {kOffsetDcr0, "DCR0"},
    {kOffsetDcr1, "DCR1"},
    {kOffsetDcr2, "DCR2"},
};
static_assert(std::size(kOptionBytes) * 8 == kRawBitCount);

// One button of a radio group and the value its bits take.
struct WriterChoice {
  int nControlId;
  uint8_t nValue;
};

// A radio group over some bits of an option byte. Reading selects the choice whose value the
// bits under nReadMask hold, and leaves the group as it was when none does; writing replaces
// the bits under nWriteMask with the selected value, and changes nothing while none is.
struct WriterChoiceGroup {
  std::optional<uint8_t> WriterForm::*pSelected;
  size_t nOffset;
  uint8_t nReadMask;
  uint8_t nWriteMask;
  std::span<const WriterChoice> choices;  // in ascending id order: the first checked one counts
};

inline constexpr WriterChoice kSerialOutputChoices[] = {
    {IDC_OUTPUT_DISABLE, kDcr2OutputDisable},
    {IDC_OUTPUT_HIGH, kDcr2OutputHigh},
};
inline constexpr WriterChoice kFlowControlChoices[] = {
    {IDC_NO_FLOW, kDcr0FlowNone},
    {IDC_HW_FLOW, kDcr0FlowHardware},
    {IDC_SW_FLOW, kDcr0FlowSoftware},
};
inline constexpr WriterChoice kShutdownPinChoices[] = {
    {IDC_PIN_HIGH, kDcr0ShutdownHigh},
    {IDC_PIN_LOW_SUSPEND, kDcr0ShutdownLowSuspend},
    {IDC_PIN_LOW, kDcr0ShutdownLow},
    {IDC_PIN_HIGH_SUSPEND, kDcr0ShutdownHighSuspend},
};
inline constexpr WriterChoice kUsbLoadChoices[] = {
    {IDC_LIGHT_LOAD, kDcr2LightLoad},
    {IDC_HEAVY_LOAD, kDcr2HeavyLoad},
};

inline constexpr WriterChoiceGroup kChoiceGroups[] = {
    {&WriterForm::nSerialOutput, kOffsetDcr2, kDcr2OutputMask, kDcr2OutputMask,
     kSerialOutputChoices},
    {&WriterForm::nFlowControl, kOffsetDcr0, kDcr0FlowReadMask, kDcr0FlowWriteMask,
     kFlowControlChoices},
    {&WriterForm::nShutdownPin, kOffsetDcr0, kDcr0ShutdownMask, kDcr0ShutdownMask,
     kShutdownPinChoices},
    {&WriterForm::nUsbLoad, kOffsetDcr2, kDcr2HeavyLoad, kDcr2HeavyLoad, kUsbLoadChoices},
};

// A check box over one bit of an option byte: checked when the bit is set. bWake[i] of the form
// is row i.
struct WriterCheckBit {
  int nControlId;
  size_t nOffset;
  uint8_t nMask;
};

inline constexpr WriterCheckBit kWakeTriggers[] = {
    {IDC_WAKE_RXD, kOffsetDcr2, kDcr2WakeRxd}, {IDC_WAKE_DSR, kOffsetDcr2, kDcr2WakeDsr},
    {IDC_WAKE_RI, kOffsetDcr2, kDcr2WakeRi},   {IDC_WAKE_DCD, kOffsetDcr2, kDcr2WakeDcd},
    {IDC_WAKE_CTS, kOffsetDcr2, kDcr2WakeCts},
};
static_assert(std::size(kWakeTriggers) == kWakeTriggerCount);

// The built-in text of a field the image holds: its factory value in its text format.
std::string FactoryText(const WriterIdField& field);
std::string FactoryText(const WriterOptionByte& option);

}  // namespace qb

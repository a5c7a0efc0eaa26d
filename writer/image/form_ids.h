// Control ids of the writer's form: the dialog places these controls, the field table
// (writer/image/writer_fields.h) says what each shows.
#pragma once

namespace qb {

enum WriterFormControl : int {
  IDC_VENDOR_ID = 1000,
  IDC_PRODUCT_ID = 1001,
  IDC_RELEASE_NO = 1002,
  IDC_USE_SERIAL_NUMBER = 1006,
  IDC_SERIAL_NUMBER = 1017,

  // Flow control.
  IDC_NO_FLOW = 1007,
  IDC_HW_FLOW = 1008,
  IDC_SW_FLOW = 1009,
  // Shutdown pin mode.
  IDC_PIN_HIGH = 1010,
  IDC_PIN_LOW_SUSPEND = 1011,
  IDC_PIN_LOW = 1012,
  IDC_PIN_HIGH_SUSPEND = 1013,
  // Serial port output during suspend.
  IDC_OUTPUT_DISABLE = 1014,
  IDC_OUTPUT_HIGH = 1015,
  // USB load mode.
  IDC_LIGHT_LOAD = 1016,
  IDC_HEAVY_LOAD = 1018,
  // Wake-up triggers, in the order of DCR2 bits 4 down to 0.
  IDC_WAKE_RXD = 1020,
  IDC_WAKE_DSR = 1021,
  IDC_WAKE_RI = 1022,
  IDC_WAKE_DCD = 1023,
  IDC_WAKE_CTS = 1024,

  // Hidden raw bit fields: bit b of option byte k is field IDC_RAW_BIT0 + 8 * k + b.
  IDC_RAW_BIT0 = 2000,
};

constexpr int kRawBitCount = 24;
constexpr int kWakeTriggerCount = 5;

}  // namespace qb

// The state of the writer's form as a plain record: what the dialog's controls hold, apart from
// the dialog itself, so that the image conversions and the defaults reader work on data alone.
#pragma once

#include <array>
#include <string>

#include "writer/image/form_ids.h"

namespace qb {

struct WriterForm {
  std::string strVendorID;
  std::string strProductID;
  std::string strReleaseNO;
  std::string strSerialNumber;
  bool bUseSerialNumber = false;

  // The selected button of each radio group, or 0 while none has been selected.
  int nSerialOutput = 0;  // IDC_OUTPUT_DISABLE, IDC_OUTPUT_HIGH
  int nFlowControl = 0;   // IDC_NO_FLOW, IDC_HW_FLOW, IDC_SW_FLOW
  int nShutdownPin = 0;   // IDC_PIN_HIGH ... IDC_PIN_HIGH_SUSPEND
  int nUsbLoad = 0;       // IDC_LIGHT_LOAD, IDC_HEAVY_LOAD

  // bWake[i] is check box IDC_WAKE_RXD + i.
  std::array<bool, kWakeTriggerCount> bWake{};

  // Texts of the hidden raw bit fields: the memory of every option bit no visible control owns.
  std::array<std::string, kRawBitCount> rawBits;
};

}  // namespace qb

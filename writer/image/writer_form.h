// The state of the writer's form as a plain record: what the dialog's controls hold, apart from
// the dialog itself, so that the image conversions and the defaults reader work on data alone.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "writer/image/form_ids.h"

namespace qb {

// The texts and the serial number switch: what the dialog keeps in members of its own, apart
// from its controls.
struct WriterFormTexts {
  std::string strVendorID;
  std::string strProductID;
  std::string strReleaseNO;
  std::string strSerialNumber;
  bool bUseSerialNumber = false;
};

struct WriterForm : WriterFormTexts {
  // The choice of each radio group as the value of its bits (kChoiceGroups,
  // writer/image/writer_fields.h), or none while no button of it has been selected.
  std::optional<uint8_t> nSerialOutput;  // kDcr2OutputDisable, kDcr2OutputHigh
  std::optional<uint8_t> nFlowControl;   // kDcr0FlowNone, kDcr0FlowHardware, kDcr0FlowSoftware
  std::optional<uint8_t> nShutdownPin;   // kDcr0ShutdownHigh ... kDcr0ShutdownHighSuspend
  std::optional<uint8_t> nUsbLoad;       // kDcr2LightLoad, kDcr2HeavyLoad

  // bWake[i] is the check box of kWakeTriggers[i].
  std::array<bool, kWakeTriggerCount> bWake{};

  // Texts of the hidden raw bit fields: the memory of every option bit no visible control owns.
  std::array<std::string, kRawBitCount> rawBits;
};

}  // namespace qb

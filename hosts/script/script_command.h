// One line of a script as a record: what to do to the dialog or to an emulated chip.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "emulator/emulator.h"

namespace qb {

enum class ScriptVerb {
  kNone,  // blank line or comment
  kStart,
  kSelect,
  kType,
  kSet,
  kClick,
  kContext,
  kKeyEnter,
  kKeyEscape,
  kClose,
  kWait,
  kShow,
  kDevice,
};

enum class DeviceAction {
  kPlugLoopBack,
  kPlugNone,
  kLines,
  kBreak,
  kError,
  kReceive,
  kUnplug,
  kReplug,
  kFail,
  kEeprom,
  kLayout,
  kDumpEeprom,
};

struct DeviceCommand {
  std::string strName;  // the device map's name of the chip ("COM3")
  DeviceAction action = DeviceAction::kBreak;
  // kLines: 0 or 1, -1 leaves the input as it is.
  int nCts = -1;
  int nDsr = -1;
  int nDcd = -1;
  int nRi = -1;
  LineError error = LineError::kFraming;
  std::vector<uint8_t> bytes;  // kReceive, kEeprom
  uint32_t nCode = 0;          // kFail: request code
  uint32_t nCount = 1;         // kFail: how many requests fail
  uint32_t nOffset = 0;        // kEeprom
  ConfigLayout layout = ConfigLayout::kPlain;
};

enum class ScriptProgram { kConsole, kWriter };

struct ScriptCommand {
  ScriptVerb verb = ScriptVerb::kNone;
  ScriptProgram program = ScriptProgram::kConsole;  // kStart
  int nId = 0;                                      // the control
  std::string strText;                              // kSelect, kType, kSet
  int nCommand = 0;                                 // kContext: menu command, 0 = none
  uint32_t nMilliseconds = 0;                       // kWait
  DeviceCommand device;                             // kDevice
};

}  // namespace qb

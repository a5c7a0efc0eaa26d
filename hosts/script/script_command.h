// One line of a script as a record: what to do to the dialog or to an emulated chip.
#pragma once

#include <cstdint>
#include <memory>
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
  kShowStatus,
  kDevice,
  kExpect,
  kSaveFile,
  kLog,
};

class CLinePattern;
struct DeviceVerb;
struct ScriptCommandRow;

struct DeviceCommand {
  const DeviceVerb* pVerb = nullptr;  // the action: its row of the device table
  std::string strName;                // the device map's name of the chip ("COM3")
  bool bLoopBack = false;             // plug
  // lines: 0 or 1, -1 leaves the input as it is.
  int nCts = -1;
  int nDsr = -1;
  int nDcd = -1;
  int nRi = -1;
  LineError error = LineError::kFraming;
  std::vector<uint8_t> bytes;  // receive, eeprom
  uint32_t nCode = 0;          // fail: request code
  uint32_t nCount = 1;         // fail: how many requests fail
  uint32_t nOffset = 0;        // eeprom
  ConfigLayout layout = ConfigLayout::kPlain;
};

enum class ScriptProgram { kConsole, kWriter };

struct ScriptCommand {
  const ScriptCommandRow* pRow = nullptr;  // the command's row (script_commands.h); null: none
  ScriptVerb verb = ScriptVerb::kNone;
  ScriptProgram program = ScriptProgram::kConsole;  // kStart
  int nId = 0;                                      // the control
  std::string strText;         // kSelect, kType, kSet, kExpect, kSaveFile, kLog (empty: log off)
  int nCommand = 0;            // kContext: menu command, 0 = none
  uint32_t nMilliseconds = 0;  // kWait
  DeviceCommand device;        // kDevice
  // kExpect ~REGEX: strText compiled once, by the reader; null when strText is a whole line.
  std::shared_ptr<const CLinePattern> pPattern;
};

}  // namespace qb

// The emulated chip's controls as script commands, "device NAME ACTION ...": one table row per
// action, with its arguments, help text, reading and running, so a new action is one row here.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "hosts/script/script_command.h"

namespace qb {

class CEmulatedChip;

struct DeviceVerb {
  std::string_view strWord;       // "plug"
  std::string_view strArguments;  // "loopback|none"; empty when it takes none
  std::string_view strHelp;
  // args: the words after the action's word. False when they do not fit: with *pError set, or
  // with *pError left empty for the row's usage.
  bool (*pfnParse)(const std::vector<std::string_view>& args, DeviceCommand* pDevice,
                   std::string* pError);
  // False with *pError set when the chip refuses; lines to print go to *pOutput.
  bool (*pfnRun)(CEmulatedChip& chip, const DeviceCommand& command,
                 std::vector<std::string>* pOutput, std::string* pError);
};

std::span<const DeviceVerb> DeviceVerbs();

// Reads "NAME ACTION ..." (what follows the word device).
bool ParseDeviceCommand(std::string_view rest, DeviceCommand* pDevice, std::string* pError);

// Runs one device command; lines to print go to *pOutput. False with *pError set when the
// device is no emulated chip or the chip refuses the command.
bool RunDeviceCommand(const DeviceCommand& command, std::vector<std::string>* pOutput,
                      std::string* pError);

}  // namespace qb

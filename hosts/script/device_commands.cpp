/*
 * Parses and runs the script's "device NAME ACTION ..." command. ParseDeviceCommand picks the verb
 * by the second word from kDeviceVerbs and lets that verb's parser fill a DeviceCommand.
 * RunDeviceCommand later finds the emulated chip by name and hands it to the same verb's runner. A
 * parser returns false with an empty error to ask for the verb's usage line, or fills the error
 * with a specific reason. Each runner drives one control of CEmulatedChip.
 */
#include "hosts/script/device_commands.h"

#include <initializer_list>
#include <optional>

#include "driver/bridge_requests.h"
#include "emulator/emulated_chip.h"
#include "hosts/script/script_output.h"
#include "hosts/script/script_words.h"

namespace qb {
namespace {

using Args = std::vector<std::string_view>;
using Output = std::vector<std::string>;

// Exactly one argument, one of the choices; its index, or none for the usage.
std::optional<size_t> OneOf(const Args& args, std::initializer_list<std::string_view> choices) {
  // For args {"parity"} and choices framing, parity, overrun, the result is 1. A missing, extra or
  // unknown word gives none.
  if (args.size() != 1) return std::nullopt;
  size_t i = 0;
  for (std::string_view choice : choices) {
    if (args[0] == choice) return i;
    ++i;
  }
  return std::nullopt;
}

bool NoArguments(const Args& args, DeviceCommand*, std::string*) {
  return args.empty();
}

bool ParsePlug(const Args& args, DeviceCommand* pDevice, std::string*) {
  std::optional<size_t> i = OneOf(args, {"loopback", "none"});
  // "loopback" is index 0, so only it sets bLoopBack. "none" clears it.
  if (i) pDevice->bLoopBack = *i == 0;
  return i.has_value();
}

bool RunPlug(CEmulatedChip& chip, const DeviceCommand& command, Output*, std::string*) {
  chip.SetPlug(command.bLoopBack);
  return true;
}

bool ParseLines(const Args& args, DeviceCommand* pDevice, std::string* pError) {
  if (args.empty()) return false;
  for (std::string_view w : args) {
    size_t nEq = w.find('=');
    std::string_view key = w.substr(0, nEq);
    // A word with no '=' gets an empty value and is refused below, like a value other than "0" or
    // "1".
    std::string_view value = nEq == std::string_view::npos ? "" : w.substr(nEq + 1);
    int* pLine = key == "CTS"   ? &pDevice->nCts
                 : key == "DSR" ? &pDevice->nDsr
                 : key == "DCD" ? &pDevice->nDcd
                 : key == "RI"  ? &pDevice->nRi
                                : nullptr;
    if (pLine == nullptr || (value != "0" && value != "1")) {
      *pError = "bad line setting " + Quote(w) + " (CTS, DSR, DCD or RI =0 or =1)";
      return false;
    }
    // -1 marks a line not yet named, so "CTS=1 CTS=0" is refused. A line the script never names
    // keeps -1 and reaches SetInputLines as it is.
    if (*pLine != -1) {
      *pError = "line " + std::string(key) + " set twice";
      return false;
    }
    *pLine = value == "1" ? 1 : 0;
  }
  return true;
}

bool RunLines(CEmulatedChip& chip, const DeviceCommand& command, Output*, std::string*) {
  chip.SetInputLines(command.nCts, command.nDsr, command.nDcd, command.nRi);
  return true;
}

bool RunBreak(CEmulatedChip& chip, const DeviceCommand&, Output*, std::string*) {
  chip.SendBreak();
  return true;
}

bool ParseError(const Args& args, DeviceCommand* pDevice, std::string*) {
  std::optional<size_t> i = OneOf(args, {"framing", "parity", "overrun"});
  if (!i) return false;
  pDevice->error = *i == 0   ? LineError::kFraming
                   : *i == 1 ? LineError::kParity
                             : LineError::kOverrun;
  return true;
}

bool RunError(CEmulatedChip& chip, const DeviceCommand& command, Output*, std::string*) {
  chip.InjectError(command.error);
  return true;
}

bool ParseReceive(const Args& args, DeviceCommand* pDevice, std::string* pError) {
  return ParseBytes(args, 0, &pDevice->bytes, pError);
}

bool RunReceive(CEmulatedChip& chip, const DeviceCommand& command, Output*, std::string*) {
  chip.ReceiveFromFarEnd(command.bytes);
  return true;
}

bool RunUnplug(CEmulatedChip& chip, const DeviceCommand&, Output*, std::string*) {
  chip.Unplug();
  return true;
}

bool RunReplug(CEmulatedChip& chip, const DeviceCommand&, Output*, std::string*) {
  chip.Replug();
  return true;
}

bool ParseFail(const Args& args, DeviceCommand* pDevice, std::string* pError) {
  if (args.empty() || args.size() > 2) return false;
  pDevice->nCode = FindBridgeRequestCode(args[0]);
  // FindBridgeRequestCode gives 0 for a name it does not know.
  if (pDevice->nCode == 0) {
    *pError = "unknown request " + Quote(args[0]);
    return false;
  }
  // Without a count, nCount is left as the DeviceCommand already held it.
  if (args.size() == 2) {
    std::optional<uint32_t> n = ParseDecimal(args[1]);
    if (!n) {
      *pError = "bad count " + Quote(args[1]);
      return false;
    }
    pDevice->nCount = *n;
  }
  return true;
}

bool RunFail(CEmulatedChip& chip, const DeviceCommand& command, Output*, std::string*) {
  chip.FailNextRequests(command.nCode, command.nCount);
  return true;
}

bool ParseEeprom(const Args& args, DeviceCommand* pDevice, std::string* pError) {
  if (args.empty()) return false;
  std::optional<uint32_t> nOffset = ParseOffset(args[0]);
  if (!nOffset) {
    *pError = "bad offset " + Quote(args[0]);
    return false;
  }
  pDevice->nOffset = *nOffset;
  // The hex bytes start at the second argument, after the offset.
  return ParseBytes(args, 1, &pDevice->bytes, pError);
}

bool RunEeprom(CEmulatedChip& chip, const DeviceCommand& command, Output*, std::string* pError) {
  std::string strWhy;
  // PreloadEeprom fills strWhy when it fails, so the script sees why, for example a range past the
  // EEPROM's end.
  if (chip.PreloadEeprom(command.nOffset, command.bytes, &strWhy)) return true;
  *pError = "the EEPROM was not written: " + strWhy;
  return false;
}

bool ParseLayout(const Args& args, DeviceCommand* pDevice, std::string*) {
  std::optional<size_t> i = OneOf(args, {"plain", "functional"});
  if (i) pDevice->layout = *i == 0 ? ConfigLayout::kPlain : ConfigLayout::kFunctional;
  return i.has_value();
}

bool RunLayout(CEmulatedChip& chip, const DeviceCommand& command, Output*, std::string*) {
  chip.SetConfigLayout(command.layout);
  return true;
}

bool ParseDump(const Args& args, DeviceCommand*, std::string*) {
  return OneOf(args, {"eeprom"}).has_value();
}

bool RunDump(CEmulatedChip& chip, const DeviceCommand&, Output* pOutput, std::string* pError) {
  std::vector<uint8_t> bytes;
  std::string strWhy;
  if (!chip.DumpEeprom(&bytes, &strWhy)) {
    *pError = "the EEPROM was not read: " + strWhy;
    return false;
  }
  // The dump is not printed when it cannot be read.
  for (std::string& strLine : FormatEepromDump(bytes)) pOutput->push_back(std::move(strLine));
  return true;
}

// The table fixes each verb's word, usage arguments, help text, parser and runner. DeviceVerbs
// exposes it in this order, and ParseDeviceCommand takes the first entry whose word equals the
// action.
constexpr DeviceVerb kDeviceVerbs[] = {
    {"plug", "loopback|none", "plugs a loop-back connector into the serial side, or nothing",
     ParsePlug, RunPlug},
    {"lines", "CTS=0|1 DSR=0|1 DCD=0|1 RI=0|1", "sets modem input lines (any of them)", ParseLines,
     RunLines},
    {"break", "", "the far end sends a break", NoArguments, RunBreak},
    {"error", "framing|parity|overrun", "a line error of that kind", ParseError, RunError},
    {"receive", "HEX...", "the far end sends these bytes, two hex digits each", ParseReceive,
     RunReceive},
    {"unplug", "", "pulls the chip from the USB bus", NoArguments, RunUnplug},
    {"replug", "", "plugs the chip in again", NoArguments, RunReplug},
    {"fail", "IOCTL_BRIDGE_... [N]", "the next N (1) bridge requests of that code fail", ParseFail,
     RunFail},
    {"eeprom", "OFFSET HEX...", "writes EEPROM bytes from OFFSET (decimal or 0x...)", ParseEeprom,
     RunEeprom},
    {"layout", "plain|functional", "the configuration descriptor the chip reports", ParseLayout,
     RunLayout},
    {"dump", "eeprom", "prints the whole EEPROM as eeprom| lines", ParseDump, RunDump},
};

}  // namespace

std::span<const DeviceVerb> DeviceVerbs() {
  return kDeviceVerbs;
}

bool ParseDeviceCommand(std::string_view rest, DeviceCommand* pDevice, std::string* pError) {
  Args words = Words(rest);
  if (words.size() < 2) {
    *pError = "usage: device NAME ACTION ...";
    return false;
  }
  pDevice->strName = std::string(words[0]);
  for (const DeviceVerb& verb : kDeviceVerbs) {
    if (verb.strWord != words[1]) continue;
    // pVerb is set even when the arguments are refused, and the usage text comes from this verb's
    // entry.
    pDevice->pVerb = &verb;
    // Clearing the error first lets an empty error after a refusal mean "show the usage".
    pError->clear();
    if (verb.pfnParse(Args(words.begin() + 2, words.end()), pDevice, pError)) return true;
    if (pError->empty()) *pError = "usage: device NAME " + Usage(verb.strWord, verb.strArguments);
    return false;
  }
  *pError = "unknown device action " + Quote(words[1]);
  return false;
}

bool RunDeviceCommand(const DeviceCommand& command, std::vector<std::string>* pOutput,
                      std::string* pError) {
  // The name is resolved when the command runs, through the device map current at that time, and
  // the chip is made on first use.
  std::shared_ptr<CEmulatedChip> pChip = FindEmulatedChip(command.strName);
  if (!pChip) {
    *pError = "'" + command.strName + "' is not an emulated device";
    return false;
  }
  // A DeviceCommand not filled by ParseDeviceCommand has no verb to run.
  if (command.pVerb == nullptr) {
    *pError = "no device action";
    return false;
  }
  return command.pVerb->pfnRun(*pChip, command, pOutput, pError);
}

}  // namespace qb

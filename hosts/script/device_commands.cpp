#include "hosts/script/device_commands.h"

#include "emulator/emulated_chip.h"
#include "hosts/script/script_output.h"

namespace qb {

bool RunDeviceCommand(const DeviceCommand& command, std::vector<std::string>* pOutput,
                      std::string* pError) {
  std::shared_ptr<CEmulatedChip> pChip = FindEmulatedChip(command.strName);
  if (!pChip) {
    *pError = "'" + command.strName + "' is not an emulated device";
    return false;
  }
  switch (command.action) {
    case DeviceAction::kPlugLoopBack:
    case DeviceAction::kPlugNone:
      pChip->SetPlug(command.action == DeviceAction::kPlugLoopBack);
      break;
    case DeviceAction::kLines:
      pChip->SetInputLines(command.nCts, command.nDsr, command.nDcd, command.nRi);
      break;
    case DeviceAction::kBreak:
      pChip->SendBreak();
      break;
    case DeviceAction::kError:
      pChip->InjectError(command.error);
      break;
    case DeviceAction::kReceive:
      pChip->ReceiveFromFarEnd(command.bytes);
      break;
    case DeviceAction::kUnplug:
      pChip->Unplug();
      break;
    case DeviceAction::kReplug:
      pChip->Replug();
      break;
    case DeviceAction::kFail:
      pChip->FailNextRequests(command.nCode, command.nCount);
      break;
    case DeviceAction::kEeprom:
      if (!pChip->PreloadEeprom(command.nOffset, command.bytes)) {
        *pError = "EEPROM bytes beyond the end";
        return false;
      }
      break;
    case DeviceAction::kLayout:
      pChip->SetConfigLayout(command.layout);
      break;
    case DeviceAction::kDumpEeprom:
      for (std::string& strLine : FormatEepromDump(pChip->DumpEeprom())) {
        pOutput->push_back(std::move(strLine));
      }
      break;
  }
  return true;
}

}  // namespace qb

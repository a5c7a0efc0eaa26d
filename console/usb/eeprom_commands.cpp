// The "EEPROM" group: write one byte at an offset, read one byte back, read the status byte.
#include <cstdio>
#include <string>

#include "base/numbers.h"
#include "console/shell/console_dlg.h"
#include "console/shell/console_resource.h"
#include "driver/bridge_requests.h"

namespace qb {
namespace {

std::string ByteLine(const char* pszLabel, uint8_t nByte) {
  char line[32];
  std::snprintf(line, sizeof line, "%s: 0x%02X", pszLabel, static_cast<unsigned>(nByte));
  return line;
}

}  // namespace

void CConsoleDlg::OnEepromWrite() {
  const std::string strOffset = GetDlgItemText(IDC_EEPROM_OFFSET);
  if (strOffset.empty()) {
    AppendResponseLine("Please fill in offset value.");
    return;
  }
  const int32_t nOffset = ReadHex32(strOffset);
  const std::string strData = GetDlgItemText(IDC_EEPROM_DATA);
  if (strData.empty()) {
    AppendResponseLine("Please fill in data value.");
    return;
  }
  // The write request carries an 8-bit offset.
  const auto nByte = static_cast<uint8_t>(ReadHex32(strData) & 0xFF);
  const bool bOk = BridgeEepromWrite(m_hDriver, static_cast<uint8_t>(nOffset & 0xFF), &nByte, 1);
  AppendResponseLine(bOk ? "EEPROM Write Successfully!" : "EEPROM Write FAILED.");
}

void CConsoleDlg::OnEepromReadData() {
  const std::string strOffset = GetDlgItemText(IDC_EEPROM_OFFSET);
  if (strOffset.empty()) {
    AppendResponseLine("Please fill in OFFSET value");
    return;
  }
  // The read request carries a 16-bit offset.
  const auto nOffset = static_cast<uint16_t>(ReadHex32(strOffset) & 0xFFFF);
  uint8_t nByte = 0;
  uint32_t nReturned = 0;
  if (!BridgeEepromRead(m_hDriver, nOffset, &nByte, 1, &nReturned)) {
    AppendResponseLine("EEPROM ReadData FAILED.");
    return;
  }
  AppendResponseLine("EEPROM ReadData Successfully!");
  AppendResultLine(ByteLine("Data", nByte));
}

void CConsoleDlg::OnEepromReadStatus() {
  // The offset is not part of the request, yet an empty field still stops the command.
  if (GetDlgItemText(IDC_EEPROM_OFFSET).empty()) {
    AppendResponseLine("Please fill in OFFSET value");
    return;
  }
  uint8_t nStatus = 0;
  if (!BridgeEepromStatus(m_hDriver, &nStatus)) {
    AppendResponseLine("EEPROM ReadStatus FAILED.");
    return;
  }
  AppendResponseLine("EEPROM ReadStatus Successfully!");
  AppendResultLine(ByteLine("Status", nStatus));
}

}  // namespace qb

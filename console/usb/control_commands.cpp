// Single bridge requests: the vendor pair, the line control state and the feature value.
// Fields are read leniently as hexadecimal; a field is empty only when it holds no character.
#include <cstdio>
#include <string>

#include "base/numbers.h"
#include "console/shell/console_dlg.h"
#include "console/shell/console_resource.h"
#include "driver/bridge_requests.h"

namespace qb {

// The vendor pair and Set Line do not check the driver first: without one the request fails.
void CConsoleDlg::OnVendorSet() {
  const std::string strCommand = GetDlgItemText(IDC_COMMAND);
  if (strCommand.empty()) {
    AppendResponseLine("Please fill in command value.");
    return;
  }
  // ReadHex32 accepts forms such as "0x1A" and "-5". A negative command is below 0x80, so it still
  // needs a parameter.
  const int32_t nCommand = ReadHex32(strCommand);
  const std::string strParameter = GetDlgItemText(IDC_PARAMETERS);
  // Commands from 0x80 up may go without a parameter.
  if (strParameter.empty() && nCommand < 0x80) {
    AppendResponseLine("Please fill in parameters.");
    return;
  }
  // An empty parameter reads as 0, which is what a command of 0x80 or above sends when given
  // alone.
  const int32_t nParameter = ReadHex32(strParameter);
  // Both values are cut to their low 16 bits, so "1A2B3" sends command 0xA2B3.
  const bool bOk = BridgeVendorSet(m_hDriver, static_cast<uint16_t>(nCommand),
                                   static_cast<uint16_t>(nParameter));
  AppendResponseLine(bOk ? "Set command Successfully!" : "Set command FAILED.");
}

void CConsoleDlg::OnVendorGet() {
  const std::string strCommand = GetDlgItemText(IDC_COMMAND);
  if (strCommand.empty()) {
    AppendResponseLine("Please fill in command value.");
    return;
  }
  // Only byte 0 of the four-byte answer is shown, and the parameter field is not read.
  uint8_t buffer[4] = {};
  const bool bOk = BridgeVendorGet(m_hDriver, static_cast<uint16_t>(ReadHex32(strCommand)), buffer);
  AppendResponseLine(bOk ? "Get command Successfully!" : "Get command FAILED.");
  if (!bOk) return;
  char szLine[32];
  std::snprintf(szLine, sizeof szLine, "Response: 0x%02X", static_cast<unsigned>(buffer[0]));
  AppendResultLine(szLine);
}

void CConsoleDlg::OnSetLineState() {
  const std::string strState = GetDlgItemText(IDC_SET_LINE);
  if (strState.empty()) {
    AppendResponseLine("Please fill in state value.");
    return;
  }
  // All 32 bits go out, so "-1" sends 0xFFFFFFFF, while "FFFFFFFF" arrives clamped to 0x7FFFFFFF.
  const bool bOk = BridgeSetControlState(m_hDriver, static_cast<uint32_t>(ReadHex32(strState)));
  AppendResponseLine(bOk ? "SEND Ctrl State Successfully!" : "SEND Ctrl State FAILED.");
}

void CConsoleDlg::OnFeatureSet() {
  // The feature commands check the handle before reading the field, so with no driver even an
  // empty field gets the "not opened" line.
  if (m_hDriver == kInvalidHandle) {
    AppendResponseLine("USB port is not opened.");
    return;
  }
  const std::string strFeature = GetDlgItemText(IDC_FEATURE);
  if (strFeature.empty()) {
    AppendResponseLine("Please fill in feature value.");
    return;
  }
  // The value is cut to 16 bits, so "12345" sends 0x2345.
  const bool bOk = BridgeSetFeature(m_hDriver, static_cast<uint16_t>(ReadHex32(strFeature)));
  AppendResponseLine(bOk ? "SET feature Successfully!" : "SET feature FAILED.");
}

void CConsoleDlg::OnFeatureGet() {
  if (m_hDriver == kInvalidHandle) {
    AppendResponseLine("USB port is not opened.");
    return;
  }
  uint16_t nValue = 0;
  if (!BridgeGetFeature(m_hDriver, &nValue)) {
    AppendResponseLine("GET feature FAILED.");
    return;
  }
  char szLine[32];
  std::snprintf(szLine, sizeof szLine, "Get feature: 0x%04X", static_cast<unsigned>(nValue));
  // Unlike Get command, this writes the value to the Response pane, as four hex digits.
  AppendResponseLine(szLine);
}

void CConsoleDlg::OnFeatureClear() {
  if (m_hDriver == kInvalidHandle) {
    AppendResponseLine("USB port is not opened.");
    return;
  }
  // Clear takes no field, so only the handle is checked.
  AppendResponseLine(BridgeClearFeature(m_hDriver) ? "Clear feature successfully."
                                                   : "Clear feature FAILED.");
}

}  // namespace qb

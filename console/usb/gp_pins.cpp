// The "GP0" and "GP1" groups: switch a pin's output on or off, read the pin, and set it while
// its output is on. Both pins behave alike; only their controls, requests and member differ.
#include <string>

#include "base/numbers.h"
#include "console/shell/console_dlg.h"
#include "console/shell/console_resource.h"
#include "driver/bridge_requests.h"

namespace qb {
namespace {

struct GpPin {
  int nPin;
  int nEnableId;
  int nSetId;
  int nValueId;
  bool CConsoleDlg::*pOutputEnable;
};

constexpr GpPin kGp0 = {0, IDC_GP0_OUTPUT_ENABLE, IDC_GP0_SET, IDC_GP0_VALUE,
                        &CConsoleDlg::m_bGP0OutputEnable};
constexpr GpPin kGp1 = {1, IDC_GP1_OUTPUT_ENABLE, IDC_GP1_SET, IDC_GP1_VALUE,
                        &CConsoleDlg::m_bGP1OutputEnable};

// "GP0" or "GP1", as the pin's lines name it.
std::string PinName(const GpPin& pin) {
  return "GP" + std::to_string(pin.nPin);
}

void OutputEnable(CConsoleDlg& dlg, const GpPin& pin) {
  if (dlg.m_hDriver == kInvalidHandle) {
    dlg.AppendResponseLine("USB port is not opened.");
    return;
  }
  bool& bOn = dlg.*pin.pOutputEnable;
  bOn = !bOn;
  // The box is not automatic: its mark shows the state only once the state has changed.
  dlg.CheckDlgButton(pin.nEnableId, bOn ? 1 : 0);
  dlg.EnableDlgItem(pin.nSetId, bOn);
  dlg.EnableDlgItem(pin.nValueId, bOn);
  // A failed request keeps the new state: the person sees the failure and can press again.
  if (!BridgeGpOutputEnable(dlg.m_hDriver, pin.nPin, bOn ? 1 : 0)) {
    dlg.AppendResponseLine(PinName(pin) + " output enable FAILED.");
  }
}

void Get(CConsoleDlg& dlg, const GpPin& pin) {
  if (dlg.m_hDriver == kInvalidHandle) {
    dlg.AppendResponseLine("USB port is not opened.");
    return;
  }
  uint8_t nLevel = 0;
  if (BridgeGpGet(dlg.m_hDriver, pin.nPin, &nLevel)) {
    dlg.AppendResponseLine(PinName(pin) + " value: " + std::to_string(nLevel));
  } else {
    dlg.AppendResponseLine("GET " + PinName(pin) + " value FAILED.");
  }
}

void Set(CConsoleDlg& dlg, const GpPin& pin) {
  const std::string strValue = dlg.GetDlgItemText(pin.nValueId);
  if (strValue.empty()) {
    dlg.AppendResponseLine("Please fill in 1 or 0.");
    return;
  }
  const auto nLevel = static_cast<uint8_t>(ReadDec32(strValue) & 0xFF);
  const bool bOk = BridgeGpSet(dlg.m_hDriver, pin.nPin, nLevel);
  dlg.AppendResponseLine("SET " + PinName(pin) + (bOk ? " value Successfully!" : " value FAILED."));
}

}  // namespace

void CConsoleDlg::OnGp0OutputEnable() {
  OutputEnable(*this, kGp0);
}
void CConsoleDlg::OnGp0Get() {
  Get(*this, kGp0);
}
void CConsoleDlg::OnGp0Set() {
  Set(*this, kGp0);
}
void CConsoleDlg::OnGp1OutputEnable() {
  OutputEnable(*this, kGp1);
}
void CConsoleDlg::OnGp1Get() {
  Get(*this, kGp1);
}
void CConsoleDlg::OnGp1Set() {
  Set(*this, kGp1);
}

}  // namespace qb

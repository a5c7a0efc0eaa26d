#include "hosts/script/script_output.h"

#include <cstdio>

namespace qb {

std::string FormatBoxLine(const std::string& strTitle, MessageIcon icon,
                          const std::string& strText) {
  const char* pszIcon = icon == MessageIcon::kError         ? "error"
                        : icon == MessageIcon::kInformation ? "information"
                                                            : "warning";
  std::string strLine = "box| " + strTitle + "| " + pszIcon + "| ";
  for (size_t i = 0; i < strText.size(); ++i) {
    char c = strText[i];
    if (c == '\r' && i + 1 < strText.size() && strText[i + 1] == '\n') continue;
    if (c == '\r' || c == '\n') {
      strLine += "\\n";
    } else {
      strLine += c;
    }
  }
  return strLine;
}

std::string FormatShowLine(const CDialog& dlg, int nId) {
  std::string strText;
  for (char c : dlg.GetDlgItemText(nId)) {
    if (c == '"' || c == '\\') strText += '\\';
    strText += c;
  }
  const ControlState* pControl = dlg.Control(nId);
  ControlKind kind = pControl != nullptr ? pControl->pTemplate->kind : ControlKind::kLabel;
  bool bList = kind == ControlKind::kListBox || kind == ControlKind::kDropDownList ||
               kind == ControlKind::kDropDownCombo;
  return "show| " + std::to_string(nId) + " text=\"" + strText + "\"" +
         " sel=" + std::to_string(dlg.GetCurSel(nId)) +
         " check=" + std::to_string(dlg.IsDlgButtonChecked(nId)) +
         " enabled=" + (dlg.IsDlgItemEnabled(nId) ? "1" : "0") +
         " visible=" + (dlg.IsDlgItemVisible(nId) ? "1" : "0") +
         " lines=" + std::to_string(bList ? dlg.GetItemCount(nId) : 0);
}

std::vector<std::string> FormatEepromDump(std::span<const uint8_t> bytes) {
  std::vector<std::string> lines;
  for (size_t nRow = 0; nRow < bytes.size(); nRow += 16) {
    char szBuffer[16];
    std::snprintf(szBuffer, sizeof szBuffer, "%04X:", static_cast<unsigned>(nRow));
    std::string strLine = std::string("eeprom| ") + szBuffer;
    for (size_t i = nRow; i < bytes.size() && i < nRow + 16; ++i) {
      std::snprintf(szBuffer, sizeof szBuffer, " %02X", bytes[i]);
      strLine += szBuffer;
    }
    lines.push_back(std::move(strLine));
  }
  return lines;
}

}  // namespace qb

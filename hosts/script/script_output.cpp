/*
 * Builds three kinds of script output line: a control's show line and the status bar line from a
 * dialog's state, and an EEPROM hex dump from a byte span. Each function only reads its input and
 * returns strings, with no state shared between them.
 */
#include "hosts/script/script_output.h"

#include <cstdio>

#include "dialog/box_line.h"

namespace qb {

std::string FormatShowLine(const CDialog& dlg, int nId) {
  std::string strText;
  for (char c : dlg.GetDlgItemText(nId)) {
    // A quote or backslash gets a backslash before it so the text cannot close its own quotes; for
    // example, the text say "hi" is written as say \"hi\".
    if (c == '"' || c == '\\') strText += '\\';
    strText += c;
  }
  const ControlState* pControl = dlg.Control(nId);
  // An id with no control state is treated as a label, so its line ends with lines=0.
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

std::string FormatStatusLine(const CDialog& dlg) {
  std::string strLine = "status|";
  for (const std::string& strField : dlg.StatusFields())
    strLine += " " + TextOnOneLine(strField) + "|";
  // Drops the '|' after the last field; with no fields the line stays "status|".
  if (!dlg.StatusFields().empty()) strLine.pop_back();
  return strLine;
}

std::vector<std::string> FormatEepromDump(std::span<const uint8_t> bytes) {
  std::vector<std::string> lines;
  for (size_t nRow = 0; nRow < bytes.size(); nRow += 16) {
    char szBuffer[16];
    // The row's offset in hex; for example, the third row starts at 32 and prints as 0020:.
    std::snprintf(szBuffer, sizeof szBuffer, "%04X:", static_cast<unsigned>(nRow));
    std::string strLine = std::string("eeprom| ") + szBuffer;
    // The last row may be short: 20 bytes give one row of 16 and one of 4, and an empty span gives
    // no lines.
    for (size_t i = nRow; i < bytes.size() && i < nRow + 16; ++i) {
      std::snprintf(szBuffer, sizeof szBuffer, " %02X", bytes[i]);
      strLine += szBuffer;
    }
    lines.push_back(std::move(strLine));
  }
  return lines;
}

}  // namespace qb

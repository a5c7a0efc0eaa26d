// The text of the output lines whose format is more than a prefix and a value.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "dialog/dialog.h"

namespace qb {

// "show| ID text="…" sel=N check=N enabled=0|1 visible=0|1 lines=N".
std::string FormatShowLine(const CDialog& dlg, int nId);

// "status| FIELD| FIELD…": the status bar's fields, each line break written as \n.
std::string FormatStatusLine(const CDialog& dlg);

// "eeprom| 0000: 3C 0E …", 16 bytes a line.
std::vector<std::string> FormatEepromDump(std::span<const uint8_t> bytes);

}  // namespace qb

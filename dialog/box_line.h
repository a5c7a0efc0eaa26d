// A message box as one line of text, the form every headless host prints and records.
#pragma once

#include <string>

#include "dialog/dialog.h"

namespace qb {

// "box| TITLE| ICON| TEXT": ICON is error, warning or information; every line break of the
// title and the text ("\r\n", "\n" or a lone "\r") is written as the two characters \n, so
// one box is always one line.
// strText with every line break written as the two characters \n, as in a box line.
std::string TextOnOneLine(const std::string& strText);

std::string FormatBoxLine(const std::string& strTitle, MessageIcon icon,
                          const std::string& strText);

}  // namespace qb

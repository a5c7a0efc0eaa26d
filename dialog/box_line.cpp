/*
 * Writes a message box as one line, "box| title| icon| text". AppendOnOneLine replaces each line
 * break in the title and the text with a backslash followed by n.
 */
#include "dialog/box_line.h"

namespace qb {
namespace {

void AppendOnOneLine(std::string* pLine, const std::string& strText) {
  for (size_t i = 0; i < strText.size(); ++i) {
    const char c = strText[i];
    // "\r\n" counts as one break: the \r is skipped and the \n writes it, so "a\r\nb" gives one
    // escaped break, not two.
    if (c == '\r' && i + 1 < strText.size() && strText[i + 1] == '\n') continue;
    if (c == '\r' || c == '\n') {
      *pLine += "\\n";
    } else {
      *pLine += c;
    }
  }
}

// kWarning, and any value not listed, gives "warning".
const char* IconName(MessageIcon icon) {
  switch (icon) {
    case MessageIcon::kError:
      return "error";
    case MessageIcon::kInformation:
      return "information";
    case MessageIcon::kWarning:
      break;
  }
  return "warning";
}

}  // namespace

std::string TextOnOneLine(const std::string& strText) {
  std::string strLine;
  AppendOnOneLine(&strLine, strText);
  return strLine;
}

std::string FormatBoxLine(const std::string& strTitle, MessageIcon icon,
                          const std::string& strText) {
  std::string strLine = "box| ";
  AppendOnOneLine(&strLine, strTitle);
  strLine += "| ";
  strLine += IconName(icon);
  strLine += "| ";
  AppendOnOneLine(&strLine, strText);
  return strLine;
}

}  // namespace qb

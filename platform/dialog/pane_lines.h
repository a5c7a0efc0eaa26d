// A pane's lines as a person takes them out of the program: copied as text or saved to a file,
// in UTF-8 either way.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/dialog/pane_selection.h"

namespace qb {

// A line as UTF-8. The programs' lines are ASCII or UTF-8; a line that is neither is taken
// byte by byte as Latin-1, which is how the pane shows it.
std::string PaneLineAsUtf8(std::string_view strLine);

// The selected lines, or every line when none is selected, joined by "\n".
std::string PaneLinesText(const std::vector<std::string>& lines, const CPaneSelection& selection);

// Writes every line followed by "\n" to strPath, which is created or replaced. Only a regular
// file is written (a FIFO or a device chosen by mistake must not block the program). The lines
// go to a new file beside it that takes its place once complete, so a failed save leaves the
// old file whole and no partial one. False with a short reason, such as "Permission denied" or
// "No space left on device", when the lines could not all be written.
bool SavePaneLines(const std::vector<std::string>& lines, const std::string& strPath,
                   std::string* pReason);

}  // namespace qb

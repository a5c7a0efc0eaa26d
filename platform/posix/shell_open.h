// Hands a file to the desktop's opener (xdg-open), started without a shell; its result is
// not examined.
#pragma once

#include <string>

namespace qb {

// Returns whether the opener could be started.
bool ShellOpenFile(const std::string& strPath);

}  // namespace qb

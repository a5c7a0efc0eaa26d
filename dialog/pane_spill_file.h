// The file a pane's lines go to once the panes hold more than their memory budget. It lives in
// the state folder and has no name while it is in use, so it goes away with the process however
// the process ends. Where the file system cannot make a file without a name, it is made as
// "pane-lines.PID.XXXXXX.tmp" and unlinked at once; such a name of a process that no longer
// runs is what the clean-up removes, and nothing else.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

namespace qb {

// Opens a new, empty spill file in strDir (made when missing) for reading and writing. Returns
// the descriptor, or -1 with a reason such as "No space left on device".
int OpenPaneSpillFile(const std::string& strDir, std::string* pReason);

// True when strName is a name OpenPaneSpillFile makes; *pPid is the process that made it.
bool IsPaneSpillFileName(std::string_view strName, pid_t* pPid);

// Removes from strDir the spill files whose process no longer runs. Returns how many.
size_t RemoveStalePaneSpillFiles(const std::string& strDir);

}  // namespace qb

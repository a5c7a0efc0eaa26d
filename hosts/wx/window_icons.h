// A window maps with the program icon's sizes up to kMapIconSize, which its frame and the task
// bar show. The larger sizes cost decoding and a large property on the display, and only window
// switchers show them, which nobody opens within a frame of the window appearing: they are
// given to the window once it has painted.
#pragma once

#include "hosts/wx/program_icons.h"

namespace qb {

class CDialogWindow;
class CWxHost;

// The host's icons for a window that is about to map.
wxIconBundle MapIcons(ProgramIcon icon);
// Gives the host (for the windows that follow) and a window that has painted the icon at every
// size; the sizes are decoded once.
void CompleteWindowIcons(CWxHost& host, CDialogWindow& window, ProgramIcon icon);

}  // namespace qb

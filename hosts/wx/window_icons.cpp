/*
 * Gives windows small icons to map with and, once painted, every size.
 */
#include "hosts/wx/window_icons.h"

#include "hosts/wx/dialog_window.h"
#include "hosts/wx/wx_host.h"

namespace qb {

wxIconBundle MapIcons(ProgramIcon icon) {
  return ProgramIcons(icon, kMapIconSize);
}

void CompleteWindowIcons(CWxHost& host, CDialogWindow& window, ProgramIcon icon) {
  // Decodes the full set only while the host holds fewer sizes.
  if (host.Icons().GetIconCount() < kProgramIconSizeCount) host.SetIcons(ProgramIcons(icon));
  if (window.GetIcons().GetIconCount() != host.Icons().GetIconCount())
    window.SetIcons(host.Icons());
}

}  // namespace qb

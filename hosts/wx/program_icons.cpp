/*
 * Wraps each program's single XPM picture in an icon bundle of that one size.
 */
#include "hosts/wx/program_icons.h"

#include "hosts/wx/icons/console_icon.xpm"
#include "hosts/wx/icons/writer_icon.xpm"

namespace qb {

wxIconBundle ConsoleIcons() {
  return wxIconBundle(wxIcon(console_icon_xpm));
}

wxIconBundle WriterIcons() {
  return wxIconBundle(wxIcon(writer_icon_xpm));
}

}  // namespace qb

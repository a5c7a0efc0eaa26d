// The program icons: 32 x 32 pictures in 16 colours, drawn for this project.
#pragma once

#include <wx/iconbndl.h>

namespace qb {

wxIconBundle ConsoleIcons();
wxIconBundle WriterIcons();

}  // namespace qb

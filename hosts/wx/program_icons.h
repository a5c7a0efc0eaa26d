// The program icons, drawn as SVG in hosts/wx/icons/ (simplified pictures of their own for
// 16 and 24 px) and rendered to PNG at every size a desktop asks for.
#pragma once

#include <wx/iconbndl.h>

#include <cstddef>
#include <iterator>

namespace qb {

// The sizes each icon is rendered at, in pixels (square).
inline constexpr int kProgramIconSizes[] = {16, 24, 32, 48, 64, 128, 256};
inline constexpr size_t kProgramIconSizeCount = std::size(kProgramIconSizes);
inline constexpr int kLargestProgramIconSize = kProgramIconSizes[kProgramIconSizeCount - 1];
// The largest size a window needs as it maps: the window's frame and the task bar show the
// sizes up to this one. Larger ones serve window switchers and can follow the first paint.
inline constexpr int kMapIconSize = 64;

// One rendered size of an icon; a table of them ends with nSize 0.
struct EmbeddedPng {
  int nSize;
  const unsigned char* pData;
  size_t nBytes;
};

enum class ProgramIcon { kConsole, kWriter };

// The icon at every size up to nMaxSize: the windows use the one the desktop asks for.
wxIconBundle ProgramIcons(ProgramIcon icon, int nMaxSize = kLargestProgramIconSize);
// Every size.
wxIconBundle ConsoleIcons();
wxIconBundle WriterIcons();

}  // namespace qb

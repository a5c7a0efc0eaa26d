/*
 * Copies a screen rectangle into an image through a memory DC, then measures it against its most
 * common colour, taken as the background: the rows holding ink and the strongest contrast of any
 * pixel.
 */
#include "hosts/wx/screen_pixels.h"

#include <wx/dcmemory.h>
#include <wx/dcscreen.h>

#include <algorithm>
#include <map>

#include "hosts/wx/readable_colour.h"

namespace qb::gui_test {

wxImage Screenshot(const wxRect& rect) {
  wxBitmap bitmap(rect.width, rect.height);
  wxMemoryDC memory(bitmap);
  wxScreenDC screen;
  memory.Blit(0, 0, rect.width, rect.height, &screen, rect.x, rect.y);
  // The bitmap must be deselected from the DC before it is converted, so that the drawing is in
  // it.
  memory.SelectObject(wxNullBitmap);
  return bitmap.ConvertToImage();
}

uint32_t PixelAt(const wxImage& image, int x, int y) {
  return (static_cast<uint32_t>(image.GetRed(x, y)) << 16) |
         (static_cast<uint32_t>(image.GetGreen(x, y)) << 8) | image.GetBlue(x, y);
}

uint32_t MostCommonColour(const wxImage& image) {
  std::map<uint32_t, int> counts;
  for (int y = 0; y < image.GetHeight(); ++y) {
    for (int x = 0; x < image.GetWidth(); ++x) ++counts[PixelAt(image, x, y)];
  }
  if (counts.empty()) return 0;
  // On a tie the lowest 0xRRGGBB value wins, because the map is ordered by colour and max_element
  // keeps the first largest.
  return std::max_element(counts.begin(), counts.end(),
                          [](const auto& a, const auto& b) { return a.second < b.second; })
      ->first;
}

wxRect Inside(const wxWindow& widget, int nInset) {
  wxRect rect(widget.GetScreenPosition(), widget.GetSize());
  rect.Deflate(nInset);
  return rect;
}

int InkHeight(const wxImage& image) {
  const uint32_t nBackground = MostCommonColour(image);
  int nFirst = -1;
  int nLast = -1;
  for (int y = 0; y < image.GetHeight(); ++y) {
    int nInk = 0;
    for (int x = 0; x < image.GetWidth(); ++x) {
      if (ContrastRatio(PixelAt(image, x, y), nBackground) > 2.0) ++nInk;
    }
    // In a 100-pixel-wide image, a row with 81 ink pixels gives 810 > 800 and is skipped as an
    // edge.
    if (nInk == 0 || nInk * 10 > image.GetWidth() * 8) continue;
    if (nFirst < 0) nFirst = y;
    nLast = y;
  }
  return nFirst < 0 ? 0 : nLast - nFirst + 1;
}

double HighestContrast(const wxImage& image) {
  const uint32_t nBackground = MostCommonColour(image);
  // Starting at 1, a colour's ratio with itself, an empty image gives 1.
  double dBest = 1.0;
  for (int y = 0; y < image.GetHeight(); ++y) {
    for (int x = 0; x < image.GetWidth(); ++x) {
      dBest = std::max(dBest, ContrastRatio(PixelAt(image, x, y), nBackground));
    }
  }
  return dBest;
}

}  // namespace qb::gui_test

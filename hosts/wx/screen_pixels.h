// Reading what the screen shows in GUI tests: a screenshot of a rectangle and the measures
// the tests take from it.
#pragma once

#include <wx/image.h>
#include <wx/window.h>

#include <cstdint>

namespace qb::gui_test {

// What the screen shows in rect (screen coordinates).
wxImage Screenshot(const wxRect& rect);
// The pixel at (x, y) written 0xRRGGBB.
uint32_t PixelAt(const wxImage& image, int x, int y);
uint32_t MostCommonColour(const wxImage& image);
// The inside of a widget, nInset pixels off its frame, in screen coordinates.
wxRect Inside(const wxWindow& widget, int nInset);
// How many rows hold text in image, from the first to the last: rows with a pixel that stands
// out from the background, apart from rows that stand out almost all across (a frame's edge).
int InkHeight(const wxImage& image);
// The highest contrast a pixel of image has against its most common colour: where text is,
// that of the text colour itself (a glyph's core), its edges being blended.
double HighestContrast(const wxImage& image);

}  // namespace qb::gui_test

// Dialog units to pixels. A horizontal dialog unit is a quarter of the template font's average
// character width and a vertical one an eighth of its character height, so a template keeps
// its proportions whatever font and resolution stand behind it.
#pragma once

#include <string>

namespace qb {

struct BaseUnits {
  int nX = 0;  // average character width in pixels
  int nY = 0;  // character height in pixels
};

struct PixelRect {
  int x = 0, y = 0, cx = 0, cy = 0;
};

// The installed face that stands in for a template's font face (metric-compatible where one
// exists); other faces are returned unchanged.
std::string InstalledFontFace(const std::string& strTemplateFace);

// Base units from the width of the 52 letters "A".."Z", "a".."z" and the character height.
BaseUnits BaseUnitsFromFont(int nAlphabetWidth, int nCharHeight);

int DialogXToPixels(const BaseUnits& units, int nDialogX);
int DialogYToPixels(const BaseUnits& units, int nDialogY);
PixelRect DialogRectToPixels(const BaseUnits& units, int x, int y, int cx, int cy);

}  // namespace qb

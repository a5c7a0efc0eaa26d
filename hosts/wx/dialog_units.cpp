/*
 * Converts dialog-template coordinates to pixels and maps template font faces to installed ones.
 * BaseUnitsFromFont turns measured font metrics into base units, which the X and Y converters
 * scale by with rounding to the nearest pixel. DialogRectToPixels applies those converters to a
 * whole rectangle. InstalledFontFace is a separate table lookup.
 */
#include "hosts/wx/dialog_units.h"

#include <array>
#include <cstdint>
#include <utility>

namespace qb {
namespace {

// n * numerator / denominator, rounded to the nearest integer.
int ScaleRounded(int n, int nNumerator, int nDenominator) {
  // Widened to 64 bits so the product cannot overflow int before the division.
  int64_t product = static_cast<int64_t>(n) * nNumerator;
  int64_t half = nDenominator / 2;
  // Adding or subtracting half the divisor before truncating rounds halves away from zero: 6/4
  // gives 2 and -6/4 gives -2.
  return static_cast<int>(product >= 0 ? (product + half) / nDenominator
                                       : (product - half) / nDenominator);
}

}  // namespace

std::string InstalledFontFace(const std::string& strTemplateFace) {
  static const std::array<std::pair<const char*, const char*>, 5> kFaces = {{
      {"Times New Roman", "Liberation Serif"},
      {"Arial", "Liberation Sans"},
      {"MS Shell Dlg", "Liberation Sans"},
      // 新細明體: its Latin letters are proportional like Times, its Han characters Ming.
      {"\xE6\x96\xB0\xE7\xB4\xB0\xE6\x98\x8E\xE9\xAB\x94", "Liberation Serif,AR PL UMing TW"},
      {"PMingLiU", "Liberation Serif,AR PL UMing TW"},
  }};
  for (const auto& [from, to] : kFaces) {
    // The match is exact and case-sensitive.
    if (strTemplateFace == from) return to;
  }
  return strTemplateFace;
}

BaseUnits BaseUnitsFromFont(int nAlphabetWidth, int nCharHeight) {
  // A 364-pixel alphabet gives 364/26 = 14, twice the 7-pixel average, and (14+1)/2 = 7 rounds
  // that average to the nearest pixel.
  return BaseUnits{(nAlphabetWidth / 26 + 1) / 2, nCharHeight};
}

int DialogXToPixels(const BaseUnits& units, int nDialogX) {
  // With nX = 7, 10 dialog units give 70/4 = 17.5, rounded to 18 pixels.
  return ScaleRounded(nDialogX, units.nX, 4);
}

int DialogYToPixels(const BaseUnits& units, int nDialogY) {
  return ScaleRounded(nDialogY, units.nY, 8);
}

PixelRect DialogRectToPixels(const BaseUnits& units, int x, int y, int cx, int cy) {
  return PixelRect{DialogXToPixels(units, x), DialogYToPixels(units, y), DialogXToPixels(units, cx),
                   DialogYToPixels(units, cy)};
}

}  // namespace qb

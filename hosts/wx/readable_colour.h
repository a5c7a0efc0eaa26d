// Text colours that stay readable on whatever background the desktop's theme gives a field.
#pragma once

#include <cstdint>

namespace qb {

// The contrast text needs against its background to read well.
constexpr double kMinTextContrast = 4.5;

// The contrast ratio of two colours written 0xRRGGBB: 1 for equal lightness, 21 for black on
// white, from their relative luminances.
double ContrastRatio(uint32_t nFirst, uint32_t nSecond);

// nColour itself when it reaches kMinTextContrast against nBackground, or when no lighter
// shade of it would (a light background); otherwise the least lightened shade of the same hue,
// mixed towards white, that reaches it.
uint32_t ReadableTextColour(uint32_t nColour, uint32_t nBackground);

}  // namespace qb

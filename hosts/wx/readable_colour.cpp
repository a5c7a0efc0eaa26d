#include "hosts/wx/readable_colour.h"

#include <algorithm>
#include <cmath>

namespace qb {
namespace {

constexpr uint32_t kWhite = 0xFFFFFF;

double LinearChannel(uint32_t nChannel) {
  const double d = static_cast<double>(nChannel) / 255.0;
  return d <= 0.04045 ? d / 12.92 : std::pow((d + 0.055) / 1.055, 2.4);
}

double Luminance(uint32_t nColour) {
  return 0.2126 * LinearChannel((nColour >> 16) & 0xFF) +
         0.7152 * LinearChannel((nColour >> 8) & 0xFF) + 0.0722 * LinearChannel(nColour & 0xFF);
}

// nColour mixed towards white by nSteps of 255: 0 is the colour, 255 white.
uint32_t Lightened(uint32_t nColour, uint32_t nSteps) {
  uint32_t nResult = 0;
  for (int nShift : {16, 8, 0}) {
    const uint32_t n = (nColour >> nShift) & 0xFF;
    nResult |= (n + ((255 - n) * nSteps + 254) / 255) << nShift;
  }
  return nResult;
}

}  // namespace

double ContrastRatio(uint32_t nFirst, uint32_t nSecond) {
  const double dA = Luminance(nFirst);
  const double dB = Luminance(nSecond);
  return (std::max(dA, dB) + 0.05) / (std::min(dA, dB) + 0.05);
}

uint32_t ReadableTextColour(uint32_t nColour, uint32_t nBackground) {
  if (ContrastRatio(nColour, nBackground) >= kMinTextContrast) return nColour;
  // Lightening helps only text on a darker background, and only when white would be enough.
  if (Luminance(nBackground) >= Luminance(nColour) ||
      ContrastRatio(kWhite, nBackground) < kMinTextContrast) {
    return nColour;
  }
  // The contrast grows with every step towards white: the first step that reaches it.
  uint32_t nLow = 0;
  uint32_t nHigh = 255;
  while (nLow < nHigh) {
    const uint32_t nMid = (nLow + nHigh) / 2;
    if (ContrastRatio(Lightened(nColour, nMid), nBackground) >= kMinTextContrast) {
      nHigh = nMid;
    } else {
      nLow = nMid + 1;
    }
  }
  return Lightened(nColour, nLow);
}

}  // namespace qb

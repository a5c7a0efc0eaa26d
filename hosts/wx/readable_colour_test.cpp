/*
 * Checks contrast ratios of known pairs, then case by case that ReadableTextColour either keeps
 * the colour or returns the least lightened shade of its hue that reaches kMinTextContrast.
 */
#include "hosts/wx/readable_colour.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace qb {
namespace {

std::string Hex(uint32_t n) {
  // Six hex digits and the terminator, so a failed EXPECT_EQ shows colours rather than decimals.
  char sz[8];
  std::snprintf(sz, sizeof sz, "%06X", n);
  return sz;
}

TEST(ReadableColourTest, ContrastRatioOfKnownPairs) {
  EXPECT_NEAR(ContrastRatio(0x000000, 0xFFFFFF), 21.0, 1e-9);
  EXPECT_NEAR(ContrastRatio(0xFFFFFF, 0x000000), 21.0, 1e-9);
  EXPECT_NEAR(ContrastRatio(0x777777, 0x777777), 1.0, 1e-9);
  EXPECT_NEAR(ContrastRatio(0x0000FF, 0xFFFFFF), 8.59, 0.01);
  EXPECT_NEAR(ContrastRatio(0xFF0000, 0xFFFFFF), 4.00, 0.01);
}

TEST(ReadableColourTest, KeepsReadableColoursAndLightensOnlyWhereThatHelps) {
  const struct {
    const char* pszName;
    uint32_t nColour;
    uint32_t nBackground;
    bool bKept;
  } kCases[] = {
      {"blue on white", 0x0000FF, 0xFFFFFF, true},
      {"red on white stays: lightening cannot help", 0xFF0000, 0xFFFFFF, true},
      {"red on a light grey field", 0xFF0000, 0xF0F0F0, true},
      {"blue on a dark field", 0x0000FF, 0x2D2D2D, false},
      {"red on a dark field", 0xFF0000, 0x2D2D2D, false},
      {"blue on black", 0x0000FF, 0x000000, false},
      {"red on black reads already", 0xFF0000, 0x000000, true},
      {"a mid grey field that not even white reaches", 0x0000FF, 0x8A8A8A, true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.pszName);
    const uint32_t nShown = ReadableTextColour(c.nColour, c.nBackground);
    if (c.bKept) {
      EXPECT_EQ(Hex(nShown), Hex(c.nColour));
      continue;
    }
    EXPECT_GE(ContrastRatio(nShown, c.nBackground), kMinTextContrast) << Hex(nShown);
    // The same hue, mixed towards white: the colour's strongest channel stays full and the
    // others are raised together.
    const uint32_t nOthers[2] = {c.nColour == 0x0000FF ? (nShown >> 16) & 0xFF : nShown & 0xFF,
                                 (nShown >> 8) & 0xFF};
    EXPECT_EQ(nOthers[0], nOthers[1]) << Hex(nShown);
    EXPECT_EQ(c.nColour == 0x0000FF ? nShown & 0xFF : (nShown >> 16) & 0xFF, 0xFFu);
    // The least lightening that reaches the contrast: one step less does not.
    const uint32_t nLess = nOthers[0] == 0
                               ? c.nColour
                               : (c.nColour == 0x0000FF ? ((nOthers[0] - 1) * 0x010100) | 0xFF
                                                        : 0xFF0000 | ((nOthers[0] - 1) * 0x000101));
    EXPECT_LT(ContrastRatio(nLess, c.nBackground), kMinTextContrast) << Hex(nLess);
  }
}

}  // namespace
}  // namespace qb

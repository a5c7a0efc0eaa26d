// The host's text and measure rules that need no display: mnemonic letters of captions and
// dialog units to pixels.
#include <gtest/gtest.h>

#include "hosts/wx/control_factory.h"
#include "hosts/wx/dialog_units.h"

namespace qb {
namespace {

TEST(WxHostRules, MnemonicLetterOfACaption) {
  struct Case {
    const char* pszCaption;
    char chExpected;
  };
  const Case kCases[] = {
      {"&Open", 'O'},
      {"Re&set EEPROM", 'S'},
      {"Writer &Default ", 'D'},
      {"\xE9\x97\x9C\xE6\x96\xBC Kilnmark(&A)...", 'A'},  // after CJK text
      {"Fix  0x", 0},
      {"A && B", 0},  // a literal ampersand
      {"&&Tom && &Jerry", 'J'},
      {"Trailing &", 0},
  };
  for (const Case& c : kCases) EXPECT_EQ(MnemonicOf(c.pszCaption), c.chExpected) << c.pszCaption;
}

TEST(WxHostRules, DialogUnitsRoundToTheNearestPixel) {
  // 52 letters 338 pixels wide: 13 per pair of letters, so 7 pixels across 4 units.
  const BaseUnits units = BaseUnitsFromFont(338, 14);
  EXPECT_EQ(units.nX, 7);
  EXPECT_EQ(units.nY, 14);
  struct Case {
    int x, y, cx, cy;
    PixelRect expected;
  };
  const Case kCases[] = {
      {0, 0, 383, 274, {0, 0, 670, 480}},  // 670.25 and 479.5
      {55, 15, 25, 13, {96, 26, 44, 23}},  // 96.25, 26.25, 43.75, 22.75
      {1, 1, 2, 4, {2, 2, 4, 7}},          // 1.75, 1.75, 3.5, 7
  };
  for (const Case& c : kCases) {
    PixelRect r = DialogRectToPixels(units, c.x, c.y, c.cx, c.cy);
    EXPECT_EQ(r.x, c.expected.x);
    EXPECT_EQ(r.y, c.expected.y);
    EXPECT_EQ(r.cx, c.expected.cx);
    EXPECT_EQ(r.cy, c.expected.cy);
  }
}

}  // namespace
}  // namespace qb

#include "hosts/wx/pane_text_painter.h"

#include <gtest/gtest.h>
#include <pango/pangocairo.h>

#include <memory>
#include <string>
#include <vector>

namespace qb {
namespace {

constexpr int kWidth = 900;
constexpr int kHeight = 40;

using Surface = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;
using Cairo = std::unique_ptr<cairo_t, decltype(&cairo_destroy)>;
using FontDesc = std::unique_ptr<PangoFontDescription, decltype(&pango_font_description_free)>;

Surface NewSurface() {
  return Surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, kWidth, kHeight),
                 &cairo_surface_destroy);
}

Cairo NewCairo(cairo_surface_t* pSurface) {
  Cairo cr(cairo_create(pSurface), &cairo_destroy);
  cairo_set_source_rgb(cr.get(), 1, 1, 1);
  cairo_paint(cr.get());
  cairo_set_source_rgb(cr.get(), 0, 0, 0);
  return cr;
}

// What the toolkit's own text drawing does: a fresh layout for the line, shown at (x, y).
void DrawWithPango(cairo_t* cr, const PangoFontDescription* pFont, const std::string& line,
                   double x, double y) {
  PangoLayout* pLayout = pango_cairo_create_layout(cr);
  pango_layout_set_font_description(pLayout, pFont);
  pango_layout_set_text(pLayout, line.data(), static_cast<int>(line.size()));
  cairo_move_to(cr, x, y);
  pango_cairo_show_layout(cr, pLayout);
  g_object_unref(pLayout);
}

bool SamePixels(cairo_surface_t* pA, cairo_surface_t* pB) {
  cairo_surface_flush(pA);
  cairo_surface_flush(pB);
  const int nStride = cairo_image_surface_get_stride(pA);
  const unsigned char* a = cairo_image_surface_get_data(pA);
  const unsigned char* b = cairo_image_surface_get_data(pB);
  for (int nRow = 0; nRow < kHeight; ++nRow) {
    for (int nByte = 0; nByte < kWidth * 4; ++nByte) {
      if ((nByte % 4) == 3) continue;  // the unused byte of RGB24
      if (a[nRow * nStride + nByte] != b[nRow * nStride + nByte]) return false;
    }
  }
  return true;
}

std::string AllPrintable() {
  std::string text;
  for (char c = ' '; c <= '~'; ++c) text += c;
  return text;
}

// Far wider than the surface: only its start is in view, or a stretch of its middle.
std::string LongLine() {
  std::string text;
  while (text.size() < 20000) text += "0x1F AV To 7E Wa; ";
  return text;
}

struct LineCase {
  std::string line;
  bool bPlainAscii;  // the painter's own path may take it (unless the font joins a pair)
};

const std::vector<LineCase>& Lines() {
  static const std::vector<LineCase> lines = {
      {"Read 16 bytes: 00 01 02 03 0A 0B 0C FF", true},
      {"AVATAR Tower, WAVE. Yo! Ta: LT-AV 'quoted' \"too\" (x){y}[z]", true},
      {"office fluff affine: ligatures where the font has them", true},
      {"   spaced    out   ", true},
      {AllPrintable(), true},
      {"Grüße: 25 µs \u2192 COM4", false},
      {"tab\there", false},
      {LongLine(), true},
  };
  return lines;
}

class PaneTextPainterTest : public ::testing::TestWithParam<const char*> {};

// Every line, drawn by the painter, gives the very pixels Pango's own layout gives, at a
// whole and at a fractional position; learning from one line does not spoil the next.
TEST_P(PaneTextPainterTest, DrawsWhatPangoDraws) {
  FontDesc font(pango_font_description_from_string(GetParam()), &pango_font_description_free);
  CPaneTextPainter painter;
  size_t nPlainLines = 0;
  for (const LineCase& c : Lines()) {
    for (double x : {2.0, 7.5, -40000.25}) {
      SCOPED_TRACE(c.line + " at x=" + std::to_string(x));
      Surface expected = NewSurface();
      Surface got = NewSurface();
      {
        Cairo cr = NewCairo(expected.get());
        DrawWithPango(cr.get(), font.get(), c.line, x, 3);
      }
      const size_t nFullBefore = painter.GetFullLayoutCount();
      {
        Cairo cr = NewCairo(got.get());
        painter.Begin(cr.get(), font.get());
        painter.DrawLine(c.line, x, 3);
      }
      EXPECT_TRUE(SamePixels(expected.get(), got.get()));
      const bool bFull = painter.GetFullLayoutCount() != nFullBefore;
      if (!c.bPlainAscii) {
        EXPECT_TRUE(bFull);
      }
      if (c.bPlainAscii && !bFull) ++nPlainLines;
    }
  }
  // The plain lines without joined pairs must have taken the painter's own path.
  EXPECT_GE(nPlainLines, 4u);
}

INSTANTIATE_TEST_SUITE_P(Fonts, PaneTextPainterTest,
                         ::testing::Values("Sans 9", "Liberation Sans 11", "Monospace 10",
                                           "Serif Italic 14"));

// A new font or a new scale is learned anew: glyphs learned for one are never drawn for
// another, while a new origin alone keeps what was learned.
TEST(PaneTextPainterFontTest, ANewFontOrScaleIsLearnedAnew) {
  FontDesc small(pango_font_description_from_string("Sans 8"), &pango_font_description_free);
  FontDesc large(pango_font_description_from_string("Sans 16"), &pango_font_description_free);
  struct Case {
    const PangoFontDescription* pFont;
    double dScale;
    double dOrigin;
  };
  const Case cases[] = {{small.get(), 1, 0},   {large.get(), 1, 0}, {small.get(), 1, 0},
                        {small.get(), 1.5, 0}, {small.get(), 1, 9}, {large.get(), 1, 3}};
  CPaneTextPainter painter;
  const std::string line = "Loop Check PASSED: AVA To";
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(pango_font_description_to_string(c.pFont)) + " scaled " +
                 std::to_string(c.dScale) + " from " + std::to_string(c.dOrigin));
    Surface expected = NewSurface();
    Surface got = NewSurface();
    {
      Cairo cr = NewCairo(expected.get());
      cairo_translate(cr.get(), c.dOrigin, 0);
      cairo_scale(cr.get(), c.dScale, c.dScale);
      DrawWithPango(cr.get(), c.pFont, line, 2, 2);
    }
    {
      Cairo cr = NewCairo(got.get());
      cairo_translate(cr.get(), c.dOrigin, 0);
      cairo_scale(cr.get(), c.dScale, c.dScale);
      painter.Begin(cr.get(), c.pFont);
      painter.DrawLine(line, 2, 2);
    }
    EXPECT_TRUE(SamePixels(expected.get(), got.get()));
  }
  EXPECT_EQ(painter.GetFullLayoutCount(), 0u);
}

}  // namespace
}  // namespace qb

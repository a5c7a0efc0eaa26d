// Draws a pane's lines exactly as Pango lays them out, at a fraction of its cost for plain
// ASCII lines: each printable character and each pair of them is shaped once per font, and a
// line is then drawn from those glyphs and advances with one cairo call. A line with anything
// else (other characters, a font fallback, a ligature or a pair that shapes differently from
// its two characters) is laid out by Pango in full.
#pragma once

#include <cairo.h>
#include <pango/pango.h>

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace qb {

class CPaneTextPainter {
 public:
  CPaneTextPainter() = default;
  ~CPaneTextPainter();
  CPaneTextPainter(const CPaneTextPainter&) = delete;
  CPaneTextPainter& operator=(const CPaneTextPainter&) = delete;

  // Starts drawing on cr in the font pFont; shaping learned earlier is kept while the font and
  // cr's font settings stay the same. dResolution is the dots per inch a point is taken at (the
  // desktop's text scale); zero or less keeps Pango's default.
  void Begin(cairo_t* cr, const PangoFontDescription* pFont, double dResolution = 0);
  // Draws strUtf8 with its layout's top left corner at (x, y) in the colour set on cr.
  void DrawLine(std::string_view strUtf8, double x, double y);
  // How many lines took the full Pango layout, for tests.
  size_t GetFullLayoutCount() const { return m_nFullLayouts; }

 private:
  static constexpr int kFirst = 0x20;
  static constexpr int kCount = 0x7F - kFirst;  // printable ASCII
  enum class Known : uint8_t { kNotYet, kSimple, kComplex };
  struct CharGlyph {
    Known known = Known::kNotYet;
    PangoGlyph glyph = 0;
    int nWidth = 0;
    int nXOffset = 0;
    int nYOffset = 0;
  };
  struct PairAdjust {
    Known known = Known::kNotYet;
    int nAdjust = 0;  // added to the first character's advance
  };

  void Forget();
  // The first run of a one-line layout of text, or null when it is not a single run.
  PangoGlyphItem* ShapeAlone(std::string_view text);
  const CharGlyph& LearnChar(int nChar);
  const PairAdjust& LearnPair(int nFirst, int nSecond);
  bool DrawSimple(std::string_view strUtf8, double x, double y);
  void DrawFull(std::string_view strUtf8, double x, double y);

  cairo_t* m_pCairo = nullptr;
  PangoContext* m_pContext = nullptr;
  PangoLayout* m_pLayout = nullptr;
  PangoFontDescription* m_pFontDesc = nullptr;
  PangoFont* m_pLoadedFont = nullptr;  // what the font description loaded as at the last paint
  PangoFont* m_pFont = nullptr;        // the font every simple character is drawn in
  cairo_scaled_font_t* m_pScaled = nullptr;
  guint m_nSerial = 0;
  int m_nBaseline = -1;    // in Pango units below the layout's top
  double m_dClipLeft = 0;  // the paint's clip, in user space
  double m_dClipRight = 0;
  std::array<CharGlyph, kCount> m_chars{};
  std::vector<PairAdjust> m_pairs = std::vector<PairAdjust>(kCount * kCount);
  std::vector<cairo_glyph_t> m_glyphs;
  size_t m_nFullLayouts = 0;
};

}  // namespace qb

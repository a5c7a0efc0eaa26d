/*
 * Implements the painter's two drawing paths. Begin refreshes the shared Pango context and layout
 * for each paint, and drops learned shaping when the loaded font changes. DrawLine first tries
 * DrawSimple, which builds one cairo glyph array from cached per-character glyphs and per-pair
 * advance adjustments. When any character or pair is not simple, it falls back to DrawFull, a
 * whole Pango layout. LearnChar and LearnPair fill the caches lazily through ShapeAlone, which
 * reuses the same m_pLayout as DrawFull, so either one overwrites the layout's text. Begin must
 * run on each paint before DrawLine, since it sets m_pCairo and the clip bounds.
 */
#include "hosts/wx/pane_text_painter.h"

#include <pango/pangocairo.h>

#include <algorithm>

namespace qb {

// Forget runs first because it releases m_pFont, the extra reference taken in ShapeAlone; the
// other objects are owned outright and freed after it.
CPaneTextPainter::~CPaneTextPainter() {
  Forget();
  if (m_pLoadedFont != nullptr) g_object_unref(m_pLoadedFont);
  if (m_pLayout != nullptr) g_object_unref(m_pLayout);
  if (m_pContext != nullptr) g_object_unref(m_pContext);
  if (m_pFontDesc != nullptr) pango_font_description_free(m_pFontDesc);
}

// Resets every cache entry to kNotYet so the next LearnChar or LearnPair shapes again; a baseline
// of -1 tells ShapeAlone to take the next layout's baseline as the reference.
void CPaneTextPainter::Forget() {
  m_chars = {};
  std::fill(m_pairs.begin(), m_pairs.end(), PairAdjust{});
  m_nBaseline = -1;
  if (m_pFont != nullptr) g_object_unref(m_pFont);
  m_pFont = nullptr;
  m_pScaled = nullptr;  // owned by m_pFont
}

void CPaneTextPainter::Begin(cairo_t* cr, const PangoFontDescription* pFont, double dResolution) {
  m_pCairo = cr;
  double dTop = 0;
  double dBottom = 0;
  // Only the horizontal clip bounds are kept; DrawSimple uses them to skip glyphs outside the
  // repainted strip.
  cairo_clip_extents(cr, &m_dClipLeft, &dTop, &m_dClipRight, &dBottom);
  // The layout is made once with the context and reused across paints; later paints only point the
  // context at the new cr.
  if (m_pContext == nullptr) {
    m_pContext = pango_cairo_create_context(cr);
    m_pLayout = pango_layout_new(m_pContext);
  } else {
    pango_cairo_update_context(cr, m_pContext);
  }
  if (dResolution > 0 && pango_cairo_context_get_resolution(m_pContext) != dResolution) {
    pango_cairo_context_set_resolution(m_pContext, dResolution);
  }
  // The context changes with every paint's drawing origin; the layout must hear of it.
  if (pango_context_get_serial(m_pContext) != m_nSerial) {
    m_nSerial = pango_context_get_serial(m_pContext);
    pango_layout_context_changed(m_pLayout);
  }
  bool bForget = false;
  // Keeping a private copy lets later paints compare against it whatever the caller does with its
  // own description.
  if (m_pFontDesc == nullptr || !pango_font_description_equal(m_pFontDesc, pFont)) {
    if (m_pFontDesc != nullptr) pango_font_description_free(m_pFontDesc);
    m_pFontDesc = pango_font_description_copy(pFont);
    pango_layout_set_font_description(m_pLayout, m_pFontDesc);
    bForget = true;
  }
  // What was learned holds for as long as the same font is loaded: the font map gives a new
  // one when the scale, rotation or font options change, not for a new origin.
  PangoFont* pLoaded = pango_context_load_font(m_pContext, m_pFontDesc);
  // The comparison is made before the old reference is released, so an unchanged font (the same
  // object back from the font map) keeps every cache.
  if (pLoaded != m_pLoadedFont) bForget = true;
  if (m_pLoadedFont != nullptr) g_object_unref(m_pLoadedFont);
  m_pLoadedFont = pLoaded;
  if (bForget) Forget();
}

PangoGlyphItem* CPaneTextPainter::ShapeAlone(std::string_view text) {
  pango_layout_set_text(m_pLayout, text.data(), static_cast<int>(text.size()));
  // More than one line means the text broke, so no single run can describe it.
  if (pango_layout_get_line_count(m_pLayout) != 1) return nullptr;
  PangoLayoutLine* pLine = pango_layout_get_line_readonly(m_pLayout, 0);
  if (pLine == nullptr || pLine->runs == nullptr || pLine->runs->next != nullptr) return nullptr;
  auto* pRun = static_cast<PangoGlyphItem*>(pLine->runs->data);
  if (pRun->item->analysis.font == nullptr) return nullptr;
  const int nBaseline = pango_layout_get_baseline(m_pLayout);
  // The first successful shape after Forget fixes the baseline and font used for all simple
  // glyphs; later shapes that disagree return null and their characters become kComplex.
  if (m_nBaseline < 0) m_nBaseline = nBaseline;
  if (m_pFont == nullptr) {
    m_pFont = PANGO_FONT(g_object_ref(pRun->item->analysis.font));
    m_pScaled = pango_cairo_font_get_scaled_font(PANGO_CAIRO_FONT(m_pFont));
  }
  // Anything drawn in another font, or sitting on another baseline, is not a simple glyph.
  if (pRun->item->analysis.font != m_pFont || nBaseline != m_nBaseline || m_pScaled == nullptr) {
    return nullptr;
  }
  return pRun;
}

const CPaneTextPainter::CharGlyph& CPaneTextPainter::LearnChar(int nChar) {
  // Callers keep nChar within printable ASCII; for example 'A' (0x41) maps to index 0x21.
  CharGlyph& entry = m_chars[static_cast<size_t>(nChar - kFirst)];
  if (entry.known != Known::kNotYet) return entry;
  const char c = static_cast<char>(nChar);
  PangoGlyphItem* pRun = ShapeAlone(std::string_view(&c, 1));
  // Marking kComplex before shaping caches a failed shape too, so it is not retried until Forget.
  entry.known = Known::kComplex;
  if (pRun != nullptr && pRun->glyphs->num_glyphs == 1) {
    const PangoGlyphInfo& info = pRun->glyphs->glyphs[0];
    if ((info.glyph & PANGO_GLYPH_UNKNOWN_FLAG) == 0) {
      entry = {Known::kSimple, info.glyph, info.geometry.width, info.geometry.x_offset,
               info.geometry.y_offset};
    }
  }
  return entry;
}

const CPaneTextPainter::PairAdjust& CPaneTextPainter::LearnPair(int nFirst, int nSecond) {
  // Row-major index: for "AV", (0x41-0x20)*95 + (0x56-0x20) = 33*95 + 54 = 3189.
  PairAdjust& pair = m_pairs[static_cast<size_t>((nFirst - kFirst) * kCount + nSecond - kFirst)];
  if (pair.known != Known::kNotYet) return pair;
  const CharGlyph first = LearnChar(nFirst);
  const CharGlyph second = LearnChar(nSecond);
  pair.known = Known::kComplex;
  if (first.known != Known::kSimple || second.known != Known::kSimple) return pair;
  const char text[2] = {static_cast<char>(nFirst), static_cast<char>(nSecond)};
  PangoGlyphItem* pRun = ShapeAlone(std::string_view(text, 2));
  if (pRun == nullptr || pRun->glyphs->num_glyphs != 2) return pair;
  const PangoGlyphInfo& a = pRun->glyphs->glyphs[0];
  const PangoGlyphInfo& b = pRun->glyphs->glyphs[1];
  // Together the two must be the same glyphs in the same places; only the first one's
  // advance may change (kerning).
  if (a.glyph != first.glyph || b.glyph != second.glyph || a.geometry.x_offset != first.nXOffset ||
      a.geometry.y_offset != first.nYOffset || b.geometry.x_offset != second.nXOffset ||
      b.geometry.y_offset != second.nYOffset || b.geometry.width != second.nWidth) {
    return pair;
  }
  // The stored value is the change in the first glyph's advance; DrawSimple adds it to that
  // glyph's cached width.
  pair = {Known::kSimple, a.geometry.width - first.nWidth};
  return pair;
}

void CPaneTextPainter::DrawLine(std::string_view strUtf8, double x, double y) {
  if (strUtf8.empty()) return;
  if (!DrawSimple(strUtf8, x, y)) DrawFull(strUtf8, x, y);
}

bool CPaneTextPainter::DrawSimple(std::string_view strUtf8, double x, double y) {
  // Any byte outside printable ASCII, including each byte of a multi-byte UTF-8 character, sends
  // the line to DrawFull before any cache is touched.
  for (char c : strUtf8) {
    const auto u = static_cast<unsigned char>(c);
    if (u < kFirst || u >= kFirst + kCount) return false;
  }
  m_glyphs.clear();
  // Only glyphs near the clip are drawn, so a long line costs what its visible part costs; the
  // margin covers ink that reaches past a glyph's advance.
  double dMargin = 0;
  int64_t nAt = 0;  // Pango units from the line's start
  for (size_t i = 0; i < strUtf8.size(); ++i) {
    const int nChar = static_cast<unsigned char>(strUtf8[i]);
    const CharGlyph& glyph = LearnChar(nChar);
    // Returning false here happens before anything is drawn, so DrawFull paints the whole line
    // without doubled ink.
    if (glyph.known != Known::kSimple) return false;
    // Set only once LearnChar has run, because m_nBaseline may still be -1 before the first shape.
    if (i == 0) dMargin = 4.0 * m_nBaseline / PANGO_SCALE;
    const double dX = x + static_cast<double>(nAt + glyph.nXOffset) / PANGO_SCALE;
    // Stopping here leaves characters past the clip unlearned, so they can never force a full
    // layout.
    if (dX > m_dClipRight + dMargin) break;
    int nAdvance = glyph.nWidth;
    if (i + 1 < strUtf8.size()) {
      const PairAdjust& pair = LearnPair(nChar, static_cast<unsigned char>(strUtf8[i + 1]));
      if (pair.known != Known::kSimple) return false;
      nAdvance += pair.nAdjust;
    }
    if (dX >= m_dClipLeft - dMargin) {
      m_glyphs.push_back(
          {glyph.glyph, dX, y + static_cast<double>(m_nBaseline + glyph.nYOffset) / PANGO_SCALE});
    }
    nAt += nAdvance;
  }
  cairo_set_scaled_font(m_pCairo, m_pScaled);
  cairo_show_glyphs(m_pCairo, m_glyphs.data(), static_cast<int>(m_glyphs.size()));
  return true;
}

void CPaneTextPainter::DrawFull(std::string_view strUtf8, double x, double y) {
  ++m_nFullLayouts;
  pango_layout_set_text(m_pLayout, strUtf8.data(), static_cast<int>(strUtf8.size()));
  cairo_move_to(m_pCairo, x, y);
  pango_cairo_show_layout(m_pCairo, m_pLayout);
}

}  // namespace qb

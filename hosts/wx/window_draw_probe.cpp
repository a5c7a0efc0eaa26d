/*
 * Counts and optionally lists the draws of top-level windows during a fixed period after the first
 * one is drawn. The four toolkit functions are looked up by name once and shared. The constructor
 * installs an emission hook on the widget class's "realize" signal. Each realized top-level widget
 * gets a "draw" handler, plus a weak pointer held in a heap Watched record. The destructor removes
 * the hook and unhooks only the widgets still alive.
 */
#include "hosts/wx/window_draw_probe.h"

#include <cairo.h>
#include <glib-object.h>

#include <cstdio>

#include "hosts/wx/toolkit_symbol.h"

namespace qb {
namespace {

using WidgetTypeFn = GType (*)();
using IsToplevelFn = gboolean (*)(gpointer);
using AllocatedSizeFn = int (*)(gpointer);

struct ToolkitCalls {
  WidgetTypeFn pfnWidgetType = LookupToolkitSymbol<WidgetTypeFn>("gtk_widget_get_type");
  IsToplevelFn pfnIsToplevel = LookupToolkitSymbol<IsToplevelFn>("gtk_widget_is_toplevel");
  AllocatedSizeFn pfnWidth = LookupToolkitSymbol<AllocatedSizeFn>("gtk_widget_get_allocated_width");
  AllocatedSizeFn pfnHeight =
      LookupToolkitSymbol<AllocatedSizeFn>("gtk_widget_get_allocated_height");
  bool IsComplete() const {
    return pfnWidgetType != nullptr && pfnIsToplevel != nullptr && pfnWidth != nullptr &&
           pfnHeight != nullptr;
  }
};

const ToolkitCalls& Toolkit() {
  // A function-local static, so the lookups run once on first use and the constructor and both
  // callbacks share the result.
  static const ToolkitCalls calls;
  return calls;
}

}  // namespace

CWindowDrawProbe::CWindowDrawProbe(int nWatchMs) : m_watch(nWatchMs) {
  // If any lookup failed, m_nHook stays 0, so IsWatching reports false and neither callback is
  // ever installed.
  if (!Toolkit().IsComplete()) return;
  m_nRealizeSignal = g_signal_lookup("realize", Toolkit().pfnWidgetType());
  if (m_nRealizeSignal == 0) return;
  m_nHook = g_signal_add_emission_hook(
      m_nRealizeSignal, 0, reinterpret_cast<GSignalEmissionHook>(&CWindowDrawProbe::OnRealize),
      this, nullptr);
}

CWindowDrawProbe::~CWindowDrawProbe() {
  if (m_nHook != 0) g_signal_remove_emission_hook(m_nRealizeSignal, m_nHook);
  for (Watched* pWatched : m_watched) {
    // The weak pointer has already nulled pWidget for a destroyed window, so only live widgets are
    // disconnected and released before their record is freed.
    if (pWatched->pWidget != nullptr) {
      g_signal_handler_disconnect(pWatched->pWidget, pWatched->nHandler);
      g_object_remove_weak_pointer(static_cast<GObject*>(pWatched->pWidget), &pWatched->pWidget);
    }
    delete pWatched;
  }
}

// The toolkit emits "draw" on a window only when somebody listens there, so each top-level
// window gets a listener as it is realized.
int CWindowDrawProbe::OnRealize(void*, unsigned nValues, const void* pValues, void* pData) {
  auto& probe = *static_cast<CWindowDrawProbe*>(pData);
  // The first value of an emission is the emitting instance, here the widget being realized.
  gpointer pWidget =
      nValues > 0 ? g_value_get_object(static_cast<const GValue*>(pValues)) : nullptr;
  // Returning TRUE keeps the emission hook installed for windows realized later.
  if (pWidget == nullptr || !Toolkit().pfnIsToplevel(pWidget)) return TRUE;
  auto* pWatched = new Watched{pWidget, 0};
  pWatched->nHandler =
      g_signal_connect(pWidget, "draw", G_CALLBACK(&CWindowDrawProbe::OnDraw), &probe);
  g_object_add_weak_pointer(static_cast<GObject*>(pWidget), &pWatched->pWidget);
  probe.m_watched.push_back(pWatched);
  return TRUE;
}

int CWindowDrawProbe::OnDraw(void* pWidget, void* pCairo, void* pData) {
  auto& probe = *static_cast<CWindowDrawProbe*>(pData);
  const auto now = std::chrono::steady_clock::now();
  // The first draw of any watched window starts the single period shared by all of them.
  if (!probe.m_bDrawn) {
    probe.m_bDrawn = true;
    probe.m_firstDraw = now;
  }
  // Once the period is over, draws are neither counted nor listed; returning FALSE lets the
  // window's own drawing go on.
  if (now - probe.m_firstDraw > probe.m_watch) return FALSE;
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  cairo_clip_extents(static_cast<cairo_t*>(pCairo), &x1, &y1, &x2, &y2);
  const int nWidth = Toolkit().pfnWidth(pWidget);
  const int nHeight = Toolkit().pfnHeight(pWidget);
  // For a 400 by 300 window, a clip of 0,0-400,300 counts as full and 10,10-50,50 as partial.
  const bool bFull = x1 <= 0 && y1 <= 0 && x2 >= nWidth && y2 >= nHeight;
  // The size is taken only at the first full draw, while m_nFull is still 0.
  if (bFull && probe.m_nFull == 0) {
    probe.m_nFirstFullWidth = nWidth;
    probe.m_nFirstFullHeight = nHeight;
  }
  ++(bFull ? probe.m_nFull : probe.m_nPartial);
  if (probe.m_bListDraws) {
    std::fprintf(stderr, "draw at_ms=%.1f %s clip=%.0f,%.0f-%.0f,%.0f\n",
                 std::chrono::duration<double, std::milli>(now - probe.m_firstDraw).count(),
                 bFull ? "full" : "partial", x1, y1, x2, y2);
  }
  return FALSE;
}

}  // namespace qb

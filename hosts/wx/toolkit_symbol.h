// A call of the toolkit's own libraries, which the toolkit has already loaded: looked up by
// name, so that no toolkit-internal header is needed. Null when the library lacks it.
#pragma once

#include <dlfcn.h>
#include <wx/defs.h>

#include <cstring>

namespace qb {

template <class TFunction>
TFunction LookupToolkitSymbol(const char* pszName) {
  void* pSymbol = dlsym(RTLD_DEFAULT, pszName);
  TFunction pFunction = nullptr;
  static_assert(sizeof pFunction == sizeof pSymbol);
  std::memcpy(&pFunction, &pSymbol, sizeof pFunction);
  return pFunction;
}

#ifdef __WXGTK3__
// Gives a widget's drawing window an X window of its own. Without one, every repaint of a
// widget that changes often (a pane under a stream of lines, the status bar under line events)
// is drawn from the dialog down, past each of its controls.
inline void GiveOwnXWindow(GdkWindow* pWindow) {
  using EnsureNative = int (*)(GdkWindow*);
  const auto pEnsureNative = LookupToolkitSymbol<EnsureNative>("gdk_window_ensure_native");
  if (pEnsureNative != nullptr && pWindow != nullptr) pEnsureNative(pWindow);
}
#endif

}  // namespace qb

/*
 * Holds and releases a style rule that turns off transitions on a widget and everything inside it.
 * The toolkit calls are looked up once, into a process-wide record that also owns the one provider
 * holding the rule. Apply takes the widget's toolkit handle and walks it and all its children,
 * adding the provider at a high priority to hold and removing it to release. If any call is
 * missing or the rule fails to load, the provider stays null and both entry points do nothing.
 */
#include "hosts/wx/transition_hold.h"

#include <glib-object.h>

#include "hosts/wx/toolkit_symbol.h"

namespace qb {
namespace {

// Above the theme's and the application's own style sheets.
constexpr unsigned kHoldPriority = 900;

// Calls resolved by name at run time; pProvider is non-null only when every call was found and the
// rule loaded.
struct ToolkitCalls {
  using StyleContextFn = gpointer (*)(gpointer);
  using ProviderNewFn = gpointer (*)();
  using LoadFn = gboolean (*)(gpointer, const char*, gssize, GError**);
  using AddProviderFn = void (*)(gpointer, gpointer, unsigned);
  using RemoveProviderFn = void (*)(gpointer, gpointer);
  using ForallFn = void (*)(gpointer, void (*)(gpointer, gpointer), gpointer);
  using TypeFn = GType (*)();

  StyleContextFn pfnStyleContext =
      LookupToolkitSymbol<StyleContextFn>("gtk_widget_get_style_context");
  ProviderNewFn pfnProviderNew = LookupToolkitSymbol<ProviderNewFn>("gtk_css_provider_new");
  LoadFn pfnLoad = LookupToolkitSymbol<LoadFn>("gtk_css_provider_load_from_data");
  AddProviderFn pfnAdd = LookupToolkitSymbol<AddProviderFn>("gtk_style_context_add_provider");
  RemoveProviderFn pfnRemove =
      LookupToolkitSymbol<RemoveProviderFn>("gtk_style_context_remove_provider");
  ForallFn pfnForall = LookupToolkitSymbol<ForallFn>("gtk_container_forall");
  TypeFn pfnContainerType = LookupToolkitSymbol<TypeFn>("gtk_container_get_type");
  gpointer pProvider = nullptr;

  ToolkitCalls() {
    if (pfnStyleContext == nullptr || pfnProviderNew == nullptr || pfnLoad == nullptr ||
        pfnAdd == nullptr || pfnRemove == nullptr || pfnForall == nullptr ||
        pfnContainerType == nullptr) {
      return;
    }
    pProvider = pfnProviderNew();
    // A length of -1 makes the toolkit read the rule up to its terminating null; on failure the
    // provider is dropped so that Apply returns early.
    if (!pfnLoad(pProvider, "* { transition: none; }", -1, nullptr)) {
      g_object_unref(pProvider);
      pProvider = nullptr;
    }
  }
};

// One style sheet for every held widget, for the life of the process.
ToolkitCalls& Toolkit() {
  // Built on first use, so the lookups and the load happen once.
  static ToolkitCalls calls;
  return calls;
}

void HoldTree(gpointer pWidget, gpointer pHold) {
  ToolkitCalls& toolkit = Toolkit();
  gpointer pContext = toolkit.pfnStyleContext(pWidget);
  // pHold is only a flag: non-null means hold, null means release, and forall passes it unchanged
  // to every child.
  if (pHold != nullptr) {
    toolkit.pfnAdd(pContext, toolkit.pProvider, kHoldPriority);
  } else {
    toolkit.pfnRemove(pContext, toolkit.pProvider);
  }
  // Only containers have children to visit, so the walk stops at leaf widgets.
  if (G_TYPE_CHECK_INSTANCE_TYPE(pWidget, toolkit.pfnContainerType())) {
    toolkit.pfnForall(pWidget, &HoldTree, pHold);
  }
}

void Apply(wxWindow& widget, bool bHold) {
#ifdef __WXGTK__
  if (Toolkit().pProvider == nullptr || widget.GetHandle() == nullptr) return;
  // Its address is the non-null flag that HoldTree hands down; its value is never read.
  static int nHoldMarker = 0;
  HoldTree(widget.GetHandle(), bHold ? &nHoldMarker : nullptr);
#else
  (void)widget;
  (void)bHold;
#endif
}

}  // namespace

void HoldTransitions(wxWindow& widget) {
  Apply(widget, true);
}

void ReleaseTransitions(wxWindow& widget) {
  Apply(widget, false);
}

}  // namespace qb

/*
 * Installs one screen-wide style sheet that shrinks the paddings and minimum sizes of buttons,
 * entries, combo boxes, check and radio buttons and scrollbar sliders. Each needed toolkit call is
 * looked up by name, and nothing changes when any call is missing, the default screen is absent,
 * or the rule text fails to load.
 */
#include "hosts/wx/widget_metrics.h"

#include "hosts/wx/toolkit_symbol.h"

namespace qb {
namespace {

// Zero minimum heights let the dialog's rectangles set the size, so each widget keeps only the few
// pixels of padding written here.
constexpr const char* kCompactStyle = R"css(
button { min-height: 0; min-width: 0; padding: 0 3px; }
entry { min-height: 0; padding: 0 3px; }
combobox button, combobox entry { min-height: 0; padding-top: 0; padding-bottom: 0; }
combobox button { padding-left: 1px; padding-right: 0; }
combobox arrow { min-width: 8px; min-height: 8px; }
combobox cellview { padding: 0; margin: 0; }
checkbutton, radiobutton { min-height: 0; padding: 0; }
check, radio { min-height: 10px; min-width: 10px; margin: 0 2px 0 0; padding: 0; }
scrollbar slider { min-width: 6px; min-height: 6px; }
)css";

}  // namespace

void ApplyCompactWidgetMetrics() {
  using NewProvider = void* (*)();
  using LoadData = int (*)(void*, const char*, long, void**);
  using DefaultScreen = void* (*)();
  using AddProvider = void (*)(void*, void*, unsigned);
  // The toolkit's application priority, above the theme's, so these rules win wherever both set
  // the same property.
  constexpr unsigned kApplicationPriority = 600;
  auto pNewProvider = LookupToolkitSymbol<NewProvider>("gtk_css_provider_new");
  auto pLoadData = LookupToolkitSymbol<LoadData>("gtk_css_provider_load_from_data");
  auto pDefaultScreen = LookupToolkitSymbol<DefaultScreen>("gdk_screen_get_default");
  auto pAddProvider = LookupToolkitSymbol<AddProvider>("gtk_style_context_add_provider_for_screen");
  // Any missing call leaves the theme's own metrics in place.
  if (!pNewProvider || !pLoadData || !pDefaultScreen || !pAddProvider) return;
  void* pScreen = pDefaultScreen();
  if (pScreen == nullptr) return;
  void* pProvider = pNewProvider();
  // The load call returns nonzero on success, and the provider reaches the screen only then.
  if (pLoadData(pProvider, kCompactStyle, -1, nullptr) != 0)
    pAddProvider(pScreen, pProvider, kApplicationPriority);
}

}  // namespace qb

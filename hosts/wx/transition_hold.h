// Holds a widget's style transitions back. Whenever the style of a greyed-out button is worked
// out again (its window being mapped is enough), the toolkit fades the button from that style to
// the same style, repainting it every frame for a fifth of a second. A greyed-out control takes
// no input and has nothing to fade, so it is held while it is greyed out.
#pragma once

#include <wx/window.h>

namespace qb {

// The widget and everything inside it change style at once until ReleaseTransitions.
void HoldTransitions(wxWindow& widget);
// Gives the widget its own transitions back; nothing when none were held.
void ReleaseTransitions(wxWindow& widget);

}  // namespace qb

// Tightens the desktop theme's paddings and minimum sizes so that widgets fit the small
// rectangles a dialog template gives them (a 9-point push button is about 20 pixels high).
#pragma once

namespace qb {

// Applies to every widget of the process; does nothing where the toolkit offers no style
// sheet.
void ApplyCompactWidgetMetrics();

}  // namespace qb

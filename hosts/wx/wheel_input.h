// The mouse wheel in GUI tests, turned through the X server as a real wheel is: the toolkit's
// input path sees the same button events a mouse sends.
#pragma once

#include <wx/window.h>

namespace qb::gui_test {

// X reports a wheel notch as a click of one of these buttons.
enum class WheelTurn { kUp = 4, kDown = 5, kLeft = 6, kRight = 7 };

// Turns the wheel nNotches notches with the pointer over the middle of window, Shift held
// when asked. False when the X server offers no test input.
bool TurnWheel(const wxWindow& window, WheelTurn turn, int nNotches = 1, bool bShift = false);

}  // namespace qb::gui_test

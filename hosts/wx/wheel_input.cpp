#include "hosts/wx/wheel_input.h"

#include <dlfcn.h>
#include <wx/uiaction.h>

#include <cstring>

#include "hosts/wx/gui_test_support.h"

// Xlib last: its macros (None, Status, ...) would clash with names in the toolkit's headers.
#include <X11/Xlib.h>

namespace qb::gui_test {
namespace {

// The X test extension's button call, from the library the toolkit's own input simulation
// uses; its headers are not needed for this one call.
using FakeButtonEvent = int (*)(Display*, unsigned int, int, unsigned long);

FakeButtonEvent LoadFakeButtonEvent() {
  static void* pLibrary = dlopen("libXtst.so.6", RTLD_NOW | RTLD_LOCAL);
  if (pLibrary == nullptr) return nullptr;
  void* pSymbol = dlsym(pLibrary, "XTestFakeButtonEvent");
  FakeButtonEvent pfn = nullptr;
  static_assert(sizeof pfn == sizeof pSymbol);
  std::memcpy(&pfn, &pSymbol, sizeof pfn);
  return pfn;
}

}  // namespace

bool TurnWheel(const wxWindow& window, WheelTurn turn, int nNotches, bool bShift) {
  const FakeButtonEvent pfnFake = LoadFakeButtonEvent();
  if (pfnFake == nullptr) return false;
  Display* pDisplay = XOpenDisplay(nullptr);
  if (pDisplay == nullptr) return false;
  wxUIActionSimulator sim;
  sim.MouseMove(CentreOf(window));
  Settle(30);
  if (bShift) sim.KeyDown(WXK_SHIFT);
  Settle(30);
  for (int i = 0; i < nNotches; ++i) {
    pfnFake(pDisplay, static_cast<unsigned int>(turn), True, 0);
    pfnFake(pDisplay, static_cast<unsigned int>(turn), False, 0);
    XFlush(pDisplay);
    Settle(30);
  }
  if (bShift) sim.KeyUp(WXK_SHIFT);
  XCloseDisplay(pDisplay);
  Settle(30);
  return true;
}

}  // namespace qb::gui_test

// main() of a program shown on the desktop: the device backends, the host with the program's
// icon, then the program's application object, whose InitInstance runs its dialog.
#pragma once

#include <wx/iconbndl.h>

#include "emulator/emulator.h"
#include "hosts/wx/wx_host.h"
#include "hosts/wx/wx_program.h"
#include "platform/posix/posix_serial.h"

namespace qb {

template <class TApp>
int RunDesktopProgram(int argc, char** argv, wxIconBundle (*pfnIcons)()) {
  return RunWxProgram(argc, argv, [pfnIcons] {
    RegisterEmulatedBridge();
    RegisterPosixSerialBackend();
    CWxHost host(pfnIcons());
    SetDialogHost(&host);
    {
      TApp app;
      app.InitInstance();
    }
    SetDialogHost(nullptr);
    return 0;
  });
}

}  // namespace qb

// main() of a program shown on the desktop: its command line, the device backends, the host
// with the program's icon, then the program's application object, whose InitInstance runs its
// dialog.
#pragma once

#include <wx/iconbndl.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "emulator/emulator.h"
#include "hosts/wx/wx_host.h"
#include "hosts/wx/wx_program.h"
#include "platform/command_line.h"
#include "platform/device_failure.h"
#include "platform/posix/posix_serial.h"
#include "platform/quit_request.h"

namespace qb {

template <class TApp>
int RunDesktopProgram(int argc, char** argv, const char* pszName, const char* pszSummary,
                      wxIconBundle (*pfnIcons)()) {
  CCommandLine commandLine(pszName, pszSummary);
  commandLine.AddOption("display", "DISPLAY", "the X display to show the window on",
                        [](const std::string& strDisplay) {
                          setenv("DISPLAY", strDisplay.c_str(), 1);
                          return std::string();
                        });
  if (std::optional<int> status = commandLine.Parse(argc, argv, std::cout, std::cerr)) {
    return *status;
  }
  // SIGINT, SIGTERM and SIGHUP close the window through its close handling.
  InstallQuitSignalHandlers();
  // The toolkit sees no arguments: every option has been read above.
  return RunWxProgram(1, argv, [pfnIcons] {
    RegisterEmulatedBridge();
    RegisterPosixSerialBackend();
    // Device failures also go to standard error, after the running program's name.
    AddDeviceFailureListener([](const DeviceFailure& failure) {
      std::string strLine = GetAppName() + ": " + FormatDeviceFailure(failure) + "\n";
      std::fputs(strLine.c_str(), stderr);
    });
    CWxHost host(pfnIcons());
    SetDialogHost(&host);
    {
      TApp app;
      app.InitInstance();
    }
    SetDialogHost(nullptr);
    if (const int nSignal = QuitSignal(); nSignal != 0) {
      std::fprintf(stderr, "%s: ended by %s; the window's close handling has run\n",
                   GetAppName().c_str(), QuitSignalName(nSignal));
      return 128 + nSignal;
    }
    return 0;
  });
}

}  // namespace qb

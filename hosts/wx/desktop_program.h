// main() of a program shown on the desktop: its command line, the device backends, the host
// with the program's icon, then the program's application object, whose InitInstance runs its
// dialog.
#pragma once

#include <wx/iconbndl.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <memory>
#include <string>

#include "backends/built_in_backends.h"
#include "base/command_line.h"
#include "base/quit_request.h"
#include "device/device_failure.h"
#include "hosts/wx/window_icons.h"
#include "hosts/wx/wx_host.h"
#include "hosts/wx/wx_program.h"

namespace qb {

// What one program adds: options of its own, and what it sets up before its dialog runs
// (released once the dialog has ended).
struct DesktopSetup {
  std::function<void(CCommandLine*)> fnAddOptions;
  std::function<std::shared_ptr<void>()> fnStart;
};

template <class TApp>
int RunDesktopProgram(int argc, char** argv, const char* pszName, const char* pszSummary,
                      ProgramIcon icon, const DesktopSetup& setup = {}) {
  CCommandLine commandLine(pszName, pszSummary);
  commandLine.AddOption("display", "DISPLAY", "the X display to show the window on",
                        [](const std::string& strDisplay) {
                          setenv("DISPLAY", strDisplay.c_str(), 1);
                          return std::string();
                        });
  if (setup.fnAddOptions) setup.fnAddOptions(&commandLine);
  if (std::optional<int> status = commandLine.Parse(argc, argv, std::cout, std::cerr)) {
    return *status;
  }
  // SIGINT, SIGTERM and SIGHUP close the window through its close handling.
  InstallQuitSignalHandlers();
  // The toolkit sees no arguments: every option has been read above.
  return RunWxProgram(1, argv, [icon, &setup, strProgram = commandLine.Program()] {
    RegisterBuiltInBackends();
    // Device failures also go to standard error, after the name the program was called by
    // (qb7140-test when installed), not the dialog's own name.
    EchoDeviceFailures(strProgram);
    CWxHost host(MapIcons(icon), strProgram);
    host.SetShownHandler(
        [&host, icon](CDialogWindow& window) { CompleteWindowIcons(host, window, icon); });
    std::shared_ptr<void> pStarted = setup.fnStart ? setup.fnStart() : nullptr;
    SetDialogHost(&host);
    {
      TApp app;
      app.InitInstance();
    }
    pStarted.reset();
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

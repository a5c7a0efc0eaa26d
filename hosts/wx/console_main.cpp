// The test console "test", shown as a desktop window.
#include "emulator/emulator.h"
#include "hosts/wx/program_icons.h"
#include "hosts/wx/wx_host.h"
#include "hosts/wx/wx_program.h"
#include "test/shell/console_dlg.h"

int main(int argc, char** argv) {
  return qb::RunWxProgram(argc, argv, [] {
    qb::RegisterEmulatedBridge();
    qb::CWxHost host(qb::ConsoleIcons());
    qb::SetDialogHost(&host);
    {
      qb::CConsoleApp app;
      app.InitInstance();
    }
    qb::SetDialogHost(nullptr);
    return 0;
  });
}

// The test console "test", shown as a desktop window.
#include "console/shell/console_dlg.h"
#include "hosts/wx/desktop_program.h"
#include "hosts/wx/program_icons.h"

int main(int argc, char** argv) {
  return qb::RunDesktopProgram<qb::CConsoleApp>(
      argc, argv, "test", "The QB-7140 bridge test console, shown as a window.",
      qb::ProgramIcon::kConsole);
}

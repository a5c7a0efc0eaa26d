// The test console "test", shown as a desktop window.
#include "hosts/wx/desktop_program.h"
#include "hosts/wx/program_icons.h"
#include "console/shell/console_dlg.h"

int main(int argc, char** argv) {
  return qb::RunDesktopProgram<qb::CConsoleApp>(argc, argv, &qb::ConsoleIcons);
}

// The EEPROM writer "Kilnmark", shown as a desktop window.
#include "hosts/wx/desktop_program.h"
#include "hosts/wx/program_icons.h"
#include "writer/dialog/writer_dlg.h"

int main(int argc, char** argv) {
  return qb::RunDesktopProgram<qb::CWriterApp>(
      argc, argv, "Kilnmark", "The QB-7140 EEPROM writer, shown as a window.", &qb::WriterIcons);
}

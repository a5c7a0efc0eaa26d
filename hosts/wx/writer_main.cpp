// The EEPROM writer "Kilnmark", shown as a desktop window.
#include "base/chip_ledger.h"
#include "hosts/wx/desktop_program.h"
#include "hosts/wx/program_icons.h"
#include "ledger/ledger_settings.h"
#include "ledger/writer_ledger.h"
#include "writer/dialog/writer_dlg.h"
#include "writer/image/defaults_file.h"

int main(int argc, char** argv) {
  std::string strLedgerUrl;
  qb::DesktopSetup setup;
  setup.fnAddOptions = [&strLedgerUrl](qb::CCommandLine* pCommandLine) {
    pCommandLine->AddOption("ledger", "URL",
                            "the production ledger the writer takes serials from and records "
                            "chips in: sqlite:PATH or postgresql://...",
                            [&strLedgerUrl](const std::string& strValue) {
                              // The raw value is kept for fnStart; the parsed settings are
                              // discarded, and only whether the value parses is returned.
                              strLedgerUrl = strValue;
                              qb::LedgerSettings settings;
                              return qb::ParseLedgerUrl(strValue, &settings);
                            });
  };
  setup.fnStart = [&strLedgerUrl]() -> std::shared_ptr<void> {
    std::unique_ptr<qb::CWriterLedger> pLedger =
        qb::StartWriterLedger(strLedgerUrl, qb::DefaultsFilePath());
    // A ledger that could not be started yields a null result instead of a running ledger.
    if (!pLedger) return nullptr;
    // The ledger is made reachable through SetChipLedger before it is handed over to the returned
    // pointer.
    qb::SetChipLedger(pLedger.get());
    // The deleter clears the global ledger before deleting it, so it cannot be reached once freed;
    // the holder of the returned pointer keeps it alive.
    return std::shared_ptr<qb::CWriterLedger>(pLedger.release(), [](qb::CWriterLedger* p) {
      qb::SetChipLedger(nullptr);
      delete p;
    });
  };
  return qb::RunDesktopProgram<qb::CWriterApp>(argc, argv, "Kilnmark",
                                               "The QB-7140 EEPROM writer, shown as a window.",
                                               qb::ProgramIcon::kWriter, setup);
}

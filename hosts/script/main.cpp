// qbscript: runs the test console or the EEPROM writer from a script and prints what the
// dialog shows, one line per event (qbscript --help lists the script commands).
#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "backends/built_in_backends.h"
#include "base/clock.h"
#include "base/command_line.h"
#include "base/quit_request.h"
#include "console/shell/console_dlg.h"
#include "device/device_api.h"
#include "device/device_description.h"
#include "device/device_failure.h"
#include "device/device_map.h"
#include "hosts/script/interrupt.h"
#include "hosts/script/ledger_command.h"
#include "hosts/script/pattern_matcher.h"
#include "hosts/script/script_host.h"
#include "hosts/script/script_parser.h"
#include "hosts/script/script_reader.h"
#include "hosts/script/settling_clock.h"
#include "ledger/writer_ledger.h"
#include "writer/dialog/writer_dlg.h"
#include "writer/image/defaults_file.h"

namespace {

// Filled by the callbacks DescribeOptions registers, while commandLine.Parse reads argv.
struct Options {
  bool bVirtualClock = false;
  bool bListDevices = false;
  bool bJson = false;
  std::optional<qb::Family> family;
  std::string strLedger;  // the --ledger URL; empty: Kilnmark.ini's [Ledger], if any
  std::string strScript;  // empty: standard input
};

// The command line; a new option is one more entry here (and in the manual page).
void DescribeOptions(qb::CCommandLine* pCommandLine, Options* pOptions) {
  pCommandLine->AddFlag("virtual-clock",
                        "run on a clock that jumps over waits, so scripts run at full speed",
                        [pOptions] { pOptions->bVirtualClock = true; });
  pCommandLine->AddFlag("list-devices", "list the device names, their targets and what they are",
                        [pOptions] { pOptions->bListDevices = true; });
  pCommandLine->AddFlag("json", "with --list-devices: print the list as JSON, for scripts",
                        [pOptions] { pOptions->bJson = true; });
  pCommandLine->AddOption("family", "nt|9x", "the platform family the programs see",
                          [pOptions](const std::string& strValue) {
                            // An unknown family yields the message to report; an empty string
                            // accepts the value.
                            pOptions->family = qb::ParseFamily(strValue);
                            return pOptions->family ? std::string() : std::string("takes nt or 9x");
                          });
  pCommandLine->AddOption("ledger", "URL",
                          "the production ledger the writer takes serials from and records "
                          "chips in: sqlite:PATH or postgresql://...",
                          [pOptions](const std::string& strValue) {
                            pOptions->strLedger = strValue;
                            // The settings are thrown away and only ParseLedgerUrl's answer is
                            // returned, so a malformed URL is refused while the command line is
                            // read.
                            qb::LedgerSettings settings;
                            return qb::ParseLedgerUrl(strValue, &settings);
                          });
  pCommandLine->SetOperand("SCRIPT", "the script to run; standard input when absent or -",
                           [pOptions](const std::string& strValue) {
                             pOptions->strScript = strValue;
                             return std::string();
                           });
  pCommandLine->SetHelpFooter(
      "Script commands, one a line (a line starting with # is a comment); TEXT is everything\n"
      "after the one blank that follows the word before it, trailing blanks included:\n" +
      qb::ScriptGrammar() + "Exit status: 0 when the script ran through, " +
      std::to_string(qb::kExitExpectFailed) + " when an expect found no line,\n" +
      std::to_string(qb::kExitScriptError) +
      " on a script error. The output lines and examples: man qbscript.\n\n" +
      qb::LedgerToolHelp());
}

// Runs the program the way its platform would: construction, then InitInstance, which runs
// the dialog modally through the host.
void RunProgram(qb::ScriptProgram program) {
  // Each app is destroyed at the end of its case, before the host runs the script's remaining
  // lines.
  switch (program) {
    case qb::ScriptProgram::kConsole: {
      qb::CConsoleApp app;
      app.InitInstance();
      return;
    }
    case qb::ScriptProgram::kWriter: {
      qb::CWriterApp app;
      app.InitInstance();
      return;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Checked first: started with only the matcher argument, this process is the pattern-matching
  // child and does nothing else, no ledger, options or script.
  if (argc == 2 && std::string(argv[1]) == qb::kPatternMatcherArgument) {
    return qb::RunPatternMatcher();
  }
  // The regular expressions of expect run in a child: this program, started again.
  qb::SetPatternMatcherProgram("/proc/self/exe");
  // Tried before the host's own options, so --ledger and the ledger tool's words never reach
  // CCommandLine; a value is the tool's exit status.
  if (std::optional<int> status = qb::RunLedgerCommandLine(argc, argv, std::cout, std::cerr)) {
    return *status;
  }
  Options options;
  qb::CCommandLine commandLine(
      "qbscript",
      "Runs the test console or the EEPROM writer from a script and prints what the dialog\n"
      "shows, one line per pane line, message box and opened file.");
  DescribeOptions(&commandLine, &options);
  // A value means Parse ended the run itself, with that status.
  if (std::optional<int> status = commandLine.Parse(argc, argv, std::cout, std::cerr)) {
    return *status;
  }
  // --json alone is refused as usage, since it only shapes the device listing.
  if (options.bJson && !options.bListDevices) {
    std::cerr << commandLine.Program() << ": --json goes with --list-devices\n"
              << commandLine.Usage();
    return qb::kStatusUsage;
  }
  if (options.bListDevices) {
    // Backends are registered first so the device map knows their targets; the listing ends the
    // run without reading a script.
    qb::RegisterBuiltInBackends();
    if (options.bJson) {
      std::fputs(qb::DeviceListJson(qb::GetDeviceMap()).c_str(), stdout);
      return 0;
    }
    for (const std::string& line : qb::DeviceListLines(qb::GetDeviceMap())) {
      std::printf("%s\n", line.c_str());
    }
    return 0;
  }
  std::ifstream file;
  // An empty SCRIPT or - leaves file closed, and standard input is read instead.
  if (!options.strScript.empty() && options.strScript != "-") {
    file.open(options.strScript);
    if (!file) {
      std::fprintf(stderr, "%s: cannot read %s\n", commandLine.Program().c_str(),
                   options.strScript.c_str());
      return qb::kExitScriptError;
    }
  }
  // From here cout no longer keeps step with C stdio; the explicit flush before exit writes its
  // buffered lines out.
  std::ios::sync_with_stdio(false);
  qb::InstallInterruptHandlers();
  // Descriptor 0 is wrapped even when a file is read; the reader uses it only when no file was
  // opened, so a signal ends a wait for the next typed line.
  qb::CInterruptibleInput stdinBuffer(0);
  std::istream stdinStream(&stdinBuffer);
  qb::CScriptReader reader(file.is_open() ? static_cast<std::istream&>(file) : stdinStream);
  qb::CScriptHost host(reader, std::cout, options.bVirtualClock);

  qb::ScriptProgram program = qb::ScriptProgram::kConsole;
  // Nothing is registered or run unless the script's start is read; the exit checks below then
  // report the host's state.
  if (host.ReadStart(&program)) {
    qb::RegisterBuiltInBackends();
    qb::EchoDeviceFailures(commandLine.Program());
    if (options.bVirtualClock) {
      // Never destroyed: device threads may still read the clock while the process exits.
      qb::SetClock(new qb::CSettlingClock());
    }
    // The override points into options, which lives until main returns.
    if (options.family) qb::SetPlatformFamilyOverride(&*options.family);
    std::unique_ptr<qb::CWriterLedger> pLedger;
    // Only the writer gets a ledger; the chip ledger pointer is cleared again before pLedger is
    // destroyed at the end of this block.
    if (program == qb::ScriptProgram::kWriter) {
      pLedger = qb::StartWriterLedger(options.strLedger, qb::DefaultsFilePath());
      qb::SetChipLedger(pLedger.get());
    }
    // The dialog reaches the script through the host only while the program runs; RunRemaining
    // then handles the script lines left once the program returned.
    qb::SetDialogHost(&host);
    RunProgram(program);
    host.RunRemaining();
    qb::SetDialogHost(nullptr);
    qb::SetChipLedger(nullptr);
  }
  // Flushed before any message to stderr or exit status, so a signal still leaves every written
  // line in the output.
  std::cout.flush();
  // A signal outranks a script failure: SIGINT (2) exits 130, SIGTERM (15) 143.
  if (const int nSignal = qb::InterruptSignal(); nSignal != 0) {
    std::cerr << commandLine.Program() << ": interrupted by " << qb::QuitSignalName(nSignal)
              << "; the window's close handling has run\n";
    return 128 + nSignal;
  }
  if (host.Failed()) {
    const bool bFile = file.is_open();
    // The script's file name prefixes the error only when it came from a file, not from standard
    // input.
    std::cerr << commandLine.Program() << ": " << (bFile ? options.strScript + ": " : "")
              << host.Error() << '\n';
    return host.ExitStatus();
  }
  return 0;
}

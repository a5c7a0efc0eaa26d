// qbscript: runs the test console or the EEPROM writer from a script and prints what the
// dialog shows, one line per event (see hosts/script/tests/README.md for the script format).
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>

#include "emulator/emulator.h"
#include "hosts/script/script_host.h"
#include "hosts/script/script_reader.h"
#include "hosts/script/settling_clock.h"
#include "platform/clock.h"
#include "platform/device_api.h"
#include "platform/posix/posix_serial.h"
#include "console/shell/console_dlg.h"
#include "writer/dialog/writer_dlg.h"

namespace {

constexpr int kStatusScriptError = 2;

struct Options {
  bool bVirtualClock = false;
  std::optional<qb::Family> family;
  std::string strScript;  // empty: standard input
};

void PrintUsage(std::FILE* pStream) {
  std::fputs("usage: qbscript [--virtual-clock] [--family nt|9x] [SCRIPT]\n", pStream);
}

// False (after a message) when the command line is not understood.
bool ParseArguments(int argc, char** argv, Options* pOptions) {
  for (int i = 1; i < argc; ++i) {
    const char* pszArg = argv[i];
    if (std::strcmp(pszArg, "--virtual-clock") == 0) {
      pOptions->bVirtualClock = true;
    } else if (std::strcmp(pszArg, "--family") == 0) {
      const char* pszValue = i + 1 < argc ? argv[++i] : "";
      if (std::strcmp(pszValue, "nt") == 0) {
        pOptions->family = qb::Family::kNt;
      } else if (std::strcmp(pszValue, "9x") == 0) {
        pOptions->family = qb::Family::k9x;
      } else {
        std::fprintf(stderr, "qbscript: --family takes nt or 9x\n");
        return false;
      }
    } else if (pszArg[0] == '-' && pszArg[1] != '\0') {
      std::fprintf(stderr, "qbscript: unknown option %s\n", pszArg);
      return false;
    } else if (pOptions->strScript.empty()) {
      pOptions->strScript = pszArg;
    } else {
      std::fprintf(stderr, "qbscript: only one script can run\n");
      return false;
    }
  }
  return true;
}

// Runs the program the way its platform would: construction, then InitInstance, which runs
// the dialog modally through the host.
void RunProgram(qb::ScriptProgram program) {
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
  Options options;
  if (argc > 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    PrintUsage(stdout);
    return 0;
  }
  if (!ParseArguments(argc, argv, &options)) {
    PrintUsage(stderr);
    return kStatusScriptError;
  }
  std::ifstream file;
  if (!options.strScript.empty() && options.strScript != "-") {
    file.open(options.strScript);
    if (!file) {
      std::fprintf(stderr, "qbscript: cannot read %s\n", options.strScript.c_str());
      return kStatusScriptError;
    }
  }
  std::ios::sync_with_stdio(false);
  qb::CScriptReader reader(file.is_open() ? static_cast<std::istream&>(file) : std::cin);
  qb::CScriptHost host(reader, std::cout, options.bVirtualClock);

  qb::ScriptProgram program = qb::ScriptProgram::kConsole;
  if (host.ReadStart(&program)) {
    qb::RegisterEmulatedBridge();
    qb::RegisterPosixSerialBackend();
    if (options.bVirtualClock) {
      // Never destroyed: device threads may still read the clock while the process exits.
      qb::SetClock(new qb::CSettlingClock());
    }
    if (options.family) qb::SetPlatformFamilyOverride(&*options.family);
    qb::SetDialogHost(&host);
    RunProgram(program);
    host.RunRemaining();
    qb::SetDialogHost(nullptr);
  }
  std::cout.flush();
  if (host.Failed()) {
    std::cerr << "qbscript: " << host.Error() << '\n';
    return kStatusScriptError;
  }
  return 0;
}

/*
 * Spots a ledger command line: leading --ledger options are taken, then the words after ledger go,
 * with the URL and the defaults file, to RunLedgerTool.
 */
#include "hosts/script/ledger_command.h"

#include <vector>

#include "ledger/ledger_tool.h"
#include "writer/image/defaults_file.h"

namespace qb {

std::optional<int> RunLedgerCommandLine(int argc, const char* const* argv, std::ostream& out,
                                        std::ostream& err) {
  std::string strUrl;
  int nArg = 1;
  // Only --ledger may come before the word "ledger".
  while (nArg < argc) {
    const std::string strArg = argv[nArg];
    if (strArg == "--ledger" && nArg + 1 < argc) {
      strUrl = argv[nArg + 1];
      nArg += 2;
    } else if (strArg.rfind("--ledger=", 0) == 0) {
      strUrl = strArg.substr(9);
      ++nArg;
    } else {
      break;
    }
  }
  // For example, --ledger=sqlite:a ledger list gives URL sqlite:a and args {list}; a bare trailing
  // --ledger breaks the loop, is not the word ledger, and so gives empty.
  if (nArg >= argc || std::string(argv[nArg]) != "ledger") return std::nullopt;
  std::vector<std::string> args(argv + nArg + 1, argv + argc);
  return RunLedgerTool(strUrl, DefaultsFilePath(), args, out, err);
}

}  // namespace qb

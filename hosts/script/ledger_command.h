// `qbscript [--ledger URL] ledger VERB ...`: the ledger's tool, read from the command line
// before the script host's own options.
#pragma once

#include <optional>
#include <ostream>
#include <string>

#include "ledger/ledger_tool.h"

namespace qb {

// Empty when the command line is not a ledger command; otherwise the exit status once it ran.
std::optional<int> RunLedgerCommandLine(int argc, const char* const* argv, std::ostream& out,
                                        std::ostream& err);

}  // namespace qb

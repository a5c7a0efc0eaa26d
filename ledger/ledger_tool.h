// The line's tool for the ledger, `qbscript [--ledger URL] ledger VERB`: make a ledger, show
// its state, export, find and void records.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace qb {

// Exit statuses: 0 done, 1 not found or refused, 2 usage or a ledger that cannot be used.
inline constexpr int kLedgerToolRefused = 1;
inline constexpr int kLedgerToolUnusable = 2;

// args: the verb and its arguments. The ledger is strOptionUrl, else the [Ledger] section of
// strIniPath, else the default file.
int RunLedgerTool(const std::string& strOptionUrl, const std::string& strIniPath,
                  const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// The verbs, for --help.
std::string LedgerToolHelp();

// Milliseconds since the epoch of "YYYY-MM-DD[THH:MM[:SS]][Z]" (local time unless Z);
// false when the text is none of these.
bool ParseLedgerTime(const std::string& strText, int64_t* pnMs);
// "2026-12-17T15:03:13.123Z"; empty for 0.
std::string FormatLedgerTime(int64_t nMs);

}  // namespace qb
